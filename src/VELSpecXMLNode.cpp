// The XML node tree: reference-counted elements, their attribute records and the storage of
// parsed trees.
#include "VELSpecXMLNode.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "VELSpecXMLNodeArena.h"
#include "VELSystem.h"

namespace {

// The unit named in fatal error reports.
constexpr const char* kUnitName = "VELSpecXMLNode.cpp";

char* CopyToHeap(const char* text) {
    std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, text, size);
    return copy;
}

// Set once any parsed record's value has been replaced by a heap copy. Until then no parsed
// record holds one, and destroying a parsed tree skips its records (and the copy of the text
// that their marks lie in).
std::atomic<bool> parsedValueReplaced{false};

}  // namespace

// ---- Arena -------------------------------------------------------------------------------

namespace {
constexpr std::size_t kMinimumBlockSize = 4096;
constexpr std::size_t kLargestGrownBlockSize = VELSpecXMLNodeArena::kLargestBlockSize;
}  // namespace

VELSpecXMLNodeArena* VELSpecXMLNodeArena::Create(std::size_t firstBlockSize) {
    VELSpecXMLNodeArena* arena = new VELSpecXMLNodeArena();
    arena->records_.nextBlockSize =
        firstBlockSize < kMinimumBlockSize ? kMinimumBlockSize : firstBlockSize;
    arena->texts_.nextBlockSize = kMinimumBlockSize;
    return arena;
}

VELSpecXMLNodeArena* VELSpecXMLNodeArena::Create(std::size_t firstBlockSize,
                                                 std::size_t firstTextBlockSize,
                                                 VELSpecXMLStackStorage& stack) {
    const VELSpecXMLStackStorage::Mark mark = stack.Top();
    auto* arena = new (stack.Take((sizeof(VELSpecXMLNodeArena) + kAlign - 1) & ~(kAlign - 1)))
        VELSpecXMLNodeArena();
    arena->stack_ = &stack;
    arena->mark_ = mark;
    arena->records_.nextBlockSize = (firstBlockSize + kAlign - 1) & ~(kAlign - 1);
    arena->texts_.nextBlockSize = (firstTextBlockSize + kAlign - 1) & ~(kAlign - 1);
    return arena;
}

void VELSpecXMLNodeArena::Destroy() {
    if (stack_ != nullptr) {
        // The blocks and the arena lie on the stack, above the mark.
        VELSpecXMLStackStorage* stack = stack_;
        const VELSpecXMLStackStorage::Mark mark = mark_;
        this->~VELSpecXMLNodeArena();
        stack->FreeTo(mark);
        return;
    }
    Block* block = last_;
    while (block != nullptr) {
        Block* previous = block->previous;
        std::free(block);
        block = previous;
    }
    std::free(lineFeeds_);
    delete this;
}

void* VELSpecXMLNodeArena::NewRawBlock(std::size_t blockSize) {
    void* memory = stack_ != nullptr ? stack_->Take((blockSize + kAlign - 1) & ~(kAlign - 1))
                                     : std::malloc(blockSize);
    if (memory == nullptr) throw std::bad_alloc();
    Block* block = static_cast<Block*>(memory);
    block->previous = last_;
    last_ = block;
    return memory;
}

char* VELSpecXMLNodeArena::AllocateCopy(std::size_t size) {
    char* copy =
        reinterpret_cast<char*>(static_cast<Block*>(NewRawBlock(sizeof(Block) + size)) + 1);
    copy_ = copy;
    copyBytes_ = size;
    return copy;
}

void VELSpecXMLNodeArena::NoteLineFeed(std::size_t offset) {
    if (lineFeedCount_ == lineFeedRoom_) {
        std::size_t room = lineFeedRoom_ == 0 ? 16 : 2 * lineFeedRoom_;
        void* grown = std::realloc(lineFeeds_, room * sizeof(std::size_t));
        if (grown == nullptr) throw std::bad_alloc();
        lineFeeds_ = static_cast<std::size_t*>(grown);
        lineFeedRoom_ = room;
    }
    // A tag's name is ended after its attributes' names: it goes before theirs.
    std::size_t at = lineFeedCount_++;
    while (at > 0 && lineFeeds_[at - 1] > offset) {
        lineFeeds_[at] = lineFeeds_[at - 1];
        --at;
    }
    lineFeeds_[at] = offset;
}

void VELSpecXMLNodeArena::NewBlock(Cursor& cursor, std::size_t size) {
    std::size_t blockSize = cursor.nextBlockSize;
    if (blockSize < size + sizeof(Block)) blockSize = size + sizeof(Block);
    if (stack_ != nullptr) blockSize = (blockSize + kAlign - 1) & ~(kAlign - 1);
    void* memory = NewRawBlock(blockSize);
    (&cursor == &records_ ? recordBlockBytes_ : textBlockBytes_) += blockSize;
    cursor.current = reinterpret_cast<char*>(static_cast<Block*>(memory) + 1);
    cursor.end = static_cast<char*>(memory) + blockSize;
    lastCursor_ = &cursor;
    std::size_t grown = cursor.nextBlockSize * 2;
    if (grown > kLargestGrownBlockSize)
        grown = cursor.nextBlockSize > kLargestGrownBlockSize ? cursor.nextBlockSize
                                                              : kLargestGrownBlockSize;
    cursor.nextBlockSize = grown;
}

void VELSpecXMLNodeArena::MoveOpenText(std::size_t size) {
    const char* old = texts_.current;
    // Twice the need keeps a long text's moves amortised constant per byte.
    std::size_t saved = texts_.nextBlockSize;
    if (saved < 2 * size + sizeof(Block)) texts_.nextBlockSize = 2 * size + sizeof(Block);
    NewBlock(texts_, size);
    texts_.nextBlockSize = saved;  // the blocks after it grow as before
    std::memcpy(texts_.current, old, openLength_);
}

// ---- Attribute ---------------------------------------------------------------------------

char* VELSpecXMLAttribute::CopyName(const char* name) {
    std::size_t size = std::strlen(name) + 1;
    char* block = static_cast<char*>(std::malloc(sizeof(VELSpecXMLAttribute*) + size));
    if (block == nullptr) throw std::bad_alloc();
    std::memset(block, 0, sizeof(VELSpecXMLAttribute*));
    std::memcpy(block + sizeof(VELSpecXMLAttribute*), name, size);
    return block + sizeof(VELSpecXMLAttribute*);
}

char* VELSpecXMLAttribute::CopyValue(const char* value) {
    std::size_t size = std::strlen(value) + 1;
    char* block = static_cast<char*>(std::malloc(1 + size));
    if (block == nullptr) throw std::bad_alloc();
    block[0] = kHeapValueMark;
    std::memcpy(block + 1, value, size);
    return block + 1;
}

void VELSpecXMLAttribute::setListNext(VELSpecXMLAttribute* next) {
    std::memcpy(name_ - sizeof next, &next, sizeof next);
}

VELSpecXMLAttribute::VELSpecXMLAttribute(const char* name, const char* value)
    : name_(CopyName(name)), value_(nullptr) {
    try {
        value_ = CopyValue(value);
    } catch (...) {
        std::free(name_ - sizeof(VELSpecXMLAttribute*));
        throw;
    }
}

// Runs for records made by the constructor only.
VELSpecXMLAttribute::~VELSpecXMLAttribute() {
    std::free(name_ - sizeof(VELSpecXMLAttribute*));
    ReleaseValue();
}

void VELSpecXMLAttribute::ReleaseValue() {
    if (valueOnHeap()) std::free(value_ - 1);
}

void VELSpecXMLAttribute::setValue(const char* value) {
    char* copy = CopyValue(value);
    if (!valueOnHeap()) parsedValueReplaced.store(true, std::memory_order_relaxed);
    ReleaseValue();
    value_ = copy;
}

// ---- Node: lifetime ----------------------------------------------------------------------

VELSpecXMLNode::VELSpecXMLNode(const char* tag)
    : tag_(CopyToHeap(tag)), arenaAndFlags_(kTagOnHeap) {}

VELSpecXMLNode* VELSpecXMLNode::CreateNode(const char* tag) {
    try {
        return new VELSpecXMLNode(tag);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

VELSpecXMLNode::~VELSpecXMLNode() {
    ReleaseChildren();
    releaseAttributes();
    if (onHeap(kTagOnHeap)) std::free(tag_);
    if (onHeap(kFatherNodeContentOnHeap)) std::free(fatherNodeContent_);
    if (onHeap(kFirstContentOnHeap)) std::free(firstContent_);
}

void VELSpecXMLNode::releaseAttributes() {
    if (parsedAttributeCount_ != 0 && parsedValueReplaced.load(std::memory_order_relaxed)) {
        for (std::uint32_t i = 0; i < parsedAttributeCount_; ++i)
            parsedAttributes()[i].ReleaseValue();
    }
    VELSpecXMLAttribute* last = addedAttributes_;
    if (last == nullptr) return;
    VELSpecXMLAttribute* attribute = last->listNext();
    for (;;) {
        VELSpecXMLAttribute* next = attribute->listNext();
        bool wasLast = attribute == last;
        delete attribute;
        if (wasLast) return;
        attribute = next;
    }
}

bool VELSpecXMLAnyParsedValueReplaced() noexcept {
    return parsedValueReplaced.load(std::memory_order_relaxed);
}

void VELSpecXMLNode::Destroy(VELSpecXMLNode* node) {
    VELSpecXMLNodeArena* arena = node->arena();
    if (arena == nullptr) {
        delete node;
        return;
    }
    // Untouched, the tree's nodes own nothing but their storage; a parsed value replaced
    // anywhere may lie on the heap, so then the records are looked at node by node.
    if (arena->IsUntouchedTop(node) && !parsedValueReplaced.load(std::memory_order_relaxed)) {
        arena->DestroyWhole();
        return;
    }
    // The parser makes nodes of this class only.
    node->VELSpecXMLNode::~VELSpecXMLNode();
    arena->ReleaseNode();
}

// A parsed node that owns nothing outside its tree's storage needs no destructor: its children
// are released already, and its records and texts go with the storage.
inline void VELSpecXMLNode::DestroyChildless(VELSpecXMLNode* node) {
    VELSpecXMLNodeArena* arena = node->arena();
    if (arena != nullptr && (node->arenaAndFlags_ & kFlagBits) == 0 &&
        node->addedAttributes_ == nullptr &&
        (node->parsedAttributeCount_ == 0 ||
         !parsedValueReplaced.load(std::memory_order_relaxed))) {
        arena->ReleaseNode();
        return;
    }
    Destroy(node);
}

// Iterative because the depth of a tree follows its input: nodes whose count drops to 0 are
// chained through their next-sibling links (free once they are unlinked) and destroyed one by
// one, each after its own children were released the same way.
void VELSpecXMLNode::ReleaseChildren() {
    VELSpecXMLNode* pending = nullptr;
    VELSpecXMLNode* holder = this;
    for (;;) {
        VELSpecXMLNode* child = holder->lastChild_;
        holder->firstChild_ = nullptr;
        holder->lastChild_ = nullptr;
        while (child != nullptr) {
            VELSpecXMLNode* previous = child->previous_;
            // A child that somebody still holds keeps no links to its released siblings.
            child->previous_ = nullptr;
            child->next_ = nullptr;
            if (--child->refCount_ == 0) {
                child->next_ = pending;
                pending = child;
            }
            child = previous;
        }
        if (holder != this) DestroyChildless(holder);
        if (pending == nullptr) return;
        holder = pending;
        pending = pending->next_;
        holder->next_ = nullptr;
    }
}

void VELSpecXMLNode::MarkTreeTouched() const {
    VELSpecXMLNodeArena* storage = arena();
    if (storage != nullptr) storage->MarkTouched();
}

// ---- Node: queries -----------------------------------------------------------------------

// The step through the parsed array is getNextAttribute's own, inline in the header.
VELSpecXMLAttribute* VELSpecXMLNode::nextAttribute(const VELSpecXMLAttribute* attribute) const {
    void* position = const_cast<VELSpecXMLAttribute*>(attribute);
    getNextAttribute(position);
    return static_cast<VELSpecXMLAttribute*>(position);
}

VELSpecXMLAttribute* VELSpecXMLNode::takeAttributeAt(void*& position) const {
    if (position == nullptr)
        VELFatalError("AssertionFailed:attr", nullptr, nullptr, nullptr, kUnitName, __LINE__);
    VELSpecXMLAttribute* attribute = static_cast<VELSpecXMLAttribute*>(position);
    position = attribute == addedAttributes_ ? nullptr : attribute->listNext();
    return attribute;
}

VELSpecXMLAttribute* VELSpecXMLNode::getAttribute(const char* name) const {
    VELSpecXMLAttribute* parsed = parsedAttributes();
    for (std::uint32_t i = 0; i < parsedAttributeCount_; ++i) {
        if (std::strcmp(parsed[i].name_, name) == 0) return &parsed[i];
    }
    for (VELSpecXMLAttribute* attribute = firstAddedAttribute(); attribute != nullptr;
         attribute = nextAttribute(attribute)) {
        if (std::strcmp(attribute->name_, name) == 0) return attribute;
    }
    return nullptr;
}

const char* VELSpecXMLNode::getAttributeValue(const char* name, const char* defaultValue) const {
    VELSpecXMLAttribute* attribute = getAttribute(name);
    return attribute != nullptr ? attribute->value_ : defaultValue;
}

// ---- Node: edits -------------------------------------------------------------------------

void VELSpecXMLNode::addAttribute(VELSpecXMLAttribute* attribute) {
    if (attribute == nullptr) return;
    MarkTreeTouched();
    // The new record becomes the last of the circular list: its next is the first.
    VELSpecXMLAttribute* last = addedAttributes_;
    attribute->setListNext(last != nullptr ? last->listNext() : attribute);
    if (last != nullptr) last->setListNext(attribute);
    addedAttributes_ = attribute;
}

void VELSpecXMLNode::setAttributeValue(const char* name, const char* value) {
    VELSpecXMLAttribute* attribute = getAttribute(name);
    if (attribute != nullptr)
        attribute->setValue(value);
    else
        addAttribute(new VELSpecXMLAttribute(name, value));
}

void VELSpecXMLNode::setAttributeValue(const char* name, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    setAttributeValue(name, text);
}

void VELSpecXMLNode::SetText(char*& text, std::uintptr_t heapFlag, const char* value) {
    MarkTreeTouched();
    char* copy = value != nullptr ? CopyToHeap(value) : nullptr;
    if (onHeap(heapFlag)) std::free(text);
    text = copy;
    if (copy != nullptr)
        arenaAndFlags_ |= heapFlag;
    else
        arenaAndFlags_ &= ~heapFlag;
}

void VELSpecXMLNode::setFirstContent(const char* text) {
    SetText(firstContent_, kFirstContentOnHeap, text);
}

void VELSpecXMLNode::setFatherNodeContent(const char* text) {
    SetText(fatherNodeContent_, kFatherNodeContentOnHeap, text);
}

void VELSpecXMLNode::insertNodeAtBegin(VELSpecXMLNode& child) {
    MarkTreeTouched();
    VELSpecXMLNode* formerFirst = firstChild_;
    // The former first child's previous-sibling link now holds the tree's reference on child.
    if (formerFirst != nullptr) formerFirst->previous_ = &child;
    if (child.previous_ != nullptr) child.previous_->Release();
    child.previous_ = nullptr;
    child.next_ = formerFirst;
    firstChild_ = &child;
    if (lastChild_ == nullptr) lastChild_ = &child;
    child.AddRef();
}

void VELSpecXMLNode::insertNodeAtEnd(VELSpecXMLNode& child) {
    MarkTreeTouched();
    VELSpecXMLNode* formerLast = lastChild_;
    if (formerLast != nullptr) formerLast->next_ = &child;
    child.next_ = nullptr;
    if (child.previous_ != nullptr) child.previous_->Release();
    // The reference that the last-child link held on formerLast moves to child's
    // previous-sibling link.
    child.previous_ = formerLast;
    lastChild_ = &child;
    if (firstChild_ == nullptr) firstChild_ = &child;
    child.AddRef();
}

void VELSpecXMLNode::removeNode(VELSpecXMLNode& child) {
    MarkTreeTouched();
    VELSpecXMLNode* previous = child.previous_;
    VELSpecXMLNode* next = child.next_;
    if (previous != nullptr) previous->next_ = next;
    // The reference that child's previous-sibling link held on previous is handed over to its
    // new holder: next's previous-sibling link, or the last-child link.
    if (next != nullptr) next->previous_ = previous;
    if (firstChild_ == &child) firstChild_ = next;
    if (lastChild_ == &child) lastChild_ = previous;
    child.previous_ = nullptr;
    child.next_ = nullptr;
    child.Release();
}

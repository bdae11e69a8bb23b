/// \file
/// The library's XML node tree: reference-counted elements with attributes, children and the
/// character data around them, a parser for texts and files, and a file writer.
///
/// The parser is deliberately not a conforming XML parser: it reads the documents that this
/// library writes, and old documents, by fixed rules (prefix end-tag matching, values in double
/// quotes only, no entities); every text gives a tree and nothing is ever reported.
///
/// Caller errors, not checked: null tags, names or values; adding the same attribute record
/// twice (or one that belongs to another node); inserting a node that is in a child list, or
/// into itself or its own subtree; removing a node that is not a child of the node called.
///
/// Reference accounting: the tree holds exactly one reference on each child. A removed child
/// has no sibling links afterwards, and a child that outlives its parent (someone holds it) has
/// its sibling links cleared when the parent's destruction releases it, so either may be
/// inserted again. Parsing, writing and destruction are iterative: nesting depth is bounded by
/// memory only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "VELXMLApi.h"

class VELSpecXMLNode;
class VELSpecXMLNodeArena;
class VELSpecXMLNodeParser;

/// One attribute: a name and a value, both private copies. Belongs to the node it was added to.
class VELXML_API VELSpecXMLAttribute {
public:
    /// An attribute with copies of name and value, for VELSpecXMLNode::addAttribute.
    VELSpecXMLAttribute(const char* name, const char* value);
    virtual ~VELSpecXMLAttribute();
    VELSpecXMLAttribute(const VELSpecXMLAttribute&) = delete;
    VELSpecXMLAttribute& operator=(const VELSpecXMLAttribute&) = delete;

    /// The attribute's name.
    const char* getName() const { return name_; }
    /// The attribute's value.
    const char* getValue() const { return value_; }
    /// Releases the old value and keeps a copy of value.
    /// Note: on a record of a parsed tree this is process-wide in effect: from then on every
    /// parsed tree of the process, not only this one, is released node by node, looking at
    /// each record, instead of having its storage freed at once; releasing large trees stays
    /// slower for the rest of the process.
    void setValue(const char* value);

private:
    friend class VELSpecXMLNode;
    friend class VELSpecXMLNodeParser;
    /// A record of a parsed tree: it lies in its node's array in the tree's storage and both
    /// texts lie in the tree's copy of the parsed text. Its destructor never runs: the node
    /// releases its value with ReleaseValue.
    struct Parsed {};
    VELSpecXMLAttribute(const char* name, const char* value, Parsed) noexcept
        : name_(const_cast<char*>(name)), value_(const_cast<char*>(value)) {}

    /// A parsed value follows its opening double quote in the copy of the text; a heap copy of
    /// a value follows a mark byte of its own. So a record needs no flags, and a parsed tree's
    /// millions of records stay at three words.
    static constexpr char kParsedValueMark = '"';
    static constexpr char kHeapValueMark = '\0';
    static char* CopyValue(const char* value);
    bool valueOnHeap() const { return value_[-1] != kParsedValueMark; }
    /// Frees the value when it is a heap copy.
    void ReleaseValue();

    /// A record made by the constructor keeps the link of its node's list of added records in
    /// front of the heap copy of its name.
    static char* CopyName(const char* name);
    VELSpecXMLAttribute* listNext() const {
        VELSpecXMLAttribute* next;
        std::memcpy(&next, name_ - sizeof next, sizeof next);
        return next;
    }
    void setListNext(VELSpecXMLAttribute* next);

    char* name_;   ///< heap copy behind the list link, or parsed text
    char* value_;  ///< heap copy behind kHeapValueMark, or parsed text
};

/// An element of a node tree: its tag, attributes, children and the character data around it.
class VELXML_API VELSpecXMLNode {
public:
    /// A new node with a copy of tag and one reference for the caller; null when memory runs out.
    static VELSpecXMLNode* CreateNode(const char* tag);
    /// The first top-level element of text with one reference for the caller, or null when
    /// the text holds no start tag. text must not be null.
    static VELSpecXMLNode* CreateFromStream(const char* text);
    /// As CreateFromStream on the file's bytes; null when nothing can be read at path.
    static VELSpecXMLNode* CreateFromFile(const char* path);

    /// Adds one reference.
    void AddRef() {
        ++refCount_;
        // A parsed node held from outside its tree keeps the tree from being freed whole.
        if (arenaAndFlags_ > kFlagBits) MarkTreeTouched();
    }
    /// Destroys the node and its subtree when the count reaches 0.
    void Release() {
        if (--refCount_ == 0) Destroy(this);
    }

    /// Writes the node and its subtree to path; 0 on success, 1 when the file cannot be opened
    /// or any write, flush or close fails (a full disk is not success).
    int writeInFile(const char* path);
    /// The number of bytes writeInFile writes for the node and its subtree (found by the same
    /// walk, without writing); 0 when memory runs out.
    std::size_t getWrittenSize() const;

    // Queries: nothing returned carries a reference; texts are the stored ones.
    // The read accessors are inline: an import calls them for every element and attribute.
    /// The element's tag.
    const char* getTag() const { return tag_; }
    /// All character data directly inside a parsed element, its pieces joined; null for an
    /// empty-element tag and a node made by CreateNode. Set by the parser, changed by no edit.
    const char* getContent() const { return content_; }
    /// Character data before the first child element, or null.
    const char* getFirstContent() const { return firstContent_; }
    /// Character data after this element inside its parent, up to the next element, or null.
    const char* getFatherNodeContent() const { return fatherNodeContent_; }
    /// Position of the first child or null; *firstContent (when given) receives the first content.
    void* getFirstNodePosition(const char** firstContent = nullptr) const {
        if (firstContent != nullptr) *firstContent = firstContent_;
        return firstChild_;
    }
    /// The child at position (null when position is null, which is left as it is); position
    /// moves to the next child and *fatherNodeContent (when given) receives the child's
    /// father node content.
    VELSpecXMLNode* getNextNode(void*& position, const char** fatherNodeContent = nullptr) const {
        if (position == nullptr) return nullptr;
        VELSpecXMLNode* child = static_cast<VELSpecXMLNode*>(position);
        if (fatherNodeContent != nullptr) *fatherNodeContent = child->fatherNodeContent_;
        position = child->next_;
        return child;
    }
    /// Position of the first attribute (the parsed ones, then the added ones) or null.
    void* getFirstAttributePosition() const {
        return parsedAttributeCount_ != 0 ? parsedAttributes() : firstAddedAttribute();
    }
    /// The attribute at position; position moves to the next attribute (null after the last).
    /// Note: a null position is a fatal error.
    VELSpecXMLAttribute* getNextAttribute(void*& position) const {
        // Compared as numbers: a record of another list is not an element of the parsed array.
        VELSpecXMLAttribute* attribute = static_cast<VELSpecXMLAttribute*>(position);
        std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(attribute) -
                                reinterpret_cast<std::uintptr_t>(parsedAttributes());
        std::uintptr_t parsedBytes =
            std::uintptr_t{parsedAttributeCount_} * sizeof(VELSpecXMLAttribute);
        if (offset < parsedBytes) {
            position = offset + sizeof(VELSpecXMLAttribute) < parsedBytes ? attribute + 1
                                                                          : firstAddedAttribute();
            return attribute;
        }
        return takeAttributeAt(position);
    }
    /// The attributes that the parser made, in order, as an array of count records (none for
    /// a node made by CreateNode); the added ones follow them from
    /// getFirstAddedAttributePosition. Together they are the attributes that the positions
    /// walk over.
    const VELSpecXMLAttribute* getParsedAttributes(std::size_t& count) const {
        count = parsedAttributeCount_;
        return parsedAttributes();
    }
    /// Position of the first attribute added by an edit (for getNextAttribute), or null.
    void* getFirstAddedAttributePosition() const { return firstAddedAttribute(); }
    /// The first attribute called name, or null.
    VELSpecXMLAttribute* getAttribute(const char* name) const;
    /// The value of the first attribute called name, or defaultValue itself.
    const char* getAttributeValue(const char* name, const char* defaultValue) const;

    // Edits.
    /// Adds attribute after the node's attributes.
    /// Note: the node takes ownership of attribute (null is ignored).
    void addAttribute(VELSpecXMLAttribute* attribute);
    /// Sets the value of the first attribute called name, or adds one.
    void setAttributeValue(const char* name, const char* value);
    /// As setAttributeValue(name, text) with the decimal text of value.
    void setAttributeValue(const char* name, int value);
    /// Replaces the character data before the first child with a copy of text.
    void setFirstContent(const char* text);
    /// Replaces the character data after this element inside its parent with a copy of text.
    void setFatherNodeContent(const char* text);
    /// Inserts child before the first child; the tree adds one reference on child.
    void insertNodeAtBegin(VELSpecXMLNode& child);
    /// As insertNodeAtBegin, after the last child.
    void insertNodeAtEnd(VELSpecXMLNode& child);
    /// Drops the tree's reference on child (destroying it when nobody else holds it).
    void removeNode(VELSpecXMLNode& child);

    VELSpecXMLNode(const VELSpecXMLNode&) = delete;
    VELSpecXMLNode& operator=(const VELSpecXMLNode&) = delete;

protected:
    /// A node with a copy of tag and one reference; CreateNode makes them.
    explicit VELSpecXMLNode(const char* tag);
    virtual ~VELSpecXMLNode();

private:
    friend class VELSpecXMLNodeParser;
    friend class VELSpecXMLNodePositionReader;
    /// A node of a parsed tree: the node and its texts live in arena, which counts it.
    VELSpecXMLNode(const char* tag, VELSpecXMLNodeArena* arena) noexcept
        : tag_(const_cast<char*>(tag)), arenaAndFlags_(reinterpret_cast<std::uintptr_t>(arena)) {}
    /// Frees the node's storage (heap or arena) after running its destructor; the top node of
    /// a parsed tree that nothing touched takes the whole tree's storage with it at once.
    static void Destroy(VELSpecXMLNode* node);
    /// Notes in a parsed node's tree storage that a node of it is held from outside, or holds
    /// something outside: the tree is then released node by node.
    void MarkTreeTouched() const;
    /// Destroy for a node whose children are released.
    static void DestroyChildless(VELSpecXMLNode* node);
    /// Drops the tree's reference on every child, without recursion.
    void ReleaseChildren();
    /// The attribute after attribute in this node's order: the parsed records, then the added
    /// (getNextAttribute's step, for a walk that holds the record rather than a position).
    VELSpecXMLAttribute* nextAttribute(const VELSpecXMLAttribute* attribute) const;
    /// The parser's records: an array of parsedAttributeCount_ records right after the node in
    /// the tree's storage (a node made by CreateNode has none).
    VELSpecXMLAttribute* parsedAttributes() const {
        return reinterpret_cast<VELSpecXMLAttribute*>(const_cast<VELSpecXMLNode*>(this) + 1);
    }
    VELSpecXMLAttribute* firstAddedAttribute() const {
        return addedAttributes_ != nullptr ? addedAttributes_->listNext() : nullptr;
    }
    /// getNextAttribute for a position that is not a parsed record: an added one, or null.
    VELSpecXMLAttribute* takeAttributeAt(void*& position) const;
    void releaseAttributes();

    /// Which texts are heap copies; the others are parsed text or the tree's storage. They ride
    /// in the low bits of the arena link (the arena is pointer-aligned), keeping a node small.
    enum : std::uintptr_t {
        kTagOnHeap = 1,
        kFirstContentOnHeap = 2,
        kFatherNodeContentOnHeap = 4,
        kFlagBits = 7
    };
    VELSpecXMLNodeArena* arena() const {
        return reinterpret_cast<VELSpecXMLNodeArena*>(arenaAndFlags_ & ~std::uintptr_t{kFlagBits});
    }
    bool onHeap(std::uintptr_t flag) const { return (arenaAndFlags_ & flag) != 0; }
    void SetText(char*& text, std::uintptr_t heapFlag, const char* value);
    // Writes to file, or only counts when file is null; *written (when given) receives the
    // number of bytes.
    int write(std::FILE* file, std::size_t* written = nullptr) const;

    std::int32_t refCount_ = 1;
    std::uint32_t parsedAttributeCount_ = 0;
    VELSpecXMLNode* next_ = nullptr;
    VELSpecXMLNode* previous_ = nullptr;  ///< holds a reference on that node
    VELSpecXMLNode* firstChild_ = nullptr;
    VELSpecXMLNode* lastChild_ = nullptr;  ///< holds a reference on that node
    /// Records given to addAttribute: the last of a circular list (so that the first is its
    /// next), or null.
    VELSpecXMLAttribute* addedAttributes_ = nullptr;
    char* firstContent_ = nullptr;
    char* fatherNodeContent_ = nullptr;
    /// Set by the parser only: arena text, possibly the first content's own storage, which
    /// stays valid when that is replaced (arena texts are freed with the arena only).
    char* content_ = nullptr;
    char* tag_;
    /// The parsed tree's storage that holds this node (null for a node made by CreateNode),
    /// with the heap flags.
    std::uintptr_t arenaAndFlags_ = 0;
};

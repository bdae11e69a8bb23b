// Storage of one parsed tree: nodes, attribute records and texts are carved from large blocks
// that are given back together when the last node made in them is destroyed.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

// Bump allocator with a live-node count. A node may outlive the rest of its tree (someone
// holds it), so the blocks stay until the last node that lives in them is gone. Not
// thread-safe, like the tree itself.
class VELSpecXMLNodeArena {
public:
    // firstBlockSize: a guess of the whole tree's size; later blocks grow geometrically.
    static VELSpecXMLNodeArena* Create(std::size_t firstBlockSize);

    VELSpecXMLNodeArena(const VELSpecXMLNodeArena&) = delete;
    VELSpecXMLNodeArena& operator=(const VELSpecXMLNodeArena&) = delete;

    void AddNode() { ++liveNodes_; }
    // Frees every block when the count reaches 0.
    void ReleaseNode() {
        if (--liveNodes_ == 0) Destroy();
    }

    // Storage aligned to kAlign; throws std::bad_alloc when memory is exhausted.
    void* Allocate(std::size_t size) {
        std::size_t pad =
            (kAlign - (reinterpret_cast<std::size_t>(current_) & (kAlign - 1))) & (kAlign - 1);
        if (static_cast<std::size_t>(end_ - current_) < pad + size) {
            NewBlock(size);
            pad = 0;
        }
        void* result = current_ + pad;
        current_ += pad + size;
        return result;
    }

    // A NUL-terminated copy of length bytes of text.
    char* CopyText(const char* text, std::size_t length) {
        char* copy = AllocateBytes(length + 1);
        std::memcpy(copy, text, length);
        copy[length] = '\0';
        return copy;
    }

    // A text that grows at the top of the arena while nothing else is allocated: the parser
    // appends runs of character data to it and ends it before it allocates anything else.
    void BeginText() { openLength_ = 0; }
    void AppendText(const char* bytes, std::size_t length) {
        if (static_cast<std::size_t>(end_ - current_) < openLength_ + length + 1)
            MoveOpenText(openLength_ + length + 1);
        std::memcpy(current_ + openLength_, bytes, length);
        openLength_ += length;
    }
    std::size_t OpenTextLength() const { return openLength_; }
    char* EndText() {
        char* text = current_;
        text[openLength_] = '\0';
        current_ += openLength_ + 1;
        return text;
    }
    // Gives back text, which EndText just returned, when nothing was allocated since.
    void DropLastText(char* text) { current_ = text; }

    // Records in the arena hold pointers and integers only.
    static constexpr std::size_t kAlign = alignof(void*);

private:
    struct alignas(kAlign) Block {
        Block* previous;
    };

    VELSpecXMLNodeArena() = default;
    ~VELSpecXMLNodeArena() = default;
    void Destroy();
    char* AllocateBytes(std::size_t size) {
        if (static_cast<std::size_t>(end_ - current_) < size) NewBlock(size);
        char* result = current_;
        current_ += size;
        return result;
    }
    // Starts a block with room for at least size bytes.
    void NewBlock(std::size_t size);
    // Moves the open text to a new block with room for at least size bytes.
    void MoveOpenText(std::size_t size);

    Block* last_ = nullptr;
    char* current_ = nullptr;  // next free byte of the last block
    char* end_ = nullptr;      // end of the last block
    std::size_t nextBlockSize_ = 0;
    std::size_t openLength_ = 0;  // bytes of the open text, valid between BeginText and EndText
    std::size_t liveNodes_ = 0;
};

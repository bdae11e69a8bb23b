// Storage of one parsed tree: nodes, attribute records and texts are carved from large blocks
// that are given back together when the last node made in them is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

    // Storage aligned to kAlign; throws std::bad_alloc when memory is exhausted. Records and
    // texts are carved from different blocks, so that records need no padding between them.
    void* Allocate(std::size_t size) {
        size = (size + kAlign - 1) & ~(kAlign - 1);
        if (static_cast<std::size_t>(records_.end - records_.current) < size)
            NewBlock(records_, size);
        void* result = records_.current;
        records_.current += size;
        return result;
    }

    // A NUL-terminated copy of length bytes of text.
    char* CopyText(const char* text, std::size_t length) {
        if (static_cast<std::size_t>(texts_.end - texts_.current) < length + 1)
            NewBlock(texts_, length + 1);
        char* copy = texts_.current;
        texts_.current += length + 1;
        CopyBytes(copy, text, length);
        copy[length] = '\0';
        return copy;
    }

#if defined(__SSE2__)
    // As CopyText, for a text of at most 15 bytes whose first 16 bytes (the rest of them
    // anything) are in bytes: one store, when the block has room for all 16.
    char* CopyText16(__m128i bytes, const char* text, std::size_t length) {
        if (static_cast<std::size_t>(texts_.end - texts_.current) < 16 || length >= 16)
            return CopyText(text, length);
        char* copy = texts_.current;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(copy), bytes);
        copy[length] = '\0';
        texts_.current += length + 1;
        return copy;
    }
#endif

    // Most texts are short: overlapping copies that stay inside both texts beat a call.
    static void CopyBytes(char* to, const char* from, std::size_t length) {
        if (length > 16 && length <= 64) {
            Copy16(to, from);
            if (length > 32) {
                Copy16(to + 16, from + 16);
                if (length > 48) Copy16(to + 32, from + 32);
            }
            Copy16(to + length - 16, from + length - 16);
        } else if (length >= 8 && length <= 16) {
            std::uint64_t head;
            std::uint64_t tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + length - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + length - 8, &tail, 8);
        } else if (length >= 4 && length < 8) {
            std::uint32_t head;
            std::uint32_t tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + length - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + length - 4, &tail, 4);
        } else if (length < 4) {
            for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
        } else {
            std::memcpy(to, from, length);
        }
    }

    static void Copy16(char* to, const char* from) {
        char bytes[16];
        std::memcpy(bytes, from, 16);
        std::memcpy(to, bytes, 16);
    }

    // A text that grows at the top of the text blocks while no other text is made: the parser
    // appends runs of character data to it and ends it before it copies another text.
    void BeginText() {
        openLength_ = 0;
    }
    void AppendText(const char* bytes, std::size_t length) {
        if (static_cast<std::size_t>(texts_.end - texts_.current) < openLength_ + length + 1)
            MoveOpenText(openLength_ + length + 1);
        std::memcpy(texts_.current + openLength_, bytes, length);
        openLength_ += length;
    }
    std::size_t OpenTextLength() const {
        return openLength_;
    }
    char* EndText() {
        char* text = texts_.current;
        text[openLength_] = '\0';
        texts_.current += openLength_ + 1;
        return text;
    }
    // Gives back text, which EndText just returned, when no text was made since.
    void DropLastText(char* text) {
        texts_.current = text;
    }

    // Blocks stay below the C library's largest mmap threshold, so that a freed tree's memory
    // is kept for the next parse instead of going back to the system at once, and small
    // enough that the unused ends of the last blocks are a small part of a large tree.
    static constexpr std::size_t kLargestBlockSize = std::size_t{8} << 20;

    // Records in the arena hold pointers and integers only.
    static constexpr std::size_t kAlign = alignof(void*);

private:
    struct alignas(kAlign) Block {
        Block* previous;
    };

    VELSpecXMLNodeArena() = default;
    ~VELSpecXMLNodeArena() = default;
    // The free part of the last block of one kind.
    struct Cursor {
        char* current = nullptr;
        char* end = nullptr;
    };

    void Destroy();
    // Starts a block for cursor with room for at least size bytes.
    void NewBlock(Cursor& cursor, std::size_t size);
    // Moves the open text to a new block with room for at least size bytes.
    void MoveOpenText(std::size_t size);

    Block* last_ = nullptr;  // the blocks of both kinds, newest first
    Cursor records_;
    Cursor texts_;
    std::size_t nextBlockSize_ = 0;
    std::size_t openLength_ = 0;  // bytes of the open text, valid between BeginText and EndText
    std::size_t liveNodes_ = 0;
};

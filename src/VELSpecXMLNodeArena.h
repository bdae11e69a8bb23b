// Storage of one parsed tree: a copy of the parsed text that the tree's texts point into, and
// nodes, attribute records and joined texts carved from large blocks, all given back together
// when the last node made in them is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Whether any parsed record's value anywhere was replaced (then it may lie on the heap, and a
// parsed node may own memory outside its tree's storage).
bool VELSpecXMLAnyParsedValueReplaced() noexcept;

// Memory for trees that are made and freed in last-made, first-freed order (the elements of a
// streamed import): a bump pointer over chunks taken from operator new, kept until the
// storage goes, so that each tree reuses the memory, still in the caches, that the last freed
// one had. Not thread-safe.
class VELSpecXMLStackStorage {
public:
    VELSpecXMLStackStorage() = default;
    VELSpecXMLStackStorage(const VELSpecXMLStackStorage&) = delete;
    VELSpecXMLStackStorage& operator=(const VELSpecXMLStackStorage&) = delete;
    ~VELSpecXMLStackStorage() {
        for (const Chunk& chunk : chunks_) ::operator delete(chunk.begin);
    }

    // A point of the stack to free back to.
    struct Mark {
        std::size_t chunk = 0;
        char* top = nullptr;
    };
    Mark Top() const { return Mark{current_, top_}; }
    // size bytes (a multiple of the pointer size) on top; throws std::bad_alloc.
    void* Take(std::size_t size) {
        if (chunks_.empty() || static_cast<std::size_t>(chunks_[current_].end - top_) < size)
            NextChunk(size);
        void* taken = top_;
        top_ += size;
        return taken;
    }
    // Gives back everything taken after mark.
    void FreeTo(const Mark& mark) {
        current_ = mark.chunk;
        top_ = mark.top != nullptr ? mark.top : (chunks_.empty() ? nullptr : chunks_[0].begin);
    }
    // Whether end is the top of the stack; then the stack may be cut back to at (below end).
    bool IsTop(const char* end) const { return end == top_; }
    void CutTo(char* at) { top_ = at; }
    // Bytes taken from the C library.
    std::size_t Bytes() const { return bytes_; }

    static constexpr std::size_t kChunkSize = std::size_t{1} << 20;

private:
    struct Chunk {
        char* begin;
        char* end;
    };
    // Moves the top to the next chunk with room for size bytes, taking one when none is kept.
    void NextChunk(std::size_t size) {
        std::size_t next = chunks_.empty() ? 0 : current_ + 1;
        if (next < chunks_.size() &&
            static_cast<std::size_t>(chunks_[next].end - chunks_[next].begin) < size) {
            // A kept chunk too small for this request: the kept ones after the top go.
            for (std::size_t i = next; i < chunks_.size(); ++i) {
                bytes_ -= static_cast<std::size_t>(chunks_[i].end - chunks_[i].begin);
                ::operator delete(chunks_[i].begin);
            }
            chunks_.resize(next);
        }
        if (next == chunks_.size()) {
            if (chunks_.size() == chunks_.capacity()) chunks_.reserve(2 * chunks_.size() + 4);
            std::size_t chunkSize = size > kChunkSize ? size : kChunkSize;
            char* memory = static_cast<char*>(::operator new(chunkSize));
            chunks_.push_back(Chunk{memory, memory + chunkSize});
            bytes_ += chunkSize;
        }
        current_ = next;
        top_ = chunks_[next].begin;
    }

    std::vector<Chunk> chunks_;  // those up to current_ in use, later ones kept for reuse
    std::size_t current_ = 0;
    char* top_ = nullptr;
    std::size_t bytes_ = 0;
};

// Bump allocator with a live-node count. A node may outlive the rest of its tree (someone
// holds it), so the blocks stay until the last node that lives in them is gone. Not
// thread-safe, like the tree itself.
class VELSpecXMLNodeArena {
public:
    // firstBlockSize: a guess of the size of all records; later blocks grow geometrically, and
    // text blocks start small (few texts are joined ones).
    static VELSpecXMLNodeArena* Create(std::size_t firstBlockSize);
    // The same, with the arena and its blocks on top of stack, given back to it when the arena
    // goes (which must happen before anything taken from stack after it goes): for trees made
    // and freed in last-made, first-freed order. firstTextBlockSize: the first text block.
    static VELSpecXMLNodeArena* Create(std::size_t firstBlockSize, std::size_t firstTextBlockSize,
                                       VELSpecXMLStackStorage& stack);
    // On a stack, gives the unused end of the block last taken back to the stack when nothing
    // was taken after it (the parse is done with it).
    void TrimLastBlock() {
        if (stack_ == nullptr || lastCursor_ == nullptr || !stack_->IsTop(lastCursor_->end)) return;
        char* at = lastCursor_->current;
        at += (kAlign - reinterpret_cast<std::uintptr_t>(at) % kAlign) % kAlign;
        if (at >= lastCursor_->end) return;
        stack_->CutTo(at);
        lastCursor_->end = at;
    }

    // On a stack, for a tree parsed a part at a time: KeepPoint notes the storage in use now,
    // BackToPoint gives back everything taken since (its nodes destroyed or never held), which
    // must be the top of the stack then (whatever was taken above it is given back).
    void KeepPoint() {
        point_.records = records_;
        point_.texts = texts_;
        point_.last = last_;
        point_.lastCursor = lastCursor_;
        point_.liveNodes = liveNodes_;
        point_.recordBlockBytes = recordBlockBytes_;
        point_.textBlockBytes = textBlockBytes_;
        point_.top = stack_->Top();
    }
    void BackToPoint() {
        records_ = point_.records;
        texts_ = point_.texts;
        last_ = point_.last;
        lastCursor_ = point_.lastCursor;
        liveNodes_ = point_.liveNodes;
        recordBlockBytes_ = point_.recordBlockBytes;
        textBlockBytes_ = point_.textBlockBytes;
        stack_->FreeTo(point_.top);
    }
    // The sizes of the next blocks of each kind.
    void SetNextBlockSizes(std::size_t records, std::size_t texts) {
        records_.nextBlockSize = (records + kAlign - 1) & ~(kAlign - 1);
        texts_.nextBlockSize = (texts + kAlign - 1) & ~(kAlign - 1);
    }
    bool Touched() const { return touched_; }

    VELSpecXMLNodeArena(const VELSpecXMLNodeArena&) = delete;
    VELSpecXMLNodeArena& operator=(const VELSpecXMLNodeArena&) = delete;

    void AddNode() { ++liveNodes_; }

    // The tree made in this storage: its top node (the parser's result) and whether anything
    // touched it since (a node held from outside, an edit). Untouched, every node of the tree
    // is held by the tree alone and owns nothing outside this storage, so releasing the top
    // node may free the whole storage without visiting the nodes.
    void SetTop(const void* top) { top_ = top; }
    void MarkTouched() { touched_ = true; }
    bool IsUntouchedTop(const void* node) const { return node == top_ && !touched_; }
    // Frees every block, whatever the count of live nodes.
    void DestroyWhole() { Destroy(); }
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

    // A record written in place before its size is known: returns the top of the record
    // blocks, with at least size bytes of room up to RecordsEnd(). Nothing is taken until
    // CommitRecord, and no other record may be allocated meanwhile.
    char* OpenRecord(std::size_t size) {
        if (static_cast<std::size_t>(records_.end - records_.current) < size)
            NewBlock(records_, size);
        return records_.current;
    }
    char* RecordsEnd() const { return records_.end; }
    // Takes the first size bytes of the open record (size within its room).
    void CommitRecord(std::size_t size) { records_.current += (size + kAlign - 1) & ~(kAlign - 1); }

    // A NUL-terminated copy of length bytes of text.
    char* CopyText(const char* text, std::size_t length) {
        char* copy = TakeText(length + 1);
        std::memcpy(copy, text, length);
        copy[length] = '\0';
        return copy;
    }
    // As CopyText, with mark in the byte before the copy (a parsed value's mark lets the copy
    // stand for an attribute value). readable: 8 bytes at text may be read.
    char* CopyMarkedText(const char* text, std::size_t length, char mark, bool readable = false) {
        char* copy = TakeText(length + 2) + 1;
        copy[-1] = mark;
        if (length < 8 && readable && texts_.end - copy >= 8) {
            // A short text (most values) in one move: the bytes written after its end are free
            // room of the block, which the NUL and the next text cover.
            std::uint64_t word;
            std::memcpy(&word, text, 8);
            std::memcpy(copy, &word, 8);
        } else if (length > 16 && length <= 64) {
            // Most long texts of a document are identities and numbers: a few 16-byte moves,
            // the last one ending with the text.
            for (std::size_t at = 0; at + 16 < length; at += 16)
                std::memcpy(copy + at, text + at, 16);
            std::memcpy(copy + length - 16, text + length - 16, 16);
        } else {
            CopyBytes(copy, text, length);
        }
        copy[length] = '\0';
        return copy;
    }

    // As CopyMarkedText for a text of fewer than 16 bytes, of which 16 may be read: one move
    // of 16 bytes, whose bytes after the text's end are free room that the NUL and the next
    // text cover.
    char* CopyShortMarkedText(const char* text, std::size_t length, char mark) {
        constexpr std::size_t kRoom = 18;  // the mark, the move and a NUL after a move's end
        if (static_cast<std::size_t>(texts_.end - texts_.current) < kRoom) NewBlock(texts_, kRoom);
        char* copy = texts_.current + 1;
        texts_.current += length + 2;
        copy[-1] = mark;
        std::memcpy(copy, text, 16);
        copy[length] = '\0';
        return copy;
    }

    // A block of its own of size bytes, for the copy of the parsed text.
    char* AllocateCopy(std::size_t size);
    // The copy made by AllocateCopy, or null (a tree parsed without one has no positions).
    const char* Copy() const { return copy_; }

    // Bytes taken from the system, by kind: the copy, record blocks and text blocks.
    std::size_t CopyBytes() const { return copyBytes_; }
    std::size_t RecordBlockBytes() const { return recordBlockBytes_; }
    std::size_t TextBlockBytes() const { return textBlockBytes_; }

    // The parser ends names with a NUL written over the byte after them in the copy; where
    // that byte was a line feed, its offset is noted (kept in increasing order, whatever the
    // order of the calls), so that a line number can still be counted from the copy. Throws
    // std::bad_alloc.
    void NoteLineFeed(std::size_t offset);
    // The noted offsets: count of them and the array.
    std::size_t NotedLineFeedCount() const { return lineFeedCount_; }
    const std::size_t* NotedLineFeeds() const { return lineFeeds_; }

    // A text that grows at the top of the text blocks while no other text is made: the parser
    // appends runs of character data to it and ends it before it copies another text.
    void BeginJoinedText() { openLength_ = 0; }
    void AppendJoinedText(const char* bytes, std::size_t length) {
        if (static_cast<std::size_t>(texts_.end - texts_.current) < openLength_ + length + 1)
            MoveOpenText(openLength_ + length + 1);
        CopyBytes(texts_.current + openLength_, bytes, length);
        openLength_ += length;
    }
    // Most joined pieces are a few blanks: overlapping copies inside both texts beat a call.
    static void CopyBytes(char* to, const char* from, std::size_t length) {
        if (length >= 8 && length <= 16) {
            std::uint64_t head;
            std::uint64_t tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + length - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + length - 8, &tail, 8);
        } else if (length < 8) {
            for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
        } else {
            std::memcpy(to, from, length);
        }
    }
    std::size_t JoinedTextLength() const { return openLength_; }
    char* EndJoinedText() {
        char* text = texts_.current;
        text[openLength_] = '\0';
        texts_.current += openLength_ + 1;
        return text;
    }

    // Blocks stay below the C library's largest mmap threshold, so that a freed tree's memory
    // is kept for the next parse instead of going back to the system at once, and small
    // enough that the unused ends of the last blocks are a small part of a large tree.
    static constexpr std::size_t kLargestBlockSize = std::size_t{4} << 20;

    // Records in the arena hold pointers and integers only.
    static constexpr std::size_t kAlign = alignof(void*);

private:
    struct alignas(kAlign) Block {
        Block* previous;
    };

    VELSpecXMLNodeArena() = default;
    ~VELSpecXMLNodeArena() = default;
    // The free part of the last block of one kind, and the size of its next block.
    struct Cursor {
        char* current = nullptr;
        char* end = nullptr;
        std::size_t nextBlockSize = 0;
    };

    void Destroy();
    // Starts a block for cursor with room for at least size bytes.
    void NewBlock(Cursor& cursor, std::size_t size);
    // A block of blockSize bytes in the list of blocks.
    void* NewRawBlock(std::size_t blockSize);
    // Moves the open text to a new block with room for at least size bytes.
    void MoveOpenText(std::size_t size);

    // size bytes of the text blocks.
    char* TakeText(std::size_t size) {
        if (static_cast<std::size_t>(texts_.end - texts_.current) < size) NewBlock(texts_, size);
        char* text = texts_.current;
        texts_.current += size;
        return text;
    }

    Block* last_ = nullptr;  // the blocks of both kinds, newest first
    // On a stack: the stack, the point to give back to, and the cursor of the last block.
    VELSpecXMLStackStorage* stack_ = nullptr;
    VELSpecXMLStackStorage::Mark mark_;
    Cursor* lastCursor_ = nullptr;
    Cursor records_;
    Cursor texts_;
    // What KeepPoint noted.
    struct Point {
        Cursor records;
        Cursor texts;
        Block* last = nullptr;
        Cursor* lastCursor = nullptr;
        VELSpecXMLStackStorage::Mark top;
        std::size_t liveNodes = 0;
        std::size_t recordBlockBytes = 0;
        std::size_t textBlockBytes = 0;
    };
    Point point_;
    // Bytes of the joined text, valid between BeginJoinedText and EndJoinedText.
    std::size_t openLength_ = 0;
    std::size_t liveNodes_ = 0;
    const void* top_ = nullptr;
    bool touched_ = false;
    const char* copy_ = nullptr;
    std::size_t copyBytes_ = 0;
    std::size_t recordBlockBytes_ = 0;
    std::size_t textBlockBytes_ = 0;
    std::size_t* lineFeeds_ = nullptr;  // malloc'd, lineFeedRoom_ entries
    std::size_t lineFeedCount_ = 0;
    std::size_t lineFeedRoom_ = 0;
};

// The document buffer of export: the narrow text of a document, grown in place and handed to
// the caller without another copy.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

/// The narrow text of a document as export builds it: one buffer grown in place, allocated
/// with new[] so that the finished document is handed to the caller without another copy.
class DocumentText {
public:
    DocumentText() = default;
    DocumentText(const DocumentText&) = delete;
    DocumentText& operator=(const DocumentText&) = delete;
    ~DocumentText() { delete[] data_; }

    DocumentText& operator+=(std::string_view bytes) {
        if (bytes.empty()) return *this;
        if (bytes.size() > capacity_ - size_) Grow(bytes.size());
        std::memcpy(data_ + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
        return *this;
    }
    DocumentText& operator+=(char byte) { return *this += std::string_view(&byte, 1); }
    /// Makes the text length bytes longer and returns where those bytes go; the caller fills
    /// all of them.
    char* AppendRoom(std::size_t length) {
        if (length > capacity_ - size_) Grow(length);
        char* room = data_ + size_;
        size_ += length;
        return room;
    }
    /// Makes room for capacity bytes in all.
    void Reserve(std::size_t capacity);
    /// The size the whole text is expected to reach: growth goes straight there when it is
    /// near enough (or at once, for a firm guess), instead of doubling (which can hold twice
    /// the text at its last copy).
    void ExpectSize(std::size_t bytes, bool firm = false) noexcept {
        expected_ = bytes;
        firmExpectation_ = firm;
    }
    std::string_view view() const noexcept { return {data_, size_}; }
    std::size_t size() const noexcept { return size_; }
    /// Hands the text out NUL-terminated in a new[] buffer (the caller frees it with delete[])
    /// and leaves this text empty.
    char* Release();

private:
    void Grow(std::size_t extra);

    char* data_ = nullptr;  ///< new[]; holds size_ bytes of text in capacity_ bytes
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t expected_ = 0;
    bool firmExpectation_ = false;
    bool grownToExpected_ = false;  ///< the room was last taken for the expected size
};

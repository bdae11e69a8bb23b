// The document buffer of export: how it grows towards the size a document is expected to reach
// and how the finished text is handed out.
#include "VELXMLServicesDocumentText.h"

#include <algorithm>
#include <cstring>
#include <new>

void DocumentText::Reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    char* grown = new char[capacity];
    if (size_) std::memcpy(grown, data_, size_);
    delete[] data_;
    data_ = grown;
    capacity_ = capacity;
}

// Doubling keeps the copies of a growing document linear in its size. An expected size
// within sixteen times the present room, or a firm one, is taken at once; a wilder guess is
// not trusted. Growth to an expected size is by an eighth at least, so that guesses a little
// short keep the copies linear too. A guess is never what makes a document fail: when its
// room cannot be had, the guess is dropped and the text doubles as it would without one.
void DocumentText::Grow(std::size_t extra) {
    std::size_t needed = size_ + extra;
    std::size_t capacity = capacity_ < 256 ? 256 : capacity_;
    if (expected_ >= needed && (firmExpectation_ || expected_ / 16 <= capacity)) {
        try {
            Reserve(std::max(expected_, capacity + capacity / 8));
            grownToExpected_ = true;
            return;
        } catch (const std::bad_alloc&) {
            expected_ = 0;
            firmExpectation_ = false;
        }
    }
    while (capacity < needed) capacity *= 2;
    Reserve(capacity);
    grownToExpected_ = false;
}

char* DocumentText::Release() {
    // Room taken for an expected size that proved too large is given back (most of it was
    // never touched, but the caller would hold it as long as the text).
    if (grownToExpected_ && capacity_ - size_ > size_ / 4 + 4096) {
        char* exact = new char[size_ + 1];
        std::memcpy(exact, data_, size_);
        delete[] data_;
        data_ = exact;
        capacity_ = size_ + 1;
    }
    if (size_ + 1 > capacity_) Grow(1);
    data_[size_] = '\0';
    char* text = data_;
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    grownToExpected_ = false;
    return text;
}

// The 0-based sequences of the container services.
#include "VELLists.h"

#include <algorithm>
#include <cstring>

// Manages the storage behind an octet sequence, which either owns its buffer or borrows it, and
// drains a sequence of component pointers. Copying and growing allocate the new block before
// calling Free, so a failed allocation leaves the sequence as it was. Free deletes only an owned
// buffer, then resets the fields for the caller to fill.
_SEQUENCE_octet::_SEQUENCE_octet(unsigned long maximum, unsigned long length, unsigned char* buffer,
                                 bool release)
    : buffer_(buffer), maximum_(maximum), length_(length), release_(release) {
    // A length beyond the buffer's size would let operator[] run off its end.
    if (length_ > maximum_) length_ = maximum_;
    if (!buffer_) {
        maximum_ = 0;
        length_ = 0;
        release_ = false;
    }
}

// The member initializers have already run, so the assignment's Free meets a null buffer.
_SEQUENCE_octet::_SEQUENCE_octet(const _SEQUENCE_octet& other) {
    *this = other;
}

_SEQUENCE_octet& _SEQUENCE_octet::operator=(const _SEQUENCE_octet& other) {
    if (this == &other) return *this;
    unsigned char* copy = nullptr;
    // Spare capacity is not copied: maximum 8 with length 3 gives a copy with maximum 3.
    if (other.length_ > 0) {
        copy = new unsigned char[other.length_];
        std::memcpy(copy, other.buffer_, other.length_);
    }
    Free();
    buffer_ = copy;
    maximum_ = other.length_;
    length_ = other.length_;
    release_ = copy != nullptr;
    return *this;
}

_SEQUENCE_octet::_SEQUENCE_octet(_SEQUENCE_octet&& other) noexcept
    : buffer_(std::exchange(other.buffer_, nullptr)),
      maximum_(std::exchange(other.maximum_, 0)),
      length_(std::exchange(other.length_, 0)),
      release_(std::exchange(other.release_, false)) {}

_SEQUENCE_octet& _SEQUENCE_octet::operator=(_SEQUENCE_octet&& other) noexcept {
    // On self-move, Free would delete the very buffer about to be taken.
    if (this != &other) {
        Free();
        buffer_ = std::exchange(other.buffer_, nullptr);
        maximum_ = std::exchange(other.maximum_, 0);
        length_ = std::exchange(other.length_, 0);
        release_ = std::exchange(other.release_, false);
    }
    return *this;
}

_SEQUENCE_octet::~_SEQUENCE_octet() {
    Free();
}

void _SEQUENCE_octet::length(unsigned long n) {
    // A lent buffer can be shortened in place but not extended: at maximum 8 and length 3,
    // length(2) keeps it while length(5) copies.
    if (n <= maximum_ && (release_ || n <= length_)) {
        // Shrinking never needs a copy; growing inside an owned buffer zeroes the new octets.
        if (n > length_) std::memset(buffer_ + length_, 0, n - length_);
        length_ = n;
        return;
    }
    // Growth is exact, so adding one octet at a time to a full buffer reallocates each time.
    const unsigned long capacity = std::max(n, maximum_);
    auto* grown = new unsigned char[capacity]();
    if (length_ > 0) std::memcpy(grown, buffer_, std::min(length_, n));
    Free();
    buffer_ = grown;
    maximum_ = capacity;
    length_ = n;
    release_ = true;
}

void _SEQUENCE_octet::Free() noexcept {
    if (release_) delete[] buffer_;
    buffer_ = nullptr;
    maximum_ = 0;
    length_ = 0;
    release_ = false;
}

void _SEQUENCE_VELBaseUnknown_ptr::ReleaseAll() {
    // Detached first, so a Release that reaches back here finds the sequence empty.
    std::vector<VELBaseUnknown*> items;
    items.swap(items_);
    for (VELBaseUnknown* p : items) {
        if (p) p->Release();
    }
}

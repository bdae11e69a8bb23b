// Random version-4 UUIDs from the operating system's entropy, and their canonical text.
#include "VELUuid.h"

#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "VELSystem.h"
#include "VELUuidSource.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The two lower-case digits of every byte, so that a text is written a byte at a time.
struct HexPairs {
    char pairs[256][2];
    constexpr HexPairs() : pairs() {
        for (int byte = 0; byte < 256; ++byte) {
            pairs[byte][0] = kHexDigits[byte >> 4];
            pairs[byte][1] = kHexDigits[byte & 0x0F];
        }
    }
};
constexpr HexPairs kHexPairs;

// Fills bytes from the kernel's entropy pool; getrandom blocks only until the pool is first
// initialised, and short reads are retried.
void FillFromEntropy(unsigned char* bytes, std::size_t count) {
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::getrandom(bytes + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            VELFatalError("NoEntropy:getrandom", std::strerror(errno), nullptr, nullptr, "VELUuid",
                          __LINE__);
        }
        filled += static_cast<std::size_t>(got);
    }
}

// One getrandom call per UUID made building a large model cost a system call per feature, so
// UUIDs are drawn from blocks of entropy. A forked child must not hand out the bytes its parent
// still holds: fork bumps a generation that makes every block stale. The handler is registered
// when the library is loaded, so that drawing a UUID asks nothing about it.
std::atomic<unsigned> forkGeneration{0};

[[maybe_unused]] const int forkHandlerRegistered = pthread_atfork(
    nullptr, nullptr, [] { forkGeneration.fetch_add(1, std::memory_order_relaxed); });

// The source of the UUIDs made outside a container: one per thread, zero-initialised (empty)
// without a constructor, so that reaching it takes no guard.
thread_local VELUuidSource threadUuidSource;

int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDashPosition(std::size_t i) noexcept {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

}  // namespace

void VELUuidSource::Fill(unsigned char* bytes) {
    constexpr std::size_t kCount = 16;
    const unsigned generation = forkGeneration.load(std::memory_order_relaxed);
    if (generation != generation_ || left_ < kCount) {
        FillFromEntropy(block_, sizeof block_);
        left_ = sizeof block_;
        generation_ = generation;
    }
    unsigned char* taken = block_ + (sizeof block_ - left_);
    std::memcpy(bytes, taken, kCount);
    // Bytes handed out are wiped so that no later reader of this memory sees them.
    std::memset(taken, 0, kCount);
    left_ -= kCount;
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

void VELUuidSource::Wipe() noexcept {
    ::explicit_bzero(block_, sizeof block_);
    left_ = 0;
}

VELUuid VELUuidSource::Next() {
    VELUuid uuid(VELUuid::NilTag{});
    Fill(uuid.bytes_);
    return uuid;
}

VELUuid::VELUuid() {
    threadUuidSource.Fill(bytes_);
}

VELUuid::VELUuid(NilTag) noexcept : bytes_{} {}

VELUuid VELUuid::Nil() noexcept {
    return VELUuid(NilTag{});
}

VELUuid::VELUuid(const char* text) : bytes_{} {
    if (!text || std::strlen(text) != kTextLength) return;
    unsigned char parsed[16] = {};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < kTextLength; ++i) {
        if (IsDashPosition(i)) {
            if (text[i] != '-') return;
            continue;
        }
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return;
        parsed[byte++] = static_cast<unsigned char>(high * 16 + low);
        ++i;
    }
    std::memcpy(bytes_, parsed, sizeof bytes_);
}

void VELUuid::WriteText(char* out) const noexcept {
    for (std::size_t byte = 0; byte < sizeof bytes_; ++byte) {
        if (byte == 4 || byte == 6 || byte == 8 || byte == 10) *out++ = '-';
        std::memcpy(out, kHexPairs.pairs[bytes_[byte]], 2);
        out += 2;
    }
}

void VELUuid::UUID_to_chaine(char* buffer) const {
    if (!buffer) return;
    WriteText(buffer);
    buffer[kTextLength] = '\0';
}

std::string VELUuid::ToString() const {
    char buffer[kTextLength + 1];
    UUID_to_chaine(buffer);
    return std::string(buffer, kTextLength);
}

bool VELUuid::IsNil() const noexcept {
    for (unsigned char b : bytes_) {
        if (b != 0) return false;
    }
    return true;
}

bool VELUuid::operator==(const VELUuid& other) const noexcept {
    return std::memcmp(bytes_, other.bytes_, sizeof bytes_) == 0;
}

// Container services: the text of UUIDs and the Base64 converter (RFC 4648, "=" padding).
#include "VELContainerServices.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "VELBaseUnknown.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The bit that a character outside the alphabet ("=" included) sets in a decoded group.
constexpr std::uint32_t kNotBase64 = 1u << 24;

// The Base64 digits of each of the four places of a quantum, already shifted to where their six
// bits go in the group of 24; kNotBase64 for every other byte.
struct Base64Groups {
    std::uint32_t part[4][256];
    constexpr Base64Groups() : part() {
        for (auto& place : part) {
            for (std::uint32_t& v : place) v = kNotBase64;
        }
        for (std::uint32_t digit = 0; digit < 64; ++digit) {
            const auto byte = static_cast<unsigned char>(kAlphabet[digit]);
            for (int place = 0; place < 4; ++place) part[place][byte] = digit << (18 - 6 * place);
        }
    }
};
constexpr Base64Groups kBase64Groups;

// The number of whole quanta of the size characters at in before the first one that holds a
// character outside the alphabet: what a decoder that stops there has written.
std::size_t Base64QuantaBefore(const unsigned char* in, std::size_t size) noexcept {
    std::size_t q = 0;
    while (q < size && ((kBase64Groups.part[0][in[q]] | kBase64Groups.part[1][in[q + 1]] |
                         kBase64Groups.part[2][in[q + 2]] | kBase64Groups.part[3][in[q + 3]]) &
                        kNotBase64) == 0) {
        q += 4;
    }
    return q / 4;
}

}  // namespace

VELUnicodeString BuildNameFromUuid(const VELUuid& uuid) {
    char text[60];
    uuid.UUID_to_chaine(text);
    return VELUnicodeString(text);
}

VELUnicodeString BuildNameFromUuid(const VELUuid* uuid) {
    return uuid ? BuildNameFromUuid(*uuid) : VELUnicodeString();
}

// Whole groups of three bytes first, without a test per byte, then the last one or two.
void VELEncodeBase64(const unsigned char* bytes, std::size_t count, char* out) noexcept {
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const std::uint32_t group =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        *out++ = kAlphabet[(group >> 18) & 0x3F];
        *out++ = kAlphabet[(group >> 12) & 0x3F];
        *out++ = kAlphabet[(group >> 6) & 0x3F];
        *out++ = kAlphabet[group & 0x3F];
    }
    const std::size_t left = count - i;
    if (left == 0) return;
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16) | (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0u);
    *out++ = kAlphabet[(group >> 18) & 0x3F];
    *out++ = kAlphabet[(group >> 12) & 0x3F];
    *out++ = left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    *out = '=';
}

long SequenceToBase64String(const _SEQUENCE_octet& bytes, char*& text, unsigned int& length) {
    text = nullptr;
    length = 0;
    const std::size_t count = bytes.length();
    const std::size_t groups = count / 3 + (count % 3 != 0 ? 1 : 0);
    if (groups > (std::numeric_limits<unsigned int>::max() - 1) / 4) return E_FAIL;
    const std::size_t size = groups * 4;
    char* out = new char[size + 1];
    VELEncodeBase64(bytes.get_buffer(), count, out);
    out[size] = '\0';
    text = out;
    length = static_cast<unsigned int>(size);
    return S_OK;
}

// Padding is allowed only in the last quantum, and the bits that padding drops must be zero,
// so that every byte sequence has exactly one text. The quanta before the last take one table
// read per character and no test per character: a character outside the alphabet sets a bit
// above the 24 of a group, and the bits of every group are gathered and tested once at the end.
bool VELDecodeBase64(const char* text, std::size_t size, unsigned char* out,
                     std::size_t& produced) noexcept {
    produced = 0;
    if (size % 4 != 0) return false;
    if (size == 0) return true;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    const std::size_t last = size - 4;
    std::uint32_t seen = 0;
    unsigned char* to = out;
    for (std::size_t q = 0; q < last; q += 4) {
        const std::uint32_t group =
            kBase64Groups.part[0][in[q]] | kBase64Groups.part[1][in[q + 1]] |
            kBase64Groups.part[2][in[q + 2]] | kBase64Groups.part[3][in[q + 3]];
        seen |= group;
        to[0] = static_cast<unsigned char>(group >> 16);
        to[1] = static_cast<unsigned char>(group >> 8);
        to[2] = static_cast<unsigned char>(group);
        to += 3;
    }
    if (seen & kNotBase64) {
        produced = Base64QuantaBefore(in, last) * 3;
        return false;
    }
    produced = last / 4 * 3;
    // The last quantum: "=" may stand in its last one or two places.
    const unsigned char* quantum = in + last;
    const int padding = quantum[3] != '=' ? 0 : quantum[2] == '=' ? 2 : 1;
    std::uint32_t group = 0;
    for (int i = 0; i < 4 - padding; ++i) group |= kBase64Groups.part[i][quantum[i]];
    if (group & kNotBase64) return false;
    if (padding == 2 && (group & 0xFFFF) != 0) return false;
    if (padding == 1 && (group & 0xFF) != 0) return false;
    to[0] = static_cast<unsigned char>(group >> 16);
    if (padding < 2) to[1] = static_cast<unsigned char>(group >> 8);
    if (padding < 1) to[2] = static_cast<unsigned char>(group);
    produced += static_cast<std::size_t>(3 - padding);
    return true;
}

long Base64StringToSequence(const char* text, int length, _SEQUENCE_octet& bytes) {
    bytes = _SEQUENCE_octet();
    if (!text) return E_INVALIDARG;
    const std::size_t size = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    if (size % 4 != 0) return E_FAIL;
    if (size == 0) return S_OK;
    const unsigned long maximum = static_cast<unsigned long>(size / 4 * 3);
    auto* buffer = new unsigned char[maximum];
    std::size_t produced = 0;
    if (!VELDecodeBase64(text, size, buffer, produced)) {
        delete[] buffer;
        return E_FAIL;
    }
    bytes = _SEQUENCE_octet(maximum, static_cast<unsigned long>(produced), buffer, true);
    return S_OK;
}

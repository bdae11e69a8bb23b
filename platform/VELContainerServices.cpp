// Container services: the text of UUIDs and the Base64 converter (RFC 4648, "=" padding).
#include "VELContainerServices.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "VELBaseUnknown.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Values of the Base64 digits; 0xFF for every other byte, "=" included.
struct Base64Digits {
    unsigned char value[256];
    constexpr Base64Digits() : value() {
        for (unsigned char& v : value) v = 0xFF;
        for (unsigned char i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
};
constexpr Base64Digits kBase64Digits;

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
// so that every byte sequence has exactly one text.
bool VELDecodeBase64(const char* text, std::size_t size, unsigned char* out,
                     std::size_t& produced) noexcept {
    produced = 0;
    if (size % 4 != 0) return false;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t q = 0; q < size; q += 4) {
        const unsigned char* quantum = in + q;
        int padding = 0;
        if (q + 4 == size && quantum[3] == '=') padding = quantum[2] == '=' ? 2 : 1;
        std::uint32_t group = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint32_t digit = 0;
            if (i < 4 - padding) {
                digit = kBase64Digits.value[quantum[i]];
                if (digit == 0xFF) return false;
            }
            group = (group << 6) | digit;
        }
        if (padding == 2 && (group & 0xFFFF) != 0) return false;
        if (padding == 1 && (group & 0xFF) != 0) return false;
        out[produced] = static_cast<unsigned char>(group >> 16);
        out[produced + 1] = static_cast<unsigned char>(group >> 8);
        out[produced + 2] = static_cast<unsigned char>(group);
        produced += static_cast<std::size_t>(3 - padding);
    }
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

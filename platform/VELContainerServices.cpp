// Container services: the text of UUIDs and the Base64 converter (RFC 4648, "=" padding).
#include "VELContainerServices.h"

#include <cstring>
#include <limits>

#include "VELBaseUnknown.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of a Base64 digit, or -1 for any other character ("=" included).
int DigitValue(unsigned char c) noexcept {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decodes one quantum of four characters into out; returns the number of octets (1 to 3), or
// 0 when the quantum is not Base64. Padding is allowed only in the last quantum, and the bits
// that padding drops must be zero, so that every byte sequence has exactly one text.
int DecodeQuantum(const unsigned char* in, bool last, unsigned char* out) noexcept {
    int padding = 0;
    if (last && in[3] == '=') padding = in[2] == '=' ? 2 : 1;
    int values[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 - padding; ++i) {
        values[i] = DigitValue(in[i]);
        if (values[i] < 0) return 0;
    }
    const unsigned long group = (static_cast<unsigned long>(values[0]) << 18) |
                                (static_cast<unsigned long>(values[1]) << 12) |
                                (static_cast<unsigned long>(values[2]) << 6) |
                                static_cast<unsigned long>(values[3]);
    if (padding == 2 && (group & 0xFFFF) != 0) return 0;
    if (padding == 1 && (group & 0xFF) != 0) return 0;
    out[0] = static_cast<unsigned char>(group >> 16);
    out[1] = static_cast<unsigned char>(group >> 8);
    out[2] = static_cast<unsigned char>(group);
    return 3 - padding;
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

long SequenceToBase64String(const _SEQUENCE_octet& bytes, char*& text, unsigned int& length) {
    text = nullptr;
    length = 0;
    const unsigned long count = bytes.length();
    const unsigned long groups = count / 3 + (count % 3 != 0 ? 1 : 0);
    if (groups > (std::numeric_limits<unsigned int>::max() - 1) / 4) return E_FAIL;
    const unsigned long size = groups * 4;
    char* out = new char[size + 1];
    const unsigned char* in = bytes.get_buffer();
    unsigned long o = 0;
    for (unsigned long i = 0; i < count; i += 3) {
        const unsigned long left = count - i;
        const unsigned long group = (static_cast<unsigned long>(in[i]) << 16) |
                                    (left > 1 ? static_cast<unsigned long>(in[i + 1]) << 8 : 0) |
                                    (left > 2 ? static_cast<unsigned long>(in[i + 2]) : 0);
        out[o++] = kAlphabet[(group >> 18) & 0x3F];
        out[o++] = kAlphabet[(group >> 12) & 0x3F];
        out[o++] = left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out[o++] = left > 2 ? kAlphabet[group & 0x3F] : '=';
    }
    out[o] = '\0';
    text = out;
    length = static_cast<unsigned int>(size);
    return S_OK;
}

long Base64StringToSequence(const char* text, int length, _SEQUENCE_octet& bytes) {
    bytes = _SEQUENCE_octet();
    if (!text) return E_INVALIDARG;
    const std::size_t size = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    if (size % 4 != 0) return E_FAIL;
    if (size == 0) return S_OK;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    const unsigned long maximum = static_cast<unsigned long>(size / 4 * 3);
    auto* buffer = new unsigned char[maximum];
    unsigned long produced = 0;
    for (std::size_t q = 0; q < size; q += 4) {
        const int n = DecodeQuantum(in + q, q + 4 == size, buffer + produced);
        if (n == 0) {
            delete[] buffer;
            return E_FAIL;
        }
        produced += static_cast<unsigned long>(n);
    }
    bytes = _SEQUENCE_octet(maximum, produced, buffer, true);
    return S_OK;
}

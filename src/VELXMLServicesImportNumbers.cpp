// Number and text readers of import. They follow the C library's conversions in the "C" locale
// but never consult the locale, so no import has to switch it process-wide.
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "VELXMLImport.h"

namespace {

// isspace of the "C" locale.
bool IsCSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Reads [white space][sign]digits; false when no digit follows.
bool ParseSaturatedInt(const char* text, int& value) noexcept {
    if (!text) return false;
    bool negative = false;
    // Documents' numbers start with their first digit; white space and signs are rare.
    if (!IsDigit(*text)) {
        while (IsCSpace(*text)) ++text;
        if (*text == '+' || *text == '-') negative = *text++ == '-';
        if (!IsDigit(*text)) return false;
    }
    while (*text == '0') ++text;
    // Eighteen significant digits fit 64 bits; more make a magnitude far beyond INT_MAX + 1,
    // which is all that counts then.
    constexpr long long limit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    const char* digits = text;
    for (; IsDigit(*text) && text - digits < 18; ++text) magnitude = magnitude * 10 + (*text - '0');
    if (IsDigit(*text)) magnitude = limit;
    if (negative) {
        value = magnitude >= limit ? INT_MIN : static_cast<int>(-magnitude);
    } else {
        value = magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
    }
    return true;
}

// For a decimal text that from_chars found out of range: true when its magnitude is large
// (overflow), false when it is tiny (underflow). first points at the mantissa.
bool IsDecimalOverflow(const char* first, const char* last) noexcept {
    long long leading = 0;  // decimal exponent of the first non-zero digit, plus one
    bool seenNonZero = false;
    bool afterPoint = false;
    const char* p = first;
    for (; p < last && (IsDigit(*p) || *p == '.'); ++p) {
        if (*p == '.') {
            afterPoint = true;
        } else if (!seenNonZero && *p == '0') {
            if (afterPoint) --leading;
        } else {
            if (!seenNonZero) seenNonZero = true;
            if (!afterPoint && leading < LLONG_MAX / 2) ++leading;
        }
    }
    long long exponent = 0;
    if (p < last && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p < last && (*p == '+' || *p == '-')) negative = *p++ == '-';
        for (; p < last && IsDigit(*p); ++p) {
            if (exponent < LLONG_MAX / 20) exponent = exponent * 10 + (*p - '0');
        }
        if (negative) exponent = -exponent;
    }
    return leading + exponent > 0;
}

// For a hexadecimal text out of range: overflow unless its binary exponent is negative.
bool IsHexOverflow(const char* first, const char* last) noexcept {
    const char* p = first;
    while (p < last && *p != 'p' && *p != 'P') ++p;
    return !(p + 1 < last && p[1] == '-');
}

// Exact powers of ten: every one up to 10^22 is a double without rounding.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

bool VELXMLReadScientific14(const char* text, double& value) noexcept {
    if (!text) return false;
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    if (!IsDigit(p[0]) || p[1] != '.') return false;
    // Fifteen digits make at most 999999999999999, below 2^53: exact in a double.
    long long mantissa = p[0] - '0';
    p += 2;
    for (int i = 0; i < 14; ++i, ++p) {
        if (!IsDigit(*p)) return false;
        mantissa = mantissa * 10 + (*p - '0');
    }
    if (*p++ != 'e' || (*p != '+' && *p != '-')) return false;
    const bool negativeExponent = *p++ == '-';
    if (!IsDigit(p[0]) || !IsDigit(p[1])) return false;
    int exponent = (p[0] - '0') * 10 + (p[1] - '0');
    p += 2;
    if (IsDigit(*p)) exponent = exponent * 10 + (*p++ - '0');
    if (*p != '\0') return false;
    // The value is mantissa * 10^(exponent - 14); with both factors exact, one multiplication
    // or division rounds to nearest, as strtod does.
    const int scale = (negativeExponent ? -exponent : exponent) - 14;
    if (scale > 22 || scale < -22) return false;
    const double magnitude = scale >= 0 ? static_cast<double>(mantissa) * kExactPowersOfTen[scale]
                                        : static_cast<double>(mantissa) / kExactPowersOfTen[-scale];
    value = negative ? -magnitude : magnitude;
    return true;
}

int VELXMLReadDecimalInt(const char* text) noexcept {
    int value = 0;
    ParseSaturatedInt(text, value);
    return value;
}

bool VELXMLScanDecimalInt(const char* text, int& value) noexcept {
    return ParseSaturatedInt(text, value);
}

bool VELXMLScanDouble(const char* text, double& value) noexcept {
    if (VELXMLReadScientific14(text, value)) return true;
    if (!text) return false;
    while (IsCSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    const char* last = text + std::strlen(text);
    double magnitude = 0.0;
    bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::from_chars_result read{};
    if (hex) {
        read = std::from_chars(text + 2, last, magnitude, std::chars_format::hex);
        // "0x" without hexadecimal digits is the number 0 followed by an 'x'.
        if (read.ec == std::errc::invalid_argument) {
            magnitude = 0.0;
            read.ec = std::errc();
        } else if (read.ec == std::errc::result_out_of_range) {
            magnitude =
                IsHexOverflow(text + 2, last) ? std::numeric_limits<double>::infinity() : 0.0;
        }
    } else {
        // from_chars takes no sign of its own here; "-inf" and "-nan" got theirs above.
        if (*text == '-' || *text == '+') return false;
        read = std::from_chars(text, last, magnitude, std::chars_format::general);
        if (read.ec == std::errc::invalid_argument) return false;
        if (read.ec == std::errc::result_out_of_range) {
            magnitude =
                IsDecimalOverflow(text, last) ? std::numeric_limits<double>::infinity() : 0.0;
        }
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

double VELXMLReadDouble(const char* text) noexcept {
    double value = 0.0;
    VELXMLScanDouble(text, value);
    return value;
}

namespace {

// Values of the Base64 digits (RFC 4648); 0xFF for every other byte, "=" included.
struct Base64Digits {
    unsigned char value[256];
    constexpr Base64Digits() : value() {
        for (unsigned char& v : value) v = 0xFF;
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (unsigned char i = 0; i < 64; ++i) value[static_cast<unsigned char>(alphabet[i])] = i;
    }
};
constexpr Base64Digits kBase64Digits;

// Decodes as the container services' Base64 converter does: a length that is a multiple of
// four, padding only at the end, and zero bits under the padding; out gets the bytes. False
// for any other text.
bool DecodeBase64(const char* text, std::size_t size, char* out, std::size_t& produced) {
    if (size % 4 != 0) return false;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    produced = 0;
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
        out[produced] = static_cast<char>(group >> 16);
        out[produced + 1] = static_cast<char>(group >> 8);
        out[produced + 2] = static_cast<char>(group);
        produced += static_cast<std::size_t>(3 - padding);
    }
    return true;
}

}  // namespace

bool VELXMLDecodeBase64Text(const char* base64, VELUnicodeString& text) {
    if (!base64) return false;
    const std::size_t size = std::strlen(base64);
    // Short texts, as nearly all are, decode on the stack; the bytes are copied once.
    constexpr std::size_t kOnStack = 192;
    char stack[kOnStack / 4 * 3];
    std::string heap;
    char* out = stack;
    if (size > kOnStack) {
        heap.resize(size / 4 * 3 + 3);
        out = heap.data();
    }
    std::size_t produced = 0;
    if (!DecodeBase64(base64, size, out, produced)) return false;
    text = VELUnicodeString(std::string_view(out, produced));
    return true;
}

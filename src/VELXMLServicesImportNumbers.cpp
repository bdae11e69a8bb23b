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

#include "VELContainerServices.h"
#include "VELXMLServicesImportInternal.h"

namespace {

// isspace of the "C" locale.
bool IsCSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// The numbers that documents hold nearly always: "0", or one to nine digits without a leading
// zero and with no digit after them (so the value fits an int). True and value set for such a
// text, else false with value untouched.
inline bool ReadShortDecimal(const char* text, int& value) noexcept {
    const auto digit = [text](int i) {
        return static_cast<unsigned>(static_cast<unsigned char>(text[i])) - '0';
    };
    unsigned magnitude = digit(0);
    if (magnitude > 9) return false;
    if (magnitude == 0) {
        if (digit(1) <= 9) return false;
        value = 0;
        return true;
    }
    for (int i = 1; i < 10; ++i) {
        const unsigned d = digit(i);
        if (d > 9) {
            value = static_cast<int>(magnitude);
            return true;
        }
        if (i == 9) return false;
        magnitude = magnitude * 10 + d;
    }
    return false;
}

// Reads [white space][sign]digits; false when no digit follows.
bool ParseSaturatedInt(const char* text, int& value) noexcept {
    if (!text) return false;
    if (ReadShortDecimal(text, value)) return true;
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

namespace {

// The number of eight digit characters at text (all eight within the text), or false when any
// of them is no digit.
bool ReadEightDigits(const char* text, std::uint64_t& number) noexcept {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // All eight at once: the first character is the lowest byte of the word.
    std::uint64_t word = 0;
    std::memcpy(&word, text, 8);
    // Each byte has the high half 3 and stays at most '9' when 6 is added.
    constexpr std::uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0ULL;
    if (((word & kHighHalves) | (((word + 0x0606060606060606ULL) & kHighHalves) >> 4)) !=
        0x3333333333333333ULL) {
        return false;
    }
    word -= 0x3030303030303030ULL;
    // Pairs of digits, then groups of four, then the eight.
    word = word * 10 + (word >> 8);
    number = (((word & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
              (((word >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
             32;
    return true;
#else
    std::uint64_t result = 0;
    for (int i = 0; i < 8; ++i) {
        if (!IsDigit(text[i])) return false;
        result = result * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    number = result;
    return true;
#endif
}

}  // namespace

bool VELXMLReadScientific14(const char* text, double& value) noexcept {
    if (!text) return false;
    // [-]d.<14 digits>e(+|-)<2 or 3 digits>: the length is known before any byte is read
    // beyond the text's first ones, so the digits can be read eight at a time.
    const bool negative = *text == '-';
    const char* p = negative ? text + 1 : text;
    const std::size_t length = std::strlen(p);
    if (length != 20 && length != 21) return false;
    if (!IsDigit(p[0]) || p[1] != '.' || p[16] != 'e' || (p[17] != '+' && p[17] != '-')) {
        return false;
    }
    // The fourteen digits after the point are p[2..15]: the first eight, and the last eight
    // of which the last six are new.
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (!ReadEightDigits(p + 2, first) || !ReadEightDigits(p + 8, last)) return false;
    // Fifteen digits make at most 999999999999999, below 2^53: exact in a double.
    const std::uint64_t mantissa = static_cast<std::uint64_t>(p[0] - '0') * 100000000000000ULL +
                                   first * 1000000ULL + last % 1000000ULL;
    const bool negativeExponent = p[17] == '-';
    if (!IsDigit(p[18]) || !IsDigit(p[19])) return false;
    int exponent = (p[18] - '0') * 10 + (p[19] - '0');
    if (length == 21) {
        if (!IsDigit(p[20])) return false;
        exponent = exponent * 10 + (p[20] - '0');
    }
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

bool VELXMLDecodeBase64Text(const char* base64, VELUnicodeString& text) {
    if (!base64) return false;
    const std::size_t size = std::strlen(base64);
    // Short texts, as nearly all are, decode on the stack; the bytes are copied once.
    constexpr std::size_t kOnStack = 192;
    unsigned char stack[kOnStack / 4 * 3];
    std::string heap;
    unsigned char* out = stack;
    if (size > kOnStack) {
        heap.resize(size / 4 * 3 + 3);
        out = reinterpret_cast<unsigned char*>(heap.data());
    }
    std::size_t produced = 0;
    if (!VELDecodeBase64(base64, size, out, produced)) return false;
    text = VELUnicodeString(std::string_view(reinterpret_cast<const char*>(out), produced));
    return true;
}

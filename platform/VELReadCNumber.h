// Internal to the platform: the C-locale number readers over a range of bytes, which the
// exported readers and the string's ConvertToNum share (a NUL in the string's text ends the
// number, as any other character that cannot continue it does).
#pragma once

#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

namespace velplatform::detail {

// isspace of the "C" locale.
inline bool IsCSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// For a decimal number [first, last) that from_chars found out of range: true when its
// magnitude is large (overflow), false when it is tiny (underflow).
inline bool IsDecimalOverflow(const char* first, const char* last) noexcept {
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

// For a hexadecimal number [first, last) out of range: overflow unless its binary exponent is
// negative.
inline bool IsHexOverflow(const char* first, const char* last) noexcept {
    const char* p = first;
    while (p < last && *p != 'p' && *p != 'P') ++p;
    return !(p + 1 < last && p[1] == '-');
}

// The end of a NUL-terminated text, where no end has to be compared: the NUL ends a number as
// any other character that cannot continue it does.
struct NulTerminated {};
inline bool operator!=(const char*, NulTerminated) noexcept {
    return true;
}

// VELReadCInt of the bytes from text to end (a pointer, or NulTerminated).
template <class End>
bool ReadCInt(const char* text, End end, int& value) noexcept {
    while (text != end && IsCSpace(*text)) ++text;
    bool negative = false;
    if (text != end && (*text == '+' || *text == '-')) negative = *text++ == '-';
    if (!(text != end) || !IsDigit(*text)) return false;
    while (text != end && *text == '0') ++text;
    // Eighteen significant digits fit 64 bits; more make a magnitude far beyond INT_MAX + 1,
    // which is all that counts then.
    constexpr long long limit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    const char* digits = text;
    for (; text != end && IsDigit(*text) && text - digits < 18; ++text) {
        magnitude = magnitude * 10 + (*text - '0');
    }
    if (text != end && IsDigit(*text)) magnitude = limit;
    if (negative) {
        value = magnitude >= limit ? INT_MIN : static_cast<int>(-magnitude);
    } else {
        value = magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
    }
    return true;
}

// VELReadCDouble of the bytes [text, end).
inline bool ReadCDouble(const char* text, const char* end, double& value) noexcept {
    while (text != end && IsCSpace(*text)) ++text;
    bool negative = false;
    if (text != end && (*text == '+' || *text == '-')) negative = *text++ == '-';
    // from_chars takes no sign of its own here, so "--1" and "+-1" stay unreadable; "-inf"
    // and "-nan" got theirs above.
    if (text == end || *text == '-' || *text == '+') return false;
    double magnitude = 0.0;
    std::from_chars_result read{};
    if (end - text >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        read = std::from_chars(text + 2, end, magnitude, std::chars_format::hex);
        // "0x" without hexadecimal digits is the number 0 followed by an 'x'.
        if (read.ec == std::errc::invalid_argument) {
            magnitude = 0.0;
            read.ec = std::errc();
        } else if (read.ec == std::errc::result_out_of_range) {
            magnitude = IsHexOverflow(text + 2, read.ptr) ? HUGE_VAL : 0.0;
        }
    } else {
        read = std::from_chars(text, end, magnitude, std::chars_format::general);
        if (read.ec == std::errc::invalid_argument) return false;
        if (read.ec == std::errc::result_out_of_range) {
            magnitude = IsDecimalOverflow(text, read.ptr) ? HUGE_VAL : 0.0;
        }
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace velplatform::detail

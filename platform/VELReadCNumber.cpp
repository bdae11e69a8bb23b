// The C-locale number readers that the string and the document import share: what sscanf
// "%d", "%le" and strtod read in the "C" locale, found without the locale, so that no reading
// has to switch the process-wide numeric locale.
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "VELUnicodeString.h"

namespace {

// isspace of the "C" locale.
bool IsCSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// For a decimal number [first, last) that from_chars found out of range: true when its
// magnitude is large (overflow), false when it is tiny (underflow).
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

// For a hexadecimal number [first, last) out of range: overflow unless its binary exponent is
// negative.
bool IsHexOverflow(const char* first, const char* last) noexcept {
    const char* p = first;
    while (p < last && *p != 'p' && *p != 'P') ++p;
    return !(p + 1 < last && p[1] == '-');
}

}  // namespace

bool VELReadCInt(const char* text, int& value) noexcept {
    if (!text) return false;
    while (IsCSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    if (!IsDigit(*text)) return false;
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

bool VELReadCDouble(const char* text, double& value) noexcept {
    if (!text) return false;
    while (IsCSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // from_chars takes no sign of its own here, so "--1" and "+-1" stay unreadable; "-inf"
    // and "-nan" got theirs above.
    if (*text == '-' || *text == '+') return false;
    const char* last = text + std::strlen(text);
    double magnitude = 0.0;
    std::from_chars_result read{};
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        read = std::from_chars(text + 2, last, magnitude, std::chars_format::hex);
        // "0x" without hexadecimal digits is the number 0 followed by an 'x'.
        if (read.ec == std::errc::invalid_argument) {
            magnitude = 0.0;
            read.ec = std::errc();
        } else if (read.ec == std::errc::result_out_of_range) {
            magnitude = IsHexOverflow(text + 2, read.ptr) ? HUGE_VAL : 0.0;
        }
    } else {
        read = std::from_chars(text, last, magnitude, std::chars_format::general);
        if (read.ec == std::errc::invalid_argument) return false;
        if (read.ec == std::errc::result_out_of_range) {
            magnitude = IsDecimalOverflow(text, read.ptr) ? HUGE_VAL : 0.0;
        }
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

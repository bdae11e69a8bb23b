// Number and text readers of import. They follow the C library's conversions in the "C" locale
// but never consult the locale, so no import has to switch it process-wide.
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "VELContainerServices.h"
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
    while (IsCSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    if (!IsDigit(*text)) return false;
    // Accumulated as a magnitude that stops growing past INT_MAX + 1, so long texts cannot
    // overflow it.
    constexpr long long limit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    for (; IsDigit(*text); ++text) {
        if (magnitude < limit) magnitude = magnitude * 10 + (*text - '0');
    }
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

}  // namespace

int VELXMLReadDecimalInt(const char* text) noexcept {
    int value = 0;
    ParseSaturatedInt(text, value);
    return value;
}

bool VELXMLScanDecimalInt(const char* text, int& value) noexcept {
    return ParseSaturatedInt(text, value);
}

bool VELXMLScanDouble(const char* text, double& value) noexcept {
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
    if (base64 && !*base64) {
        // The common empty alias: no bytes, no decoding.
        text = VELUnicodeString();
        return true;
    }
    _SEQUENCE_octet bytes;
    if (!base64 || Base64StringToSequence(base64, -1, bytes) != S_OK) return false;
    if (bytes.length() == 0) {
        text = VELUnicodeString();
    } else {
        text.BuildFromUTF8(reinterpret_cast<const char*>(bytes.get_buffer()),
                           static_cast<int>(bytes.length()));
    }
    return true;
}

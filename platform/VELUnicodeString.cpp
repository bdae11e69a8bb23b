// The framework's UTF-8 string: character-level operations (length, cut, search, replace) and
// number conversions that never consult or change the C locale.
#include "VELUnicodeString.h"

#include <bit>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <system_error>

namespace {

// Bytes taken by the character that starts at text[0]: the length of a well-formed UTF-8
// sequence, or 1 for any other byte, which then stands for one character of its own.
std::size_t CharacterByteCount(const unsigned char* text, std::size_t left) noexcept {
    const std::size_t length = VELUtf8SequenceLength(text, left);
    return length ? length : 1;
}

// Walks a text one character at a time, keeping the character index and the byte offset.
class CharacterCursor {
public:
    explicit CharacterCursor(std::string_view text) noexcept : text_(text) {}

    bool AtEnd() const noexcept { return offset_ >= text_.size(); }
    std::size_t Offset() const noexcept { return offset_; }
    int Index() const noexcept { return index_; }
    void Next() noexcept {
        offset_ += CharacterByteCount(Bytes() + offset_, text_.size() - offset_);
        ++index_;
    }
    // Moves to the first character boundary at or after the byte offset.
    void AdvanceTo(std::size_t offset) noexcept {
        while (offset_ < offset && !AtEnd()) Next();
    }

private:
    const unsigned char* Bytes() const noexcept {
        return reinterpret_cast<const unsigned char*>(text_.data());
    }

    std::string_view text_;
    std::size_t offset_ = 0;
    int index_ = 0;
};

// True when the byte offset `end` is a character boundary reached from the boundary `begin`.
// Note: equal bytes are not enough. A pattern that ends with an incomplete sequence ("\xC3")
// is one character of its own, yet in "\xC3\xA9" the same byte begins a longer character.
bool EndsOnBoundary(std::string_view text, std::size_t begin, std::size_t end) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t offset = begin;
    while (offset < end) offset += CharacterByteCount(bytes + offset, text.size() - offset);
    return offset == end;
}

// Calls found(characterIndex, byteOffset) for every character-aligned occurrence of pattern
// in text that begins at or after the byte offset `from`, left to right, until found returns
// false. Occurrences may overlap.
template <class Found>
void ForEachOccurrence(std::string_view text, std::string_view pattern, Found found) {
    CharacterCursor cursor(text);
    std::size_t from = 0;
    while (true) {
        const std::size_t candidate = text.find(pattern, from);
        if (candidate == std::string_view::npos) return;
        cursor.AdvanceTo(candidate);
        if (cursor.Offset() == candidate &&
            EndsOnBoundary(text, candidate, candidate + pattern.size())) {
            if (!found(cursor.Index(), candidate)) return;
        }
        from = candidate + 1;
    }
}

std::size_t ByteOffsetOfCharacter(std::string_view text, int index) noexcept {
    CharacterCursor cursor(text);
    while (cursor.Index() < index && !cursor.AtEnd()) cursor.Next();
    return cursor.Offset();
}

bool IsAsciiUpper(unsigned char c) noexcept {
    return c >= 'A' && c <= 'Z';
}

unsigned char AsciiLower(unsigned char c) noexcept {
    return IsAsciiUpper(c) ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// White space as isspace() sees it in the "C" locale.
bool IsCSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// A printf or scanf conversion reduced to what the string supports: "%[.precision][l]c".
struct NumberFormat {
    char conversion = 0;
    int precision = -1;  // -1: none given
};

// Precisions above this are refused: they would only print noise digits and need big buffers.
constexpr int kMaxPrecision = 100;

bool ParseNumberFormat(const char* format, NumberFormat& out) noexcept {
    if (!format || format[0] != '%') return false;
    const char* p = format + 1;
    if (*p == '.') {
        ++p;
        if (!IsDigit(*p)) return false;
        int precision = 0;
        while (IsDigit(*p)) {
            precision = precision * 10 + (*p - '0');
            if (precision > kMaxPrecision) return false;
            ++p;
        }
        out.precision = precision;
    }
    if (*p == 'l') ++p;
    if (!*p || p[1] != '\0') return false;
    out.conversion = *p;
    return true;
}

void AsciiUpperInPlace(char* begin, char* end) noexcept {
    for (char* p = begin; p != end; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - ('a' - 'A'));
    }
}

const char* SkipCSpace(const char* p, const char* end) noexcept {
    while (p != end && IsCSpace(*p)) ++p;
    return p;
}

// Reads what sscanf "%d" reads: a sign and decimal digits after white space. Values beyond
// int saturate at INT_MIN or INT_MAX instead of wrapping.
bool ReadInt(std::string_view text, int& value) noexcept {
    const char* p = SkipCSpace(text.data(), text.data() + text.size());
    const char* end = text.data() + text.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end || !IsDigit(*p)) return false;
    // Accumulate the magnitude with a cap just above what int can hold.
    constexpr std::int64_t kCap = static_cast<std::int64_t>(INT_MAX) + 1;
    std::int64_t magnitude = 0;
    for (; p != end && IsDigit(*p); ++p) {
        if (magnitude < kCap) magnitude = magnitude * 10 + (*p - '0');
    }
    if (magnitude > kCap) magnitude = kCap;
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT_MAX) {
        value = INT_MAX;
    } else {
        value = static_cast<int>(signedValue);
    }
    return true;
}

// Decimal exponent of the leading digit of a decimal number text, used to tell an overflow
// from an underflow when from_chars reports a value out of range.
bool DecimalMagnitudeIsLarge(const char* begin, const char* end) noexcept {
    long long position = 0;  // digits before the point, less leading zeros
    bool seenNonZero = false;
    bool afterPoint = false;
    const char* p = begin;
    for (; p != end; ++p) {
        if (*p == '.') {
            afterPoint = true;
        } else if (IsDigit(*p)) {
            if (*p != '0') seenNonZero = true;
            if (!afterPoint && seenNonZero) ++position;
            if (afterPoint && !seenNonZero) --position;
        } else {
            break;
        }
    }
    long long exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        int parsed = 0;
        if (ReadInt(std::string_view(p + 1, static_cast<std::size_t>(end - p - 1)), parsed)) {
            exponent = parsed;
        }
    }
    return position + exponent > 0;
}

// Reads what sscanf "%le" reads in the "C" locale: white space, a sign, then a decimal
// number with an optional exponent, or "inf", "infinity", "nan". Hexadecimal floats are not
// read: "0x1p3" gives 0.
bool ReadDouble(std::string_view text, double& value) noexcept {
    const char* end = text.data() + text.size();
    const char* p = SkipCSpace(text.data(), end);
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // from_chars takes no sign of its own here, so "--1" and "+-1" stay unreadable.
    if (p == end || *p == '-' || *p == '+') return false;
    double parsed = 0.0;
    const auto [next, error] = std::from_chars(p, end, parsed, std::chars_format::general);
    if (error == std::errc::invalid_argument) return false;
    if (error == std::errc::result_out_of_range) {
        parsed = DecimalMagnitudeIsLarge(p, next) ? HUGE_VAL : 0.0;
    }
    value = negative ? -parsed : parsed;
    return true;
}

bool IsIntegerConversion(char c) noexcept {
    return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X';
}

bool IsDoubleConversion(char c) noexcept {
    return c == 'e' || c == 'E' || c == 'f' || c == 'F' || c == 'g' || c == 'G';
}

}  // namespace

// No overlong form, no surrogate, nothing above U+10FFFF.
std::size_t VELUtf8SequenceLength(const unsigned char* text, std::size_t size) noexcept {
    const unsigned char lead = text[0];
    if (lead < 0x80) return 1;
    std::size_t count;
    unsigned char low = 0x80;  // range of the second byte, narrower for some lead bytes
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
        if (lead == 0xED) high = 0x9F;  // surrogates U+D800..U+DFFF
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4;
        if (lead == 0xF0) low = 0x90;   // overlong below U+10000
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (size < count) return 0;
    if (text[1] < low || text[1] > high) return 0;
    for (std::size_t i = 2; i < count; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
    }
    return count;
}

VELUnicodeString::VELUnicodeString(const char* narrow) {
    if (narrow) bytes_ = narrow;
}

VELUnicodeString::VELUnicodeString(const char* bytes, std::size_t length) {
    if (bytes) bytes_.assign(bytes, length);
}

VELUnicodeString::VELUnicodeString(std::string_view bytes) : bytes_(bytes) {}

VELUnicodeString& VELUnicodeString::operator=(const char* narrow) {
    if (narrow) {
        bytes_ = narrow;
    } else {
        bytes_.clear();
    }
    return *this;
}

VELUnicodeString& VELUnicodeString::operator+=(const VELUnicodeString& other) {
    bytes_ += other.bytes_;
    return *this;
}

VELUnicodeString& VELUnicodeString::operator+=(const char* narrow) {
    if (narrow) bytes_ += narrow;
    return *this;
}

VELUnicodeString& VELUnicodeString::operator+=(std::string_view bytes) {
    bytes_ += bytes;
    return *this;
}

VELUnicodeString& VELUnicodeString::operator+=(char byte) {
    bytes_ += byte;
    return *this;
}

VELUnicodeString operator+(const VELUnicodeString& a, const VELUnicodeString& b) {
    VELUnicodeString sum;
    sum.Reserve(a.str().size() + b.str().size());
    sum += a;
    sum += b;
    return sum;
}

bool VELUnicodeString::operator==(const char* narrow) const noexcept {
    return narrow ? bytes_ == narrow : bytes_.empty();
}

int VELUnicodeString::ConvertToUTF8(char* buffer, int size) const {
    if (!buffer || size < 0 || bytes_.size() > static_cast<std::size_t>(size)) return -1;
    std::memcpy(buffer, bytes_.data(), bytes_.size());
    if (bytes_.size() < static_cast<std::size_t>(size)) buffer[bytes_.size()] = '\0';
    return static_cast<int>(bytes_.size());
}

VELUnicodeString& VELUnicodeString::BuildFromUTF8(const char* bytes, int length) {
    if (!bytes) {
        bytes_.clear();
    } else if (length < 0) {
        bytes_ = bytes;
    } else {
        bytes_.assign(bytes, static_cast<std::size_t>(length));
    }
    return *this;
}

VELUnicodeString& VELUnicodeString::BuildFromNum(int value, const char* format) {
    bytes_.clear();
    NumberFormat spec;
    if (!ParseNumberFormat(format, spec) || !IsIntegerConversion(spec.conversion) ||
        spec.precision >= 0) {
        return *this;
    }
    char buffer[16];
    std::to_chars_result result{};
    switch (spec.conversion) {
        case 'd':
        case 'i':
            result = std::to_chars(buffer, buffer + sizeof buffer, value);
            break;
        case 'u':
            result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<unsigned>(value));
            break;
        default:  // 'x' and 'X'
            result =
                std::to_chars(buffer, buffer + sizeof buffer, static_cast<unsigned>(value), 16);
            if (spec.conversion == 'X') AsciiUpperInPlace(buffer, result.ptr);
            break;
    }
    bytes_.assign(buffer, result.ptr);
    return *this;
}

namespace {

// "%.14e" from the shortest digits that read back as value, or 0 when they leave the rounding
// in doubt. value is zero or a normal finite double: then a double's spacing is below a quarter of
// the spacing of 15-digit decimals, so shortest digits of 15 or fewer are the correct rounding
// themselves, and 16 or 17 of them lie within 11.2 units of the 17th digit of value, which
// decides the rounding unless their tail beyond the 15th digit lies within 14 units of the
// midpoint.
std::size_t ScientificFromShortest(double value, char* out) noexcept {
    char text[40];
    const auto shortest =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    if (shortest.ec != std::errc()) return 0;
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    char digits[17];
    int count = 0;
    digits[count++] = *p++;
    if (*p == '.') {
        for (++p; *p != 'e' && count < 17; ++p) digits[count++] = *p;
    }
    if (*p != 'e' || p + 2 >= shortest.ptr) return 0;
    const bool negativeExponent = p[1] == '-';
    int exponent = 0;
    for (p += 2; p < shortest.ptr; ++p) exponent = exponent * 10 + (*p - '0');
    if (negativeExponent) exponent = -exponent;

    if (count > 15) {
        const int tail = (digits[15] - '0') * 10 + (count > 16 ? digits[16] - '0' : 0);
        if (tail > 36 && tail < 64) return 0;
        count = 15;
        if (tail >= 64) {
            int i = 14;
            for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits[0] = '1';
                ++exponent;
            }
        }
    }
    for (int i = count; i < 15; ++i) digits[i] = '0';

    char* o = out;
    if (negative) *o++ = '-';
    *o++ = digits[0];
    *o++ = '.';
    std::memcpy(o, digits + 1, 14);
    o += 14;
    *o++ = 'e';
    *o++ = exponent < 0 ? '-' : '+';
    const unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    if (magnitude < 10) *o++ = '0';
    o = std::to_chars(o, o + 4, magnitude).ptr;
    return static_cast<std::size_t>(o - out);
}

}  // namespace

std::size_t VELFormatExactScientific14(double value, char* out) noexcept {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    // Zero (with its sign), subnormals, infinities and NaNs take the general path.
    if (biased == 0 || biased == 0x7FF) return 0;
    // value = +-mantissa * 2^exponent with an odd mantissa.
    std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    int exponent = biased - 1075;
    const int zeroBits = std::countr_zero(mantissa);
    mantissa >>= zeroBits;
    exponent += zeroBits;
    // value = +-digits * 10^-places, exactly.
    std::uint64_t digits = 0;
    int places = 0;
    if (exponent >= 0) {
        if (exponent >= 64 || mantissa > (UINT64_MAX >> exponent)) return 0;
        digits = mantissa << exponent;
    } else {
        // m / 2^k = m * 5^k / 10^k; 5^27 is the largest power of five below 2^64.
        static constexpr std::uint64_t kPowersOfFive[] = {1ull,
                                                          5ull,
                                                          25ull,
                                                          125ull,
                                                          625ull,
                                                          3125ull,
                                                          15625ull,
                                                          78125ull,
                                                          390625ull,
                                                          1953125ull,
                                                          9765625ull,
                                                          48828125ull,
                                                          244140625ull,
                                                          1220703125ull,
                                                          6103515625ull,
                                                          30517578125ull,
                                                          152587890625ull,
                                                          762939453125ull,
                                                          3814697265625ull,
                                                          19073486328125ull,
                                                          95367431640625ull,
                                                          476837158203125ull,
                                                          2384185791015625ull,
                                                          11920928955078125ull,
                                                          59604644775390625ull,
                                                          298023223876953125ull,
                                                          1490116119384765625ull,
                                                          7450580596923828125ull};
        places = -exponent;
        if (places >= static_cast<int>(std::size(kPowersOfFive))) return 0;
        const std::uint64_t five = kPowersOfFive[places];
        if (mantissa > UINT64_MAX / five) return 0;
        digits = mantissa * five;
    }
    while (digits % 10 == 0) {
        digits /= 10;
        --places;
    }
    char text[20];
    const auto length =
        static_cast<int>(std::to_chars(text, text + sizeof text, digits).ptr - text);
    // More than fifteen significant digits would need a rounding.
    if (length > 15) return 0;
    const int decimalExponent = length - 1 - places;
    char* at = out;
    if (bits >> 63) *at++ = '-';
    *at++ = text[0];
    *at++ = '.';
    std::memcpy(at, text + 1, static_cast<std::size_t>(length - 1));
    std::memset(at + length - 1, '0', static_cast<std::size_t>(15 - length));
    at += 14;
    *at++ = 'e';
    *at++ = decimalExponent < 0 ? '-' : '+';
    // Here |exponent| < 100 (at most 19 digits before the point, 27 places after it).
    const int magnitude = decimalExponent < 0 ? -decimalExponent : decimalExponent;
    *at++ = static_cast<char>('0' + magnitude / 10);
    *at++ = static_cast<char>('0' + magnitude % 10);
    return static_cast<std::size_t>(at - out);
}

std::size_t VELFormatScientific14(double value, char* out) noexcept {
    // Values of few significant digits are written from their bits, without a digit search.
    if (std::size_t length = VELFormatExactScientific14(value, out)) return length;
    // The shortest digits are several times cheaper to find than a rounding to a precision.
    if (std::isfinite(value) && (value == 0.0 || std::fabs(value) >= DBL_MIN)) {
        if (std::size_t length = ScientificFromShortest(value, out)) return length;
    }
    const auto result =
        std::to_chars(out, out + kVELScientific14Room, value, std::chars_format::scientific, 14);
    return result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - out) : 0;
}

VELUnicodeString& VELUnicodeString::BuildFromNum(double value, const char* format) {
    bytes_.clear();
    NumberFormat spec;
    if (!ParseNumberFormat(format, spec) || !IsDoubleConversion(spec.conversion)) {
        return *this;
    }
    if (spec.conversion == 'e' && spec.precision == 14) {
        char text[kVELScientific14Room];
        bytes_.assign(text, VELFormatScientific14(value, text));
        return *this;
    }
    const int precision = spec.precision < 0 ? 6 : spec.precision;
    std::chars_format style = std::chars_format::general;
    const char lower = static_cast<char>(AsciiLower(static_cast<unsigned char>(spec.conversion)));
    if (lower == 'e') style = std::chars_format::scientific;
    if (lower == 'f') style = std::chars_format::fixed;
    // Large enough for "%.100f" of the largest double: 309 integer digits and 100 decimals.
    char buffer[512];
    // to_chars with a precision prints exactly what printf prints in the "C" locale, also
    // "inf", "-inf", "nan" and "-nan", without reading the locale.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, style, precision);
    if (result.ec != std::errc()) return *this;
    if (spec.conversion != lower) AsciiUpperInPlace(buffer, result.ptr);
    bytes_.assign(buffer, result.ptr);
    return *this;
}

int VELUnicodeString::ConvertToNum(int* value, const char* format) const {
    NumberFormat spec;
    if (!value || !ParseNumberFormat(format, spec) || spec.conversion != 'd' ||
        spec.precision >= 0) {
        return 0;
    }
    return ReadInt(bytes_, *value) ? 1 : 0;
}

int VELUnicodeString::ConvertToNum(double* value, const char* format) const {
    NumberFormat spec;
    if (!value || !ParseNumberFormat(format, spec) || !IsDoubleConversion(spec.conversion) ||
        spec.precision >= 0) {
        return 0;
    }
    return ReadDouble(bytes_, *value) ? 1 : 0;
}

int VELUnicodeString::GetLengthInChar() const noexcept {
    CharacterCursor cursor(bytes_);
    while (!cursor.AtEnd()) cursor.Next();
    return cursor.Index();
}

void VELUnicodeString::Resize(int n) {
    if (n <= 0) {
        bytes_.clear();
        return;
    }
    bytes_.resize(ByteOffsetOfCharacter(bytes_, n));
}

int VELUnicodeString::Compare(const VELUnicodeString& other) const noexcept {
    if (bytes_ == other.bytes_) return 2;
    if (bytes_.size() != other.bytes_.size()) return 0;
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (AsciiLower(static_cast<unsigned char>(bytes_[i])) !=
            AsciiLower(static_cast<unsigned char>(other.bytes_[i]))) {
            return 0;
        }
    }
    return 1;
}

int VELUnicodeString::SearchSubString(const VELUnicodeString& sub, int start, int mode) const {
    if (sub.IsEmpty() || (mode != 1 && mode != 2)) return -1;
    if (start < 0) start = 0;
    int position = -1;
    if (mode == 1) {
        const std::size_t from = ByteOffsetOfCharacter(bytes_, start);
        ForEachOccurrence(view().substr(from), sub.view(), [&](int index, std::size_t) {
            position = start + index;
            return false;
        });
    } else {
        ForEachOccurrence(view(), sub.view(), [&](int index, std::size_t) {
            if (index > start) return false;
            position = index;
            return true;
        });
    }
    return position;
}

int VELUnicodeString::ReplaceSubString(const VELUnicodeString& old,
                                       const VELUnicodeString& replacement) {
    if (old.IsEmpty()) return 0;
    std::string result;
    std::size_t copied = 0;  // bytes of bytes_ already moved into result
    int count = 0;
    ForEachOccurrence(view(), old.view(), [&](int, std::size_t offset) {
        if (offset < copied) return true;  // overlaps the previous replacement
        result.append(bytes_, copied, offset - copied);
        result += replacement.bytes_;
        copied = offset + old.bytes_.size();
        ++count;
        return true;
    });
    if (count == 0) return 0;
    result.append(bytes_, copied, std::string::npos);
    bytes_ = std::move(result);
    return count;
}

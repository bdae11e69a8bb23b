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

#include "VELReadCNumber.h"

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

using velplatform::detail::IsDigit;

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
    return velplatform::detail::ReadCInt(bytes_.data(), bytes_.data() + bytes_.size(), *value) ? 1
                                                                                               : 0;
}

int VELUnicodeString::ConvertToNum(double* value, const char* format) const {
    NumberFormat spec;
    if (!value || !ParseNumberFormat(format, spec) || !IsDoubleConversion(spec.conversion) ||
        spec.precision >= 0) {
        return 0;
    }
    return velplatform::detail::ReadCDouble(bytes_.data(), bytes_.data() + bytes_.size(), *value)
               ? 1
               : 0;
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

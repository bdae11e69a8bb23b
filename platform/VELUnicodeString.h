/// \file
/// The framework's Unicode string. It holds UTF-8; its narrow form is those same bytes, so no
/// character is lost when a document is handed out as `char`. Numbers are formatted and read
/// without consulting the C locale.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "VELPlatformApi.h"

/// A text of UTF-8 bytes, the framework's string type.
class VELPLATFORM_API VELUnicodeString {
public:
    VELUnicodeString() = default;
    /// From narrow (UTF-8) text; null gives the empty text.
    VELUnicodeString(const char* narrow);
    /// From length bytes of UTF-8 text (NULs included).
    VELUnicodeString(const char* bytes, std::size_t length);
    /// From UTF-8 bytes.
    explicit VELUnicodeString(std::string_view bytes);
    /// Copies and moves of the bytes.
    ///@{
    VELUnicodeString(const VELUnicodeString&) = default;
    VELUnicodeString(VELUnicodeString&&) noexcept = default;
    VELUnicodeString& operator=(const VELUnicodeString&) = default;
    VELUnicodeString& operator=(VELUnicodeString&&) noexcept = default;
    ///@}
    /// Replaces the text by narrow (UTF-8) text; null gives the empty text.
    VELUnicodeString& operator=(const char* narrow);
    ~VELUnicodeString() = default;

    /// Appends text (a null narrow text appends nothing).
    ///@{
    VELUnicodeString& operator+=(const VELUnicodeString& other);
    VELUnicodeString& operator+=(const char* narrow);
    VELUnicodeString& operator+=(std::string_view bytes);
    VELUnicodeString& operator+=(char byte);
    ///@}
    friend VELPLATFORM_API VELUnicodeString operator+(const VELUnicodeString& a,
                                                      const VELUnicodeString& b);

    /// Byte-for-byte comparison (a null narrow text equals the empty text).
    ///@{
    bool operator==(const VELUnicodeString& other) const noexcept { return bytes_ == other.bytes_; }
    bool operator!=(const VELUnicodeString& other) const noexcept { return bytes_ != other.bytes_; }
    bool operator==(const char* narrow) const noexcept;
    bool operator!=(const char* narrow) const noexcept { return !(*this == narrow); }
    ///@}

    /// Narrow form: the UTF-8 bytes, NUL-terminated.
    /// Note: the pointer is valid until the string is changed or destroyed.
    const char* ConvertToChar() const noexcept { return bytes_.c_str(); }
    /// Copies the UTF-8 bytes (no NUL) into buffer; returns their number, or -1 when size is
    /// too small (nothing copied). A text of n characters needs at most 4n bytes.
    int ConvertToUTF8(char* buffer, int size) const;
    /// Replaces the text by the given UTF-8 bytes; length -1 reads up to the first NUL.
    /// Bytes that are not valid UTF-8 are kept as they are.
    VELUnicodeString& BuildFromUTF8(const char* bytes, int length);
    /// Replaces the text by the number formatted as printf would in the "C" locale.
    /// Supported formats: "%d" (and "%i"), "%u", "%x"; for doubles "%e", "%.<n>e", "%le",
    /// "%f", "%.<n>f", "%g". Another format leaves the text empty.
    ///@{
    VELUnicodeString& BuildFromNum(int value, const char* format = "%d");
    VELUnicodeString& BuildFromNum(double value, const char* format = "%.14e");
    ///@}
    /// Reads a number as sscanf would in the "C" locale ("%d" or "%le"/"%lf"/"%e"), with
    /// VELReadCInt and VELReadCDouble: leading white space, an optional sign, then the number.
    /// Returns 1 and stores the number when one was read, else 0 with *value untouched.
    /// Integers beyond int saturate at INT_MIN/INT_MAX.
    ///@{
    int ConvertToNum(int* value, const char* format = "%d") const;
    int ConvertToNum(double* value, const char* format = "%le") const;
    ///@}

    /// Number of characters (code points; a byte that is not valid UTF-8 counts as one).
    int GetLengthInChar() const noexcept;
    /// Number of bytes.
    int GetLengthInByte() const noexcept { return static_cast<int>(bytes_.size()); }
    /// True for the empty text.
    bool IsEmpty() const noexcept { return bytes_.empty(); }
    /// Keeps the first n characters; n of 0 or less gives the empty text.
    void Resize(int n);
    /// 2 when both texts are identical, 1 when they differ only in ASCII letter case, else 0.
    int Compare(const VELUnicodeString& other) const noexcept;
    /// Character position of sub, or -1. mode 1 searches forward from start (the first match
    /// at or after start), mode 2 backward (the last match that begins at or before start).
    int SearchSubString(const VELUnicodeString& sub, int start = 0, int mode = 1) const;
    /// Replaces every occurrence of old (non-empty) by replacement; returns how many.
    int ReplaceSubString(const VELUnicodeString& old, const VELUnicodeString& replacement);

    /// Direct access to the bytes, for code that builds large texts.
    const std::string& str() const noexcept { return bytes_; }
    /// The bytes as a view, valid until the string is changed or destroyed.
    std::string_view view() const noexcept { return bytes_; }
    /// Makes room for bytes bytes in all.
    void Reserve(std::size_t bytes) { bytes_.reserve(bytes); }
    /// Empties the text.
    void Clear() noexcept { bytes_.clear(); }
    /// Hands the bytes out and leaves the text empty.
    std::string Release() noexcept { return std::move(bytes_); }

private:
    std::string bytes_;
};

/// The text of a followed by the text of b.
VELPLATFORM_API VELUnicodeString operator+(const VELUnicodeString& a, const VELUnicodeString& b);

/// Room that VELFormatScientific14 needs ("-1.79769313486232e+308" and a margin).
inline constexpr std::size_t kVELScientific14Room = 32;
/// Writes value as printf's "%.14e" gives it in the "C" locale ("inf", "-nan" included) to out,
/// which holds kVELScientific14Room bytes (no NUL is written); returns the length.
VELPLATFORM_API std::size_t VELFormatScientific14(double value, char* out) noexcept;

/// Reads a number as sscanf "%d" and atoi read it in the "C" locale, without consulting the
/// locale: white space, an optional sign, decimal digits. True and value set (a number beyond
/// int saturates at INT_MIN or INT_MAX), or false with value untouched when no digit follows
/// (a null text included). The number ends at the first other character.
VELPLATFORM_API bool VELReadCInt(const char* text, int& value) noexcept;
/// Reads a number as sscanf "%le" and strtod read it in the "C" locale, without consulting the
/// locale: white space, an optional sign, then a decimal number with an optional exponent, a
/// hexadecimal one ("0x1.8p1"), "inf", "infinity" or "nan". True and value set (an overflow
/// gives an infinity, an underflow a zero, both with the text's sign), or false with value
/// untouched when no number follows (a null text included).
VELPLATFORM_API bool VELReadCDouble(const char* text, double& value) noexcept;

/// The length of the well-formed UTF-8 sequence that starts at text (at most size bytes, size
/// at least 1): 1 to 4, or 0 for a byte that starts none (an overlong form, a surrogate, a code
/// point above U+10FFFF, a sequence cut short).
VELPLATFORM_API std::size_t VELUtf8SequenceLength(const unsigned char* text,
                                                  std::size_t size) noexcept;

/// \cond INTERNAL
template <>
struct std::hash<VELUnicodeString> {
    std::size_t operator()(const VELUnicodeString& s) const noexcept {
        return std::hash<std::string_view>{}(s.view());
    }
};
/// \endcond

// Number and text readers of import: shortcuts for the forms that documents hold, in front of
// the platform's C-locale readers (VELReadCInt, VELReadCDouble), which never consult the
// locale, so no import has to switch it process-wide.
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "VELContainerServices.h"
#include "VELUnicodeString.h"
#include "VELXMLServicesImportInternal.h"

namespace {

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

// Exact powers of ten: every one up to 10^22 is a double without rounding.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

namespace {

// The number of eight digit characters at text (all eight within the text), or false when any
// of them is not a digit.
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

// 2^power, for a power within the exponents of normal doubles.
inline double PowerOfTwo(int power) noexcept {
    return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + power) << 52);
}

// The value of d.<fraction digits>e<exponent> with 15 or 16 digits after the point, the forms
// that exact doubles take, for a power of ten within 5^27 (below 2^63) of the mantissa's
// (below 10^17, so below 2^57); false leaves the rest to the general reader. The value is
// mantissa * 5^scale * 2^scale. With 128-bit integers, mantissa * 5^scale is exact; the
// quotient mantissa * 2^70 / 5^-scale has at least 57 bits, and a remainder left over is
// kept in its lowest bit, below the bits that decide the rounding. Either rounds once to a
// double, and the power of two is then exact, as the values stay within the normal range.
bool ReadSixteenOrSeventeenDigits(const char* p, std::size_t fraction, int exponent,
                                  double& magnitude) noexcept {
#if defined(__SIZEOF_INT128__)
    constexpr int kPowers = 28;
    static constexpr auto kPowersOfFive = [] {
        std::array<std::uint64_t, kPowers> powers{};
        std::uint64_t power = 1;
        for (std::uint64_t& p5 : powers) {
            p5 = power;
            power *= 5;
        }
        return powers;
    }();
    if (fraction != 15 && fraction != 16) return false;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (!ReadEightDigits(p + 2, first) || !ReadEightDigits(p + 2 + fraction - 8, last)) {
        return false;
    }
    const auto lead = static_cast<std::uint64_t>(p[0] - '0');
    const std::uint64_t mantissa =
        fraction == 16 ? lead * 10000000000000000ULL + first * 100000000ULL + last
                       : lead * 1000000000000000ULL + first * 10000000ULL + last % 10000000ULL;
    const int scale = exponent - static_cast<int>(fraction);
    if (scale >= kPowers || scale <= -kPowers) return false;
    __extension__ using Wide = unsigned __int128;
    if (scale >= 0) {
        const Wide product = static_cast<Wide>(mantissa) * kPowersOfFive[scale];
        magnitude = static_cast<double>(product) * PowerOfTwo(scale);
        return true;
    }
    constexpr int kShift = 70;
    const std::uint64_t divisor = kPowersOfFive[-scale];
    const Wide dividend = static_cast<Wide>(mantissa) << kShift;
    Wide quotient = dividend / divisor;
    if (quotient * divisor != dividend) quotient |= 1;
    magnitude = static_cast<double>(quotient) * PowerOfTwo(scale - kShift);
    return true;
#else
    (void)p;
    (void)fraction;
    (void)exponent;
    (void)magnitude;
    return false;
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

bool VELXMLReadExportedDouble(const char* text, double& value) noexcept {
    if (VELXMLReadScientific14(text, value)) return true;
    if (!text) return false;
    // [-]d.<1 to 17 digits>e(+|-)<2 or 3 digits>, nothing after: digits alone, so no comma,
    // blank or other form that the general readers treat apart.
    const bool negative = *text == '-';
    const char* p = negative ? text + 1 : text;
    if (!IsDigit(p[0]) || p[1] != '.') return false;
    const char* digits = p + 2;
    const char* q = digits;
    while (IsDigit(*q)) ++q;
    if (q == digits || q - digits > 17 || q[0] != 'e' || (q[1] != '+' && q[1] != '-')) {
        return false;
    }
    const char* exponent = q + 2;
    if (!IsDigit(exponent[0]) || !IsDigit(exponent[1])) return false;
    const char* end = exponent + 2;
    if (IsDigit(*end)) ++end;
    if (*end != '\0') return false;
    // The magnitude correctly rounded, then the sign. A text beyond the doubles' range is
    // left to the general reader, which saturates it.
    int power = (exponent[0] - '0') * 10 + (exponent[1] - '0');
    if (end - exponent == 3) power = power * 10 + (exponent[2] - '0');
    double magnitude = 0.0;
    if (!ReadSixteenOrSeventeenDigits(p, static_cast<std::size_t>(q - digits),
                                      q[1] == '-' ? -power : power, magnitude)) {
        // As the platform's reader reads it.
        const auto read = std::from_chars(p, end, magnitude, std::chars_format::general);
        if (read.ec != std::errc() || read.ptr != end) return false;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

int VELXMLReadDecimalInt(const char* text) noexcept {
    int value = 0;
    VELXMLScanDecimalInt(text, value);
    return value;
}

bool VELXMLScanDecimalInt(const char* text, int& value) noexcept {
    // Documents' numbers are short digit texts nearly always; the rest takes the platform's
    // reader, which gives the same for these.
    return (text && ReadShortDecimal(text, value)) || VELReadCInt(text, value);
}

bool VELXMLScanDouble(const char* text, double& value) noexcept {
    return VELXMLReadExportedDouble(text, value) || VELReadCDouble(text, value);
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
    constexpr std::size_t kOnStack = kVELXMLBase64OnStack;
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

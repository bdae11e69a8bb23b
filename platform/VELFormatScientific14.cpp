// The "%.14e" formatter of doubles that the string and the document writers share: digits as
// printf gives them in the "C" locale, found without printf and without the locale.
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <system_error>

#include "VELUnicodeString.h"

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

// Internal to the platform: the exact path of the "%.14e" formatter, in a header of its own so
// that its test can call it; the library exports VELFormatScientific14 alone.
#pragma once

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

// "%.14e" of a double whose exact decimal value has at most fifteen significant digits (a whole
// number, or a fraction of few binary places such as 0.5 or 2.375), written to out
// (kVELScientific14Room bytes, no NUL); 0, with nothing promised of out, for any other value
// (and for zeros, subnormals, infinities and NaNs). Such values are most of what models hold,
// and their digits come from their bits without a digit search.
inline std::size_t VELFormatExactScientific14(double value, char* out) noexcept {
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

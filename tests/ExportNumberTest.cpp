// The exact "%.14e" path for doubles of few significant digits: every text it gives is the one
// printf gives in the "C" locale, and it leaves every other value to the general formatter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "VELUnicodeString.h"
#include "VELXMLServices.h"

namespace {

std::string Printf(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.14e", value);
    return text;
}

// Checks value: a text from the exact path must be printf's; counts the values it took.
void Check(double value, int& taken) {
    char text[kVELScientific14Room];
    std::size_t length = FormatExactScientific14(value, text);
    if (length == 0) return;
    ++taken;
    ASSERT_EQ(std::string(text, length), Printf(value)) << std::hexfloat << value;
}

TEST(ExportNumber, ExactPathGivesPrintfText) {
    int taken = 0;
    // Whole numbers and binary fractions of every size the path takes, and just beyond.
    for (int k = -4096; k <= 4096; ++k) {
        for (int places = 0; places <= 40; ++places) {
            Check(std::ldexp(static_cast<double>(k), -places), taken);
        }
    }
    for (double power = 1; power < 1e20; power *= 10) {
        for (double near : {power - 1, power, power + 1, power * 0.5, power * 1.5}) {
            Check(near, taken);
            Check(-near, taken);
        }
    }
    for (double edge :
         {9007199254740992.0, 9007199254740993.0, 999999999999999.0, 999999999999999.5,
          99999999999999.75, 123456789012345.0, 1234567890123456.0, 0.1, 0.001, 1.0 / 3.0, 1e-300,
          1e300, std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
          std::numeric_limits<double>::denorm_min(), 7450580596923828125.0, std::ldexp(1.0, -27),
          std::ldexp(3.0, -28), std::ldexp(1.0, 63)}) {
        Check(edge, taken);
        Check(-edge, taken);
    }
    // The values of the benchmark model and random doubles of every shape.
    for (int i = 0; i < 20000; ++i) {
        for (double value : {i * 0.25 + 1.0 / 3.0, 0.5 * i, -1.0 * i, 1e-3 * i}) {
            Check(value, taken);
        }
    }
    std::mt19937_64 random(20261223);
    for (int i = 0; i < 400000; ++i) {
        std::uint64_t mantissa = random() >> (random() % 64);
        int exponent = static_cast<int>(random() % 140) - 70;
        Check(std::ldexp(static_cast<double>(mantissa), exponent), taken);
        std::uint64_t bits = random();
        double any = 0;
        std::memcpy(&any, &bits, sizeof any);
        Check(any, taken);
    }
    EXPECT_GT(taken, 200000);
}

// Zeros, subnormals, infinities, NaNs and values that need a rounding are not taken.
TEST(ExportNumber, ExactPathLeavesTheRest) {
    for (double value :
         {0.0, -0.0, std::numeric_limits<double>::denorm_min(),
          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN(), 0.1, 1.0 / 3.0, 1234567890123456.0,
          999999999999999.5}) {
        char text[kVELScientific14Room];
        EXPECT_EQ(FormatExactScientific14(value, text), 0u) << value;
    }
}

}  // namespace

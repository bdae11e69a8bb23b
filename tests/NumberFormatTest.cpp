// The "%.14e" formatter that documents use for doubles gives exactly what printf gives in the
// "C" locale, through its exact path and where a value needs a rounding; the
// one C-locale reader of numbers reads what sscanf and strtod read, for the string and for the
// import alike, and so do the import's readers of its own forms.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "VELFormatExactScientific14.h"
#include "VELUnicodeString.h"
#include "VELXMLServicesImportInternal.h"

namespace {

std::string Printf(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.14e", value);
    return text;
}

std::string Formatted(double value) {
    char text[kVELScientific14Room];
    return std::string(text, VELFormatScientific14(value, text));
}

// Reports the first few mismatches only, so that a broken formatter does not flood the log.
void ExpectSameAsPrintf(const std::vector<double>& values) {
    int mismatches = 0;
    for (double value : values) {
        std::string expected = Printf(value);
        std::string actual = Formatted(value);
        if (expected != actual && ++mismatches <= 10) {
            ADD_FAILURE() << "value " << std::hexfloat << value << ": printf " << expected
                          << ", formatter " << actual;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(NumberFormat, SpecialValuesAndLimits) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  inf,
                                  -inf,
                                  DBL_MAX,
                                  -DBL_MAX,
                                  DBL_MIN,
                                  -DBL_MIN,
                                  5e-324,
                                  -5e-324,
                                  1e-310,
                                  0.1,
                                  1.0 / 3,
                                  2.0 / 3,
                                  1e300,
                                  -2.5e-300,
                                  1e15,
                                  1e16,
                                  1e17,
                                  1e22,
                                  1e23,
                                  9.5,
                                  0.5,
                                  123456789012345.0,
                                  999999999999999.0,
                                  9999999999999999.0};
    ExpectSameAsPrintf(values);
    EXPECT_EQ(Formatted(std::nan("")).find("nan"), Printf(std::nan("")).find("nan"));
}

// Powers of ten and their neighbours: where rounding up carries into a new exponent.
TEST(NumberFormat, PowersOfTenAndTheirNeighbours) {
    std::vector<double> values;
    for (int e = -307; e <= 308; ++e) {
        double power = std::pow(10.0, e);
        double below = power;
        double above = power;
        for (int step = 0; step < 40; ++step) {
            values.push_back(below);
            values.push_back(above);
            values.push_back(-above);
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, DBL_MAX);
        }
    }
    ExpectSameAsPrintf(values);
}

// Decimals of 15 to 17 digits, many of them next to a midpoint of the 15-digit rounding.
TEST(NumberFormat, DecimalsNearTheRoundingMidpoint) {
    std::mt19937_64 random(20261223);
    std::vector<double> values;
    for (int i = 0; i < 200000; ++i) {
        std::string digits = std::to_string(1 + random() % 9);
        int count = 14 + static_cast<int>(random() % 3);
        for (int d = 0; d < count; ++d) digits += static_cast<char>('0' + random() % 10);
        if (i % 2 == 0) digits.replace(15, std::string::npos, i % 4 == 0 ? "50" : "5");
        int exponent = static_cast<int>(random() % 600) - 300;
        std::string text =
            digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exponent);
        values.push_back(std::strtod(text.c_str(), nullptr));
    }
    ExpectSameAsPrintf(values);
}

TEST(NumberFormat, RandomBitPatternsAndComputedValues) {
    std::mt19937_64 random(7);
    std::vector<double> values;
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    for (int i = 0; i < 100000; ++i) {
        values.push_back(i * 0.25 + 1.0 / 3.0);
        values.push_back(1e-3 * i);
        values.push_back(-1.0 * i);
        values.push_back(i / 7.0);
    }
    ExpectSameAsPrintf(values);
}

TEST(NumberFormat, BuildFromNumUsesItForPrecisionFourteen) {
    VELUnicodeString text;
    text.BuildFromNum(0.1, "%.14e");
    EXPECT_EQ(text.str(), "1.00000000000000e-01");
    text.BuildFromNum(1.0 / 3, "%.14e");
    EXPECT_EQ(text.str(), Printf(1.0 / 3));
    text.BuildFromNum(-9.999999999999999e99, "%.14e");
    EXPECT_EQ(text.str(), Printf(-9.999999999999999e99));
}

// Checks value: a text from the exact path must be printf's; counts the values it took.
void Check(double value, int& taken) {
    char text[kVELScientific14Room];
    std::size_t length = VELFormatExactScientific14(value, text);
    if (length == 0) return;
    ++taken;
    ASSERT_EQ(std::string(text, length), Printf(value)) << std::hexfloat << value;
}

TEST(ExactScientific14, ExactPathGivesPrintfText) {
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
TEST(ExactScientific14, ExactPathLeavesTheRest) {
    for (double value :
         {0.0, -0.0, std::numeric_limits<double>::denorm_min(),
          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN(), 0.1, 1.0 / 3.0, 1234567890123456.0,
          999999999999999.5}) {
        char text[kVELScientific14Room];
        EXPECT_EQ(VELFormatExactScientific14(value, text), 0u) << value;
    }
}

// What the C library gives for text in the "C" locale, the oracle of the readers: strtod, and
// sscanf "%le" with one exception. glibc's sscanf refuses "0x" that no hexadecimal digit
// follows, as scanf cannot put the 'x' back; strtod reads the number 0 there, and so do the
// readers (the string read "0x" as 0 before it read hexadecimal floats, and still does).
bool CLibraryDouble(const char* text, double& value) {
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (end == text) return false;
    double scanned = 0.0;
    const bool bareHexPrefix = std::strstr(text, "0x") && parsed == 0.0;
    if (!bareHexPrefix) {
        EXPECT_EQ(std::sscanf(text, "%le", &scanned), 1) << text;
        EXPECT_TRUE(std::memcmp(&scanned, &parsed, sizeof parsed) == 0 ||
                    (std::isnan(scanned) && std::isnan(parsed)))
            << text;
    }
    value = parsed;
    return true;
}

bool SameBits(double a, double b) {
    return std::isnan(a) ? std::isnan(b) && std::signbit(a) == std::signbit(b)
                         : std::memcmp(&a, &b, sizeof a) == 0;
}

// The string ("%le"), the import's reader of a text that may hold anything (VELXMLScanDouble)
// and the platform's reader are one rule: hexadecimal floats are read, as the C library reads
// them, and so are infinities and NaNs; an overflow gives an infinity and an underflow a zero,
// both signed.
TEST(CLocaleReader, DoublesAreReadAsTheCLibraryReadsThem) {
    const double inf = std::numeric_limits<double>::infinity();
    struct {
        const char* text;
        bool read;
        double value;
    } const cases[] = {
        // hexadecimal
        {"0x1p3", true, 8.0},
        {"-0x1.8p1", true, -3.0},
        {"0X1P-2", true, 0.25},
        {"0xA", true, 10.0},
        {"0x.8", true, 0.5},
        {"0x", true, 0.0},    // the number 0, then an 'x'
        {"0xg", true, 0.0},   // the same
        {"0x1p", true, 1.0},  // an exponent without digits is not part of the number
        {"0x1p99999", true, inf},
        {"-0x1p99999", true, -inf},
        {"0x1p-99999", true, 0.0},
        {"0x1p-1074", true, std::numeric_limits<double>::denorm_min()},
        {"0x1.fffffffffffffp1023", true, std::numeric_limits<double>::max()},
        // decimal
        {"1.25000000000000e+02", true, 125.0},
        {"  -2.5e-1", true, -0.25},
        {"+.5", true, 0.5},
        {"5.", true, 5.0},
        {"1e", true, 1.0},
        {"1,5", true, 1.0},
        {"12abc", true, 12.0},
        // infinities and NaNs
        {"inf", true, inf},
        {"-Infinity", true, -inf},
        {"nan", true, std::numeric_limits<double>::quiet_NaN()},
        {"-nan", true, -std::numeric_limits<double>::quiet_NaN()},
        // overflow and underflow
        {"1e400", true, inf},
        {"-1e400", true, -inf},
        {"1e-400", true, 0.0},
        {"-1e-400", true, -0.0},
        {"4.9e-324", true, std::numeric_limits<double>::denorm_min()},
        {"0.000000000000000000001e-300", true, 1e-321},
        // nothing to read
        {"", false, 0.0},
        {"abc", false, 0.0},
        {"-", false, 0.0},
        {"--1", false, 0.0},
        {"+-1", false, 0.0},
        {"- 1", false, 0.0},
        {".", false, 0.0},
        {"x1", false, 0.0},
    };
    for (const auto& c : cases) {
        double oracle = 7.0;
        ASSERT_EQ(CLibraryDouble(c.text, oracle), c.read) << c.text;
        if (c.read) {
            EXPECT_TRUE(SameBits(oracle, c.value)) << c.text << ": C library " << oracle;
        }

        double platform = 7.0;
        EXPECT_EQ(VELReadCDouble(c.text, platform), c.read) << c.text;
        EXPECT_TRUE(SameBits(platform, c.read ? c.value : 7.0)) << c.text << ": read " << platform;

        double string = 7.0;
        EXPECT_EQ(VELUnicodeString(c.text).ConvertToNum(&string, "%le"), c.read ? 1 : 0) << c.text;
        EXPECT_TRUE(SameBits(string, platform)) << c.text;

        double import = 7.0;
        EXPECT_EQ(VELXMLScanDouble(c.text, import), c.read) << c.text;
        EXPECT_TRUE(SameBits(import, platform)) << c.text;
        EXPECT_TRUE(SameBits(VELXMLReadDouble(c.text), c.read ? c.value : 0.0)) << c.text;
    }
    double untouched = 7.0;
    EXPECT_FALSE(VELReadCDouble(nullptr, untouched));
    EXPECT_EQ(untouched, 7.0);
}

TEST(CLocaleReader, IntegersAreReadAsSscanfReadsThemAndSaturate) {
    struct {
        const char* text;
        bool read;
        int value;
    } const cases[] = {
        {"42", true, 42},
        {" \t-17x", true, -17},
        {"+5", true, 5},
        {"0x10", true, 0},
        {"1.9", true, 1},
        {"00000000000000000000000000012", true, 12},
        {"2147483647", true, INT_MAX},
        {"2147483648", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"-000000000000000000000002147483649", true, INT_MIN},
        {"99999999999999999999999", true, INT_MAX},
        {"", false, 0},
        {"- 5", false, 0},
        {"+-3", false, 0},
        {"abc", false, 0},
    };
    for (const auto& c : cases) {
        int platform = 7;
        EXPECT_EQ(VELReadCInt(c.text, platform), c.read) << c.text;
        EXPECT_EQ(platform, c.read ? c.value : 7) << c.text;
        int string = 7;
        EXPECT_EQ(VELUnicodeString(c.text).ConvertToNum(&string, "%d"), c.read ? 1 : 0) << c.text;
        EXPECT_EQ(string, platform) << c.text;
        int import = 7;
        EXPECT_EQ(VELXMLScanDecimalInt(c.text, import), c.read) << c.text;
        EXPECT_EQ(import, platform) << c.text;
    }
    int untouched = 7;
    EXPECT_FALSE(VELReadCInt(nullptr, untouched));
    EXPECT_EQ(untouched, 7);
}

// ---- The import's number readers ----------------------------------------------------------

TEST(ImportNumberReader, ConvertCommaDoubleRecognisesOnlyTheCommaShape) {
    struct {
        const char* text;
        int recognised;
        double value;
    } cases[] = {{"1,25000000000000e+002", 1, 125.0},
                 {"-2,50000000000000e-001", 1, -0.25},
                 {"1.25000000000000e+002", 0, 0.0},
                 {"2,5e+001", 0, 0.0},
                 {"3,5", 0, 0.0},
                 {"1,25000000000000E+002", 0, 0.0},
                 // The shape alone decides; a text that then holds no number reads 0.
                 {"x,xxxxxxxxxxxxxxe1", 1, 0.0},
                 {"\xC3\xA9,25000000000000e+002", 1, 0.0},
                 // Distances count characters, not bytes.
                 {"1,2500000000000\xC3\xA9"
                  "e+002",
                  1, 1.25},
                 {"1,250000000000000e+002", 0, 0.0},
                 {"", 0, 0.0}};
    for (const auto& c : cases) {
        double value = -7.0;
        EXPECT_EQ(ConvertCommaDouble(c.text, &value), c.recognised) << c.text;
        EXPECT_EQ(value, c.recognised ? c.value : -7.0) << c.text;
    }
    double value = 0.0;
    EXPECT_EQ(ConvertCommaDouble(nullptr, &value), 0);
}

TEST(ImportNumberReader, ReadersFollowTheCLibraryInTheCLocale) {
    EXPECT_EQ(VELXMLReadDecimalInt(" \t-17x"), -17);
    EXPECT_EQ(VELXMLReadDecimalInt("+5"), 5);
    EXPECT_EQ(VELXMLReadDecimalInt("- 5"), 0);
    EXPECT_EQ(VELXMLReadDecimalInt(nullptr), 0);
    EXPECT_EQ(VELXMLReadDecimalInt("2147483647"), INT_MAX);
    EXPECT_EQ(VELXMLReadDecimalInt("-2147483648"), INT_MIN);
    EXPECT_EQ(VELXMLReadDecimalInt("2147483648"), INT_MAX);
    EXPECT_EQ(VELXMLReadDecimalInt("00000000000000000000000000012"), 12);
    EXPECT_EQ(VELXMLReadDecimalInt("99999999999999999999"), INT_MAX);
    EXPECT_EQ(VELXMLReadDecimalInt("-000000000000000000000002147483649"), INT_MIN);
    EXPECT_EQ(VELXMLReadDecimalInt("-000000000000000000000002147483647"), -INT_MAX);
    int untouched = 3;
    EXPECT_FALSE(VELXMLScanDecimalInt("abc", untouched));
    EXPECT_EQ(untouched, 3);

    EXPECT_EQ(VELXMLReadDouble("  5.00000000000000e-001"), 0.5);
    EXPECT_EQ(VELXMLReadDouble("+1.5e3xyz"), 1500.0);
    EXPECT_EQ(VELXMLReadDouble("-0x1.8p1"), -3.0);
    EXPECT_EQ(VELXMLReadDouble("0x"), 0.0);
    EXPECT_EQ(VELXMLReadDouble("1e400"), HUGE_VAL);
    EXPECT_EQ(VELXMLReadDouble("-1e-400"), 0.0);
    EXPECT_TRUE(std::signbit(VELXMLReadDouble("-1e-400")));
    EXPECT_EQ(VELXMLReadDouble("0.000000000000000000000000000000001e-300"), 0.0);
    EXPECT_EQ(VELXMLReadDouble("-inf"), -HUGE_VAL);
    EXPECT_TRUE(std::isnan(VELXMLReadDouble("nan")));
    EXPECT_EQ(VELXMLReadDouble("1,5"), 1.0);
    EXPECT_EQ(VELXMLReadDouble("--1"), 0.0);
    EXPECT_EQ(VELXMLReadDouble(nullptr), 0.0);
}

// Short digit texts take a path of their own: at its edges (leading zeros, nine and ten digits,
// what follows the digits) the readers give what the general reading gives, as strtoll clamped
// to int gives it.
TEST(ImportNumberReader, ShortDigitTextsReadAsTheGeneralPathReadsThem) {
    auto expected = [](const char* text, int& value) {
        char* end = nullptr;
        const long long read = std::strtoll(text, &end, 10);
        if (end == text) return false;
        value = static_cast<int>(read < INT_MIN ? INT_MIN : read > INT_MAX ? INT_MAX : read);
        return true;
    };
    std::vector<std::string> texts = {"0",          "00",         "01",         "0x",
                                      "7",          "10",         "9x",         "12 ",
                                      "123456789",  "999999999",  "1000000000", "1234567890",
                                      "2147483647", "2147483648", "4294967296", "99999999999",
                                      "-0",         "",           "x",          "0000000000"};
    std::mt19937 random(5);
    const char kEnds[] = {'\0', ' ', 'x', '/', ':', '.', '-'};
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        const int digits = 1 + static_cast<int>(random() % 12);
        for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
        const char end = kEnds[random() % sizeof kEnds];
        if (end) text += end;
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        int want = -5;
        const bool wanted = expected(text.c_str(), want);
        int got = -5;
        EXPECT_EQ(VELXMLScanDecimalInt(text.c_str(), got), wanted);
        EXPECT_EQ(got, want);
        EXPECT_EQ(VELXMLReadDecimalInt(text.c_str()), wanted ? want : 0);
    }
}

// The exported "%.14e" form is read without a general conversion: bit for bit what strtod
// gives, over random bit patterns (every exponent, subnormals too) and the edges of the form.
TEST(ImportNumberReader, ExportedScientificFormReadsAsStrtodReadsIt) {
    std::mt19937_64 random(20261223);
    int fast = 0;
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t bits = random();
        double number = 0.0;
        std::memcpy(&number, &bits, sizeof number);
        // Half of the draws near 1, where documents' numbers are.
        if (i % 2 == 0) number = std::ldexp(static_cast<double>(bits >> 11), -53 + i % 60 - 30);
        if (!std::isfinite(number)) continue;
        char text[64];
        std::snprintf(text, sizeof text, "%.14e", number);
        double read = 0.0;
        const double expected = std::strtod(text, nullptr);
        if (VELXMLReadScientific14(text, read)) {
            ++fast;
            EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << text;
        }
        double scanned = 0.0;
        ASSERT_TRUE(VELXMLScanDouble(text, scanned));
        EXPECT_EQ(std::memcmp(&scanned, &expected, sizeof read), 0) << text;
    }
    EXPECT_GT(fast, 50000);
    struct Row {
        const char* text;
        bool taken;
        double value;
    };
    const Row rows[] = {
        {"1.00000000000000e+00", true, 1.0},
        {"-2.50000000000000e-01", true, -0.25},
        {"9.99999999999999e+36", true, 9.99999999999999e+36},
        {"1.00000000000000e-08", true, 1e-8},
        {"1.00000000000000e+037", false, 0},  // beyond 10^22 of scale: the general reader
        {"1.00000000000000e-09", false, 0},
        {"1.00000000000000e+00x", false, 0},  // something after it
        {" 1.00000000000000e+00", false, 0},
        {"+1.00000000000000e+00", false, 0},
        {"1.0000000000000e+00", false, 0},  // thirteen digits
        {"1.000000000000000e+00", false, 0},
        {"1,00000000000000e+00", false, 0},
        {"1.00000000000000e+0", false, 0},
        {"1.00000000000000e+0000", false, 0},
        {"1.00000000000000E+00", false, 0},
        {"", false, 0},
        {nullptr, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text ? row.text : "null");
        double read = 7.0;
        EXPECT_EQ(VELXMLReadScientific14(row.text, read), row.taken);
        EXPECT_EQ(read, row.taken ? row.value : 7.0);
    }
    // Every digit position with a byte that is not a digit, among them the neighbours of '0' and
    // '9' and bytes whose high half is that of the digits.
    const std::string form = "1.23456789012345e+00";
    for (std::size_t at = 0; at < form.size(); ++at) {
        if (form[at] < '0' || form[at] > '9') continue;
        for (char other : {'/', ':', '?', 'a', ' ', '\x80', '\xfa', '\xff'}) {
            std::string text = form;
            text[at] = other;
            double read = 7.0;
            EXPECT_FALSE(VELXMLReadScientific14(text.c_str(), read)) << at << ' ' << int(other);
            EXPECT_EQ(read, 7.0);
        }
    }
    double negativeZero = 1.0;
    ASSERT_TRUE(VELXMLReadScientific14("-0.00000000000000e+00", negativeZero));
    EXPECT_TRUE(std::signbit(negativeZero));
}

// The exact-doubles forms ("%.15e" to "%.17e" and the others of up to 17 digits) are read on
// their own short path: bit for bit what the general reader gives, and only the whole form
// in range; everything else is left to the general reader, which the scan then takes.
TEST(ImportNumberReader, ExportedFormsOfUpToSeventeenDigitsReadAsTheGeneralReaderReadsThem) {
    std::mt19937_64 random(20261226);
    int fast = 0;
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t bits = random();
        double number = 0.0;
        std::memcpy(&number, &bits, sizeof number);
        if (!std::isfinite(number)) continue;
        char text[64];
        std::snprintf(text, sizeof text, "%.*e", 1 + i % 17, number);
        double general = 0.0;
        ASSERT_TRUE(VELReadCDouble(text, general)) << text;
        double read = 7.0;
        if (VELXMLReadExportedDouble(text, read)) {
            ++fast;
            EXPECT_EQ(std::memcmp(&read, &general, sizeof read), 0) << text;
        } else {
            EXPECT_EQ(read, 7.0) << text;
        }
        double scanned = 0.0;
        ASSERT_TRUE(VELXMLScanDouble(text, scanned));
        EXPECT_EQ(std::memcmp(&scanned, &general, sizeof read), 0) << text;
    }
    EXPECT_GT(fast, 150000);
    struct Row {
        const char* text;
        bool taken;
    };
    const Row rows[] = {
        {"1.0000000000000002e+00", true},
        {"-1.2345678901234567e+300", true},
        {"1.7976931348623157e+308", true},
        {"4.9406564584124654e-324", true},   // the smallest subnormal
        {"1.7976931348623159e+308", false},  // rounds to infinity: saturated by the general reader
        {"2.4703282292062327e-324", false},  // rounds to zero
        {"1.23456789012345678e+10", true},   // seventeen digits
        {"1.234567890123456789e+10", false},
        {"1.5e+00", true},
        {"1.e+00", false},
        {"1.0000000000000000e+0", false},
        {"1.0000000000000000e+0000", false},
        {"1.0000000000000000E+00", false},
        {"+1.0000000000000000e+00", false},
        {" 1.0000000000000000e+00", false},
        {"1.0000000000000000e+00 ", false},
        {"1,0000000000000000e+00", false},
        {"1.0000000000000000e+", false},
        {"inf", false},
        {"", false},
        {nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text ? row.text : "null");
        double read = 7.0;
        EXPECT_EQ(VELXMLReadExportedDouble(row.text, read), row.taken);
        double general = 7.0;
        if (row.text) VELReadCDouble(row.text, general);
        if (row.taken) {
            EXPECT_EQ(std::memcmp(&read, &general, sizeof read), 0);
        } else {
            EXPECT_EQ(read, 7.0);
        }
    }
}

// The forms of exact doubles (16 or 17 digits) are read on their own path: as the general
// reader reads them, for random digits and for texts next to and exactly at the midpoints
// between neighbouring doubles, where a rounding taken twice would go wrong.
TEST(ImportNumberReader, SixteenAndSeventeenDigitFormsReadAsTheGeneralReaderNearMidpoints) {
    std::mt19937_64 random(20261227);
    auto check = [&](const char* text) {
        double general = 0.0;
        ASSERT_TRUE(VELReadCDouble(text, general)) << text;
        double read = 7.0;
        ASSERT_TRUE(VELXMLReadExportedDouble(text, read)) << text;
        EXPECT_EQ(std::memcmp(&read, &general, sizeof read), 0) << text;
    };
    char text[64];
    for (int i = 0; i < 300000; ++i) {
        // Random digits and exponents, the range of the short path and beyond it.
        const auto digits = static_cast<unsigned long long>(random() % 10000000000000000ULL);
        const auto lead = static_cast<unsigned long long>(1 + random() % 9);
        const int exponent = static_cast<int>(random() % 90) - 45;
        std::snprintf(text, sizeof text, "%s%llu.%016llue%+03d", i % 2 ? "-" : "", lead, digits,
                      exponent);
        check(text);
        std::snprintf(text, sizeof text, "%llu.%015llue%+03d", lead, digits % 1000000000000000ULL,
                      exponent);
        check(text);
        // The decimal texts nearest to the midpoint above a random double of the range.
        double number = std::ldexp(1.0 + static_cast<double>(random() >> 12) * 0x1p-52,
                                   static_cast<int>(random() % 180) - 90);
        const long double midpoint = (static_cast<long double>(number) +
                                      static_cast<long double>(std::nextafter(number, INFINITY))) /
                                     2;
        std::snprintf(text, sizeof text, "%.16Le", midpoint);
        check(text);
        std::snprintf(text, sizeof text, "%.15Le", midpoint);
        check(text);
    }
    // Odd integers of [2^53, 2^56): written exactly, the midpoints between the doubles of
    // [2^53, 2^54), and values between doubles above.
    for (int i = 0; i < 20000; ++i) {
        const auto odd =
            static_cast<unsigned long long>(((1ULL << 53) + random() % (7ULL << 53)) | 1);
        std::snprintf(text, sizeof text, "%llu", odd);
        const std::string whole = text;
        std::snprintf(text, sizeof text, "%c.%se+%02zu", whole[0], whole.c_str() + 1,
                      whole.size() - 1);
        check(text);
    }
}

// Whole short decimals are read on their own short path: the value that atoi gives, and only
// texts that are such a number and nothing else.
TEST(ImportNumberReader, WholeShortDecimalsReadAsAtoiReadsThem) {
    std::vector<std::string> texts = {
        "0",          "-0",         "7",           "-7",  "00",    "007",       "-",
        "",           "+5",         " 5",          "5 ",  "12abc", "123456789", "-999999999",
        "1000000000", "2147483647", "-2147483648", "1,5", "0x10",  "--1"};
    std::mt19937 random(26);
    for (int i = 0; i < 20000; ++i) {
        std::string text = random() % 4 == 0 ? "-" : "";
        const int digits = 1 + static_cast<int>(random() % 11);
        for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
        if (random() % 8 == 0) text += 'x';
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const char* p = text.c_str() + (text[0] == '-' ? 1 : 0);
        const std::size_t length = std::strlen(p);
        const bool whole = length >= 1 && length <= 9 && std::strspn(p, "0123456789") == length &&
                           (p[0] != '0' || length == 1);
        int value = -5;
        EXPECT_EQ(VELXMLReadWholeDecimalInt(text.c_str(), value), whole);
        EXPECT_EQ(value, whole ? VELXMLReadDecimalInt(text.c_str()) : -5);
    }
    int untouched = -5;
    EXPECT_FALSE(VELXMLReadWholeDecimalInt(nullptr, untouched));
    EXPECT_EQ(untouched, -5);
}

}  // namespace

// VELUnicodeString: character semantics over UTF-8 (with invalid bytes), search and replace,
// and number conversions that must match the C library in the "C" locale byte for byte.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "VELUnicodeString.h"

namespace {

// "é" (2 bytes), "€" (3 bytes), "𝄞" (4 bytes).
constexpr const char* kEAcute = "\xC3\xA9";
constexpr const char* kEuro = "\xE2\x82\xAC";
constexpr const char* kClef = "\xF0\x9D\x84\x9E";

// bytes is a std::string built with an explicit size where needed: std::string("a\0b", 3) keeps
// three bytes, while the plain literal would end at the NUL and test only "a".
struct LengthCase {
    const char* name;
    std::string bytes;
    int characters;
};

// A well-formed sequence counts as one character, and a byte that belongs to none counts as one by
// itself. So "ab\xE2\x82" gives 4: a, b and two stray bytes. F4 8F BF BF gives 1, while F4 90 80
// 80, just past the last code point, falls apart into 4.
TEST(UnicodeString, LengthCountsCodePointsAndEachInvalidByteOnce) {
    const LengthCase cases[] = {
        {"empty", "", 0},
        {"ascii", "abc", 3},
        {"two, three and four byte characters", std::string("a") + kEAcute + kEuro + kClef, 4},
        {"lone continuation byte", "a\x80z", 3},
        {"truncated three-byte sequence at the end", "ab\xE2\x82", 4},
        {"lead byte followed by ascii", "\xC3z", 2},
        {"overlong encoding of '/'", "\xC0\xAF", 2},
        {"encoded surrogate U+D800", "\xED\xA0\x80", 3},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 4},
        {"largest code point U+10FFFF", "\xF4\x8F\xBF\xBF", 1},
        {"byte 0xFF", "\xFF\xFE", 2},
        {"embedded NUL", std::string("a\0b", 3), 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VELUnicodeString(c.bytes).GetLengthInChar(), c.characters) << c.name;
    }
}

// n counts characters, while expected holds the bytes that must remain after the cut.
struct ResizeCase {
    const char* name;
    std::string bytes;
    int n;
    std::string expected;
};

// One rule for a well-formed UTF-8 sequence, which the string's character walk and the
// document check both use: the edges of each lead byte's range, and sequences cut short.
TEST(UnicodeString, Utf8SequenceLengthTakesOnlyWellFormedSequences) {
    // size is how many bytes the function may look at, and length is the expected result, with 0
    // for a malformed start. The bad cases sit right at the limits: C1 is just below the first
    // valid two-byte lead C2, E0 needs a second byte of at least A0, ED one of at most 9F, and F4
    // one of at most 8F.
    const struct {
        const char* label;
        const char* bytes;
        std::size_t size;
        std::size_t length;
    } kCases[] = {
        {"ASCII", "a", 1, 1},
        {"two bytes", "\xC3\xA9", 2, 2},
        {"overlong two-byte lead", "\xC1\xBF", 2, 0},
        {"three bytes", "\xE2\x80\x94", 3, 3},
        {"overlong three bytes", "\xE0\x9F\xBF", 3, 0},
        {"surrogate", "\xED\xA0\x80", 3, 0},
        {"four bytes", "\xF0\x9F\x98\x80", 4, 4},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 4, 0},
        {"lead byte F5", "\xF5\x80\x80\x80", 4, 0},
        {"continuation byte alone", "\x80", 1, 0},
        {"cut short", "\xE2\x80", 2, 0},
        {"bad continuation", "\xE2\x28\xA1", 3, 0},
    };
    // The size comes from the table and not from the terminator, so the "cut short" case offers
    // exactly two bytes of a three-byte sequence.
    for (const auto& c : kCases) {
        EXPECT_EQ(VELUtf8SequenceLength(reinterpret_cast<const unsigned char*>(c.bytes), c.size),
                  c.length)
            << c.label;
    }
}

// mixed is 4 characters in 1 + 2 + 3 + 4 = 10 bytes, so a cut by bytes would show. Resize(2) must
// keep three bytes, "a" and both bytes of é; a byte cut would leave half of é behind.
TEST(UnicodeString, ResizeCutsAfterWholeCharacters) {
    const std::string mixed = std::string("a") + kEAcute + kEuro + kClef;  // 4 characters
    const ResizeCase cases[] = {
        {"zero gives empty", "abc", 0, ""},
        {"negative gives empty", "abc", -3, ""},
        {"cut ascii", "abcdef", 2, "ab"},
        {"cut keeps a two-byte character whole", mixed, 2, std::string("a") + kEAcute},
        {"cut after the four-byte character", mixed, 4, mixed},
        {"n beyond the length keeps all", mixed, 10, mixed},
        {"invalid bytes count one each", "\xFF\xFE\xFD", 2, "\xFF\xFE"},
        {"truncated sequence is its own characters", "\xE2\x82z", 1, "\xE2"},
    };
    for (const auto& c : cases) {
        VELUnicodeString s(c.bytes);
        s.Resize(c.n);
        EXPECT_EQ(s.str(), c.expected) << c.name;
    }
}

// The result is a grade, not an ordering as in strcmp: 2 means identical, 1 means equal but for
// the case of ASCII letters, 0 means different. The last case pins the ASCII limit, since é and É
// differ only in case and still give 0.
TEST(UnicodeString, CompareTellsIdenticalFromCaseOnlyDifferences) {
    struct {
        const char* a;
        const char* b;
        int expected;
    } const cases[] = {
        {"Alpha", "Alpha", 2}, {"", "", 2},          {"Alpha", "aLPHA", 1},
        {"Alpha", "Alphb", 0}, {"Alpha", "Alph", 0}, {"\xC3\xA9", "\xC3\x89", 0},  // é vs É
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VELUnicodeString(c.a).Compare(VELUnicodeString(c.b)), c.expected)
            << c.a << " / " << c.b;
    }
}

TEST(UnicodeString, NarrowFormIsTheUtf8BytesAndSurvivesARoundTrip) {
    // The text ends in the invalid byte FF, so the round trip also proves that malformed input
    // passes through unchanged, neither dropped nor replaced.
    const std::string text = std::string("caf") + kEAcute + " " + kEuro + " \xFF";
    VELUnicodeString s;
    // A length of -1 reads up to the terminating NUL.
    s.BuildFromUTF8(text.c_str(), -1);
    EXPECT_EQ(std::string(s.ConvertToChar()), text);
    EXPECT_EQ(VELUnicodeString(s.ConvertToChar()).Compare(s), 2);

    char buffer[64];
    // Filling the buffer with 'x' first means that the '\0' found after the text can only have
    // been written by ConvertToUTF8.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(s.ConvertToUTF8(buffer, sizeof buffer), static_cast<int>(text.size()));
    EXPECT_EQ(std::string(buffer, text.size()), text);
    EXPECT_EQ(buffer[text.size()], '\0');  // terminated when there is room

    // Exactly enough room: no terminator is written beyond it; too little: nothing copied.
    char exact[4] = {'x', 'x', 'x', 'x'};
    // The return value is the number of bytes copied, without the terminator. The euro sign fills
    // the capacity of 3 exactly, and exact[3] serves as a guard byte that must stay 'x'.
    EXPECT_EQ(VELUnicodeString(kEuro).ConvertToUTF8(exact, 3), 3);
    EXPECT_EQ(exact[3], 'x');
    // The clef needs 4 bytes, so a capacity of 3 gives -1 instead of a partial character. A null
    // buffer also gives -1, whatever size is claimed for it.
    EXPECT_EQ(VELUnicodeString(kClef).ConvertToUTF8(exact, 3), -1);
    EXPECT_EQ(VELUnicodeString(kClef).ConvertToUTF8(nullptr, 8), -1);

    // A length reads exactly that many bytes, embedded NUL included; null gives empty.
    s.BuildFromUTF8("ab\0cd", 5);
    EXPECT_EQ(s.GetLengthInByte(), 5);
    // s still holds the five bytes from above, so this also shows that a null source clears the
    // old text and that the length of 3 is ignored.
    s.BuildFromUTF8(nullptr, 3);
    EXPECT_TRUE(s.IsEmpty());
}

// The casts give the null the type const char*, so construction, comparison, appending and
// assignment are each tried with a null C string. Appending it must keep "x", while assigning it
// must clear the text.
TEST(UnicodeString, NullNarrowTextIsTheEmptyText) {
    VELUnicodeString s(static_cast<const char*>(nullptr));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(s == static_cast<const char*>(nullptr));
    s = "x";
    s += static_cast<const char*>(nullptr);
    EXPECT_EQ(s, "x");
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

// The operands cover the kinds that += accepts here: another string object, a C string, a
// string_view and a single char.
TEST(UnicodeString, AppendAndConcatenate) {
    VELUnicodeString s("a");
    s += VELUnicodeString("b");
    s += "c";
    s += std::string_view("d");
    s += 'e';
    EXPECT_EQ(s, "abcde");
    EXPECT_EQ(VELUnicodeString("x") + VELUnicodeString(kEuro), (std::string("x") + kEuro).c_str());
    EXPECT_NE(s, "abcd");
}

// start and expected are character positions counted from 0. Mode 1 searches forward and mode 2
// backward; another mode, an empty pattern or no match gives -1.
struct SearchCase {
    const char* name;
    std::string text;
    std::string sub;
    int start;
    int mode;
    int expected;
};

// In accented, the first "e" is character 2 but starts at byte 5, after the 2 bytes of é and the 3
// of €, so a byte offset would fail. Backward, start limits where a match may begin: "bc" occurs
// in "abcabc" at 1 and 4, so start 3 finds 1 and start 4 finds 4.
TEST(UnicodeString, SearchSubStringWorksInCharacterPositions) {
    const std::string accented = std::string(kEAcute) + kEuro + "e,e";  // é € e , e
    const SearchCase cases[] = {
        {"forward from 0", "1,25e+002", "e", 0, 1, 4},
        {"forward finds the first at or after start", "abcabc", "bc", 2, 1, 4},
        {"forward at start exactly", "abcabc", "bc", 4, 1, 4},
        {"forward past the last", "abcabc", "bc", 5, 1, -1},
        {"forward with negative start searches from 0", "abc", "a", -5, 1, 0},
        {"forward start beyond the end", "abc", "a", 10, 1, -1},
        {"backward finds the last at or before start", "abcabc", "bc", 3, 2, 1},
        {"backward at start exactly", "abcabc", "bc", 4, 2, 4},
        {"backward from beyond the end", "abcabc", "bc", 100, 2, 4},
        {"backward before the first", "abcabc", "bc", 0, 2, -1},
        {"comma 15 characters before e", "-2,50000000000000e-001", ",", 17, 2, 2},
        {"absent", "abc", "x", 0, 1, -1},
        {"empty pattern", "abc", "", 0, 1, -1},
        {"unknown mode", "abc", "a", 0, 3, -1},
        {"positions count characters, not bytes", accented, "e", 0, 1, 2},
        {"backward over multibyte characters", accented, "e", 10, 2, 4},
        {"multibyte pattern", accented, kEuro, 0, 1, 1},
        {"lead byte alone does not match inside a character", std::string(kEAcute) + "\xC3", "\xC3",
         0, 1, 1},
        {"continuation byte does not match inside a character", kEuro, "\x82", 0, 1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            VELUnicodeString(c.text).SearchSubString(VELUnicodeString(c.sub), c.start, c.mode),
            c.expected)
            << c.name;
    }
}

// count is the number of replacements that ReplaceSubString must return, checked apart from the
// resulting text.
struct ReplaceCase {
    const char* name;
    std::string text;
    std::string old;
    std::string replacement;
    int count;
    std::string expected;
};

// The scan moves on past the text it has just inserted. Replacing "a" by "aa" in "ab" therefore
// gives "aab" with a count of 1; scanning the inserted text again would find a new "a" without
// end. In "aaa" the match at 0 uses up two characters, and the single "a" left over stays.
TEST(UnicodeString, ReplaceSubStringReplacesEveryOccurrence) {
    const ReplaceCase cases[] = {
        {"decimal comma", "1,25000000000000e+002", ",", ".", 1, "1.25000000000000e+002"},
        {"every occurrence", "a-b-c", "-", "+", 2, "a+b+c"},
        {"longer replacement", "xax", "a", "abc", 1, "xabcx"},
        {"to nothing", "aXbXc", "X", "", 2, "abc"},
        {"non-overlapping, left to right", "aaaa", "aa", "b", 2, "bb"},
        {"odd overlap leaves the tail", "aaa", "aa", "b", 1, "ba"},
        {"absent", "abc", "x", "y", 0, "abc"},
        {"empty pattern does nothing", "abc", "", "y", 0, "abc"},
        {"multibyte", std::string("a") + kEuro + "b" + kEuro, kEuro, "E", 2, "aEbE"},
        {"replacement holding the pattern is not rescanned", "ab", "a", "aa", 1, "aab"},
        {"no match inside a character", kEuro, "\x82", "x", 0, kEuro},
    };
    for (const auto& c : cases) {
        VELUnicodeString s(c.text);
        EXPECT_EQ(s.ReplaceSubString(VELUnicodeString(c.old), VELUnicodeString(c.replacement)),
                  c.count)
            << c.name;
        EXPECT_EQ(s.str(), c.expected) << c.name;
    }
}

// Gives the C library's own text as the reference. The longest result needed is "%f" of the most
// negative double: a sign, 309 digits, the point and 6 decimals make 317 characters, well within
// the buffer.
std::string CFormat(const char* format, double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// A separate overload keeps the argument an int, since a variadic call must pass the type that the
// format names.
std::string CFormat(const char* format, int value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

TEST(UnicodeString, DoublesAreFormattedExactlyAsPrintfInTheCLocale) {
    // snprintf takes its decimal point from LC_NUMERIC, so under another locale the reference text
    // itself would change. The test stops here instead of reporting a mismatch for many values.
    // Passing nullptr only queries the locale.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    const double values[] = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        125.0,
        -0.25,
        0.1,
        1.0 / 3.0,
        2.5,
        0.125,  // a tie at two decimals: printf rounds the exact binary value to even
        9.999999999999999,
        123456789.123456789,
        1e21,
        1e100,
        1e-300,
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
    };
    // The e, f and g conversions appear in both letter cases, which also decides between "inf" and
    // "INF". For printf, "%le" means the same as "%e".
    const char* formats[] = {"%.14e", "%le",  "%e", "%.0e", "%.3e",  "%E", "%f",
                             "%.2f",  "%.0f", "%F", "%g",   "%.17g", "%G"};
    for (const char* format : formats) {
        for (double value : values) {
            VELUnicodeString s;
            s.BuildFromNum(value, format);
            // "%a" names the failing value exactly in hexadecimal, where a rounded decimal could
            // fit several doubles.
            EXPECT_EQ(s.str(), CFormat(format, value)) << format << " of " << CFormat("%a", value);
        }
    }
    VELUnicodeString s;
    EXPECT_EQ(s.BuildFromNum(125.0).str(), "1.25000000000000e+02");  // default "%.14e"
}

TEST(UnicodeString, IntegersAreFormattedExactlyAsPrintfInTheCLocale) {
    // The negative values matter for "%u", "%x" and "%X", which print the bit pattern as unsigned:
    // with a 32-bit int, -1 becomes 4294967295 or ffffffff.
    const int values[] = {0, 1, -1, 42, -2024, 255, INT_MAX, INT_MIN};
    // Our format, and the one that prints the same for an int argument ("%ld" wants a long).
    const struct {
        const char* ours;
        const char* printf;
    } formats[] = {{"%d", "%d"}, {"%i", "%i"}, {"%ld", "%d"},
                   {"%u", "%u"}, {"%x", "%x"}, {"%X", "%X"}};
    for (const auto& format : formats) {
        for (int value : values) {
            VELUnicodeString s;
            s.BuildFromNum(value, format.ours);
            EXPECT_EQ(s.str(), CFormat(format.printf, value)) << format.ours << " of " << value;
        }
    }
}

// The accepted formats are narrower than printf's: one conversion alone, with no width and no
// surrounding text, and a precision only for doubles. Starting from "old" shows that a refused
// format clears the text and does not leave the previous value in place.
TEST(UnicodeString, UnsupportedFormatLeavesTheTextEmpty) {
    const char* intFormats[] = {nullptr, "", "%", "d", "%5d", "%.3d", "%s", "%e", "n=%d", "%dx"};
    for (const char* format : intFormats) {
        VELUnicodeString s("old");
        EXPECT_TRUE(s.BuildFromNum(7, format).IsEmpty()) << (format ? format : "null");
    }
    const char* doubleFormats[] = {nullptr, "%d", "%10e", "%.e", "%.101e", "%lle", "%e%e"};
    for (const char* format : doubleFormats) {
        VELUnicodeString s("old");
        EXPECT_TRUE(s.BuildFromNum(7.0, format).IsEmpty()) << (format ? format : "null");
    }
}

TEST(UnicodeString, DoublesAreReadAsSscanfReadsThemInTheCLocale) {
    const char* texts[] = {
        "125",
        "1.25000000000000e+02",
        "  -2.5e-1",
        "\t\n+3",
        "1e5",
        ".5",
        "5.",
        "-0",
        "inf",
        "-INF",
        "infinity",
        "nan",
        "NaN",
        "-nan",
        "nan(123)",
        "1,5",
        "3,5",
        "2,5e+001",
        "1e",
        "1e+",
        "12abc",
        "1e400",
        "-1e400",
        "1e-400",
        "4.9e-324",
        "abc",
        "",
        " ",
        "-",
        "+-1",
        "--1",
        ".",
        "e5",
        "- 1",
        "0.000000000000000000001e-300",
        "1234567890123456789012345678901234567890e-20",
    };
    for (const char* text : texts) {
        // Both targets start at the same 99.0, so when nothing is read the later comparison also
        // checks that ConvertToNum left its target untouched, as sscanf does.
        double expected = 99.0;
        const int expectedCount = std::sscanf(text, "%le", &expected);
        double value = 99.0;
        const int count = VELUnicodeString(text).ConvertToNum(&value, "%le");
        // sscanf returns EOF, a negative value, when the input ends before a conversion, as for ""
        // or " ". ConvertToNum reports that as 0, like a mismatch.
        EXPECT_EQ(count, expectedCount < 0 ? 0 : expectedCount) << '"' << text << '"';
        // NaN compares unequal to itself and its payload bits may differ, so only being NaN and
        // the sign are compared.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(value)) << text;
            EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;
        } else {
            // Comparing the bytes tells -0.0 from 0.0, which == would treat as equal; the text
            // "-0" depends on this.
            EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0)
                << '"' << text << "\" read " << value << ", sscanf " << expected;
        }
    }
}

// For sscanf, "%e" and "%f" would store a float, but here all five formats fill a double. -0.25 is
// exact in binary, so == is enough.
TEST(UnicodeString, DoubleFormatsAreReadAlike) {
    for (const char* format : {"%le", "%lf", "%e", "%f", "%lg"}) {
        double value = 0.0;
        EXPECT_EQ(VELUnicodeString("-2.5e-1").ConvertToNum(&value, format), 1) << format;
        EXPECT_EQ(value, -0.25) << format;
    }
    double value = 7.0;
    // An integer format for a double target is refused with 0, as is a null target, and value
    // keeps its 7.0.
    EXPECT_EQ(VELUnicodeString("1").ConvertToNum(&value, "%d"), 0);
    EXPECT_EQ(VELUnicodeString("1").ConvertToNum(static_cast<double*>(nullptr)), 0);
    EXPECT_EQ(value, 7.0);
}

// Reading is decimal and stops at the first character that does not fit: "007" gives 7, "1.9"
// gives 1, and "0x10" gives 0 because it stops at the x.
TEST(UnicodeString, IntegersAreReadAsSscanfReadsThemInTheCLocale) {
    const char* texts[] = {"42", "  -17", "+5", "12abc", "007", "2147483647", "-2147483648", "abc",
                           "",   " ",     "-",  "+-3",   "- 3", "1.9",        "0x10",        "\n9"};
    for (const char* text : texts) {
        int expected = 99;
        const int expectedCount = std::sscanf(text, "%d", &expected);
        int value = 99;
        EXPECT_EQ(VELUnicodeString(text).ConvertToNum(&value),
                  expectedCount < 0 ? 0 : expectedCount)
            << '"' << text << '"';
        EXPECT_EQ(value, expected) << '"' << text << '"';
    }
}

// The expected values are written out because C leaves sscanf undefined when the number does not
// fit the target. The count is still 1, so a caller cannot tell a clamped value from an exact one
// by the return value.
TEST(UnicodeString, IntegersBeyondIntSaturate) {
    struct {
        const char* text;
        int expected;
    } const cases[] = {
        {"2147483648", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483649", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(VELUnicodeString(c.text).ConvertToNum(&value), 1) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
    int value = 5;
    // A floating-point format does not suit an int target, so nothing is read and value stays 5.
    EXPECT_EQ(VELUnicodeString("1").ConvertToNum(&value, "%le"), 0);
    EXPECT_EQ(VELUnicodeString("1").ConvertToNum(static_cast<int*>(nullptr)), 0);
    EXPECT_EQ(value, 5);
}

// 17 significant digits are enough to restore any IEEE double exactly. The default "%.14e" gives
// only 15, so -1.0 / 3.0 would not come back equal. 1e-310 adds a subnormal value to the check.
TEST(UnicodeString, NumbersRoundTripThroughTheirText) {
    const double values[] = {0.1, -1.0 / 3.0, 6.02214076e23, 1e-310, 125.0};
    for (double value : values) {
        VELUnicodeString s;
        s.BuildFromNum(value, "%.17g");
        double back = 0.0;
        ASSERT_EQ(s.ConvertToNum(&back), 1) << s.str();
        EXPECT_EQ(back, value) << s.str();
    }
}

}  // namespace

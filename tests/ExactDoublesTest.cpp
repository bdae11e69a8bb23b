// Exact doubles, the option of VELXMLStream: every double comes back bit for bit through the
// import's reader, in the shortest text of the "%.14e" shape that does, and the specified text
// is unchanged without the option.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "LoadModel.h"
#include "VELXMLDoubleText.h"
#include "VELXMLServicesImportInternal.h"
#include "VELXMLStream.h"

namespace {

std::string ExactText(double value) {
    char text[40];
    return std::string(text, VELXMLFormatExactDouble(value, text));
}

// [-]d.<digits>e<sign><2 or 3 digits> (digits: the count after the point), or inf / nan with
// an optional sign (digits 0).
bool HasTheShape(const std::string& text, int& digits) {
    digits = 0;
    if (text == "inf" || text == "-inf" || text == "nan" || text == "-nan") return true;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = text[0] == '-' ? 1 : 0;
    if (i + 2 >= text.size() || !isDigit(text[i]) || text[i + 1] != '.') return false;
    i += 2;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (digits < 14 || digits > 16 || i + 3 > text.size() || text[i] != 'e') return false;
    if (text[i + 1] != '+' && text[i + 1] != '-') return false;
    const std::size_t exponent = text.size() - (i + 2);
    if (exponent < 2 || exponent > 3) return false;
    for (std::size_t k = i + 2; k < text.size(); ++k) {
        if (!isDigit(text[k])) return false;
    }
    return true;
}

// The text reads back to the value (a NaN to a NaN of its sign), has the shape, and no text
// with one digit fewer would do.
void CheckExact(double value) {
    const std::string text = ExactText(value);
    const double read = VELXMLReadDouble(text.c_str());
    ASSERT_TRUE(velxml_test::SameDouble(read, value)) << text;
    int digits = 0;
    ASSERT_TRUE(HasTheShape(text, digits)) << text;
    if (digits > 14) {
        char shorter[64];
        std::snprintf(shorter, sizeof shorter, "%.*e", digits - 1, value);
        ASSERT_FALSE(velxml_test::SameDouble(VELXMLReadDouble(shorter), value)) << text;
    } else if (digits == 14) {
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.14e", value);
        ASSERT_EQ(text, printed);
    }
}

TEST(ExactDoubles, EdgesComeBackBitForBit) {
    const double kEdges[] = {
        0.0,
        -0.0,
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        std::nextafter(DBL_MIN, 0.0),  // the largest subnormal
        DBL_MIN,
        DBL_MAX,  // its "%.14e" text reads back as infinity
        -DBL_MAX,
        std::nextafter(DBL_MAX, 0.0),
        HUGE_VAL,
        -HUGE_VAL,
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
        0.1,
        1.0 / 3.0,
        0.5,
        1e22,
        1e23,
        9007199254740993.0,
        std::nextafter(1.0, 2.0),
    };
    for (double value : kEdges) {
        SCOPED_TRACE(value);
        CheckExact(value);
    }
    EXPECT_EQ(ExactText(DBL_MAX), "1.7976931348623157e+308");
    EXPECT_EQ(ExactText(0.5), "5.00000000000000e-01");
}

TEST(ExactDoubles, RandomBitPatternsComeBackBitForBit) {
    std::mt19937_64 random(12);
    for (int i = 0; i < 2000000; ++i) {
        const std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        CheckExact(value);
        if (HasFailure()) {
            ADD_FAILURE() << "bits " << bits;
            return;
        }
    }
}

// Through the stream: off by default (the "%.14e" text), on when asked, and a nested walk of
// a second stream object with the option off writes its own doubles as specified.
TEST(ExactDoubles, StreamWritesThemOnlyWhenAsked) {
    VELFeatContainer* container = VELFeatContainer::Create("Model");
    velxml_test::DefineModelTypes(container);
    VELSpecObject* gear = container->CreateFeature("Gear", "g");
    gear->SetAttribute("Ratio", VELDrxValue(1.0 / 3.0));
    container->CreateLiteral("l", tk_double, VELDrxValue(DBL_MAX));
    const std::string specified = velxml_test::StreamContainer(container, false);
    const std::string exact = velxml_test::StreamContainer(container, true);
    EXPECT_NE(specified.find("Value=\"3.33333333333333e-01\""), std::string::npos);
    EXPECT_NE(specified.find("Value=\"1.79769313486232e+308\""), std::string::npos);
    EXPECT_NE(exact.find("Value=\"3.333333333333333e-01\""), std::string::npos);
    EXPECT_NE(exact.find("Value=\"1.7976931348623157e+308\""), std::string::npos);
    {
        VELXMLExactDoublesScope outer(true);
        VELXMLStream plain;
        VELISpecObject_var face(gear);
        char* buffer = nullptr;
        ASSERT_EQ(plain.StreamSpec(face.get(), buffer), S_OK);
        EXPECT_NE(std::string(buffer).find("3.33333333333333e-01"), std::string::npos);
        delete[] buffer;
        EXPECT_TRUE(VELXMLExactDoublesOn());
    }
    EXPECT_FALSE(VELXMLExactDoublesOn());
    container->Release();
}

// The option is kept beside the object: it ends with the object (a new stream, even at the
// same address, writes the specified text), can be turned off, and assignment leaves it alone.
TEST(ExactDoubles, TheOptionBelongsToOneStreamObject) {
    VELFeatContainer* container = VELFeatContainer::Create("Model");
    velxml_test::DefineModelTypes(container);
    VELSpecObject* gear = container->CreateFeature("Gear", "g");
    gear->SetAttribute("Ratio", VELDrxValue(1.0 / 3.0));
    VELISpecObject_var face(gear);
    auto specText = [&](VELXMLStream& stream) {
        char* buffer = nullptr;
        EXPECT_EQ(stream.StreamSpec(face.get(), buffer), S_OK);
        std::string text = buffer ? buffer : "";
        delete[] buffer;
        return text.find("3.333333333333333e-01") != std::string::npos ? "exact" : "specified";
    };
    alignas(VELXMLStream) unsigned char room[sizeof(VELXMLStream)];
    auto* first = new (room) VELXMLStream;
    ASSERT_TRUE(first->SetExactDoubles(true));
    EXPECT_STREQ(specText(*first), "exact");
    VELXMLStream assigned;
    assigned = *first;
    first->~VELXMLStream();
    auto* second = new (room) VELXMLStream;
    EXPECT_STREQ(specText(*second), "specified");
    second->~VELXMLStream();
    EXPECT_STREQ(specText(assigned), "specified");
    ASSERT_TRUE(assigned.SetExactDoubles(true));
    ASSERT_TRUE(assigned.SetExactDoubles(false));
    EXPECT_STREQ(specText(assigned), "specified");
    container->Release();
}

}  // namespace

// The loader takes what the conversion read of each attribute element (its texts, whether all
// its attributes are the format's, the slot it found) instead of reading the element again,
// and checks the number forms that documents hold without the general readers. The problems
// it reports must be the ones that its definitions give, for the short forms and for the
// texts that take the general way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VELFeatureModeler.h"
#include "VELXMLLoad.h"

namespace {

constexpr const char* kUuid = "0a000000-0000-4000-8000-00000000000a";

const std::string kClass = std::string("Uuid=\"") + kUuid +
                           "\" Name=\"P\" Type=\"Part\" UpdateStamp=\"1\" MustBeRebuilt=\"0\"";

// A container document of one "Part" with one attribute element.
std::string Document(const std::string& attribute, const std::string& classAttributes = kClass) {
    return "<? xml version=\"1.0\" ?> \n<Package Name=\"Model\" > \n<Class " + classAttributes +
           " > \n" + attribute + "</Class>\n</Package>\n";
}

std::string Attribute(const std::string& attributes, const std::string& values = "") {
    return "<SpecAttribute " + attributes + " > \n" + values + "</SpecAttribute>\n";
}

struct Loaded {
    std::vector<std::string> problems;  // kind and message of each
    VELFeatContainer* container = nullptr;
    VELSpecObject* feature = nullptr;
};

Loaded Load(const std::string& attribute, const std::string& classAttributes = kClass) {
    Loaded loaded;
    loaded.container = VELFeatContainer::Create("Model");
    loaded.container->DefineStartUp("Part", {VELAttributeSpec::Single("Count", tk_integer)});
    VELXMLLoader loader;
    loader.SetKeepUuids(true);
    VELIContainer_var face(loaded.container);
    int created = 0;
    const std::string text = Document(attribute, classAttributes);
    EXPECT_EQ(loader.Load(face.get(), text.c_str(), created), S_OK);
    for (const VELXMLLoadProblem& problem : loader.Problems()) {
        loaded.problems.push_back(std::to_string(problem.kind) + " " + problem.message);
    }
    if (loaded.container->MemberCount() == 1) {
        loaded.feature = dynamic_cast<VELSpecObject*>(loaded.container->Member(0));
    }
    return loaded;
}

struct Case {
    const char* what;
    std::string attribute;
    std::vector<std::string> problems;
};

std::string Problem(VELXMLLoadProblem::Kind kind, const std::string& message) {
    return std::to_string(kind) + " " + message;
}

const std::string kMalformed =
    Problem(VELXMLLoadProblem::MalformedElement,
            "attribute element with attributes that are not the format's");

std::string BadStamp(const char* text) {
    return Problem(
        VELXMLLoadProblem::BadNumber,
        std::string("unreadable or out-of-range attribute update stamp \"") + text + "\"");
}

std::string BadDouble(const char* text) {
    return Problem(VELXMLLoadProblem::BadNumber,
                   std::string("unreadable or out-of-range double \"") + text + "\"");
}

std::string Stamped(const char* stamp) {
    return Attribute(
        std::string("Name=\"Count\" Type=\"Integer\" MultiValuated=\"No\" UpdateStamp=\"") + stamp +
        "\"");
}

std::string Ratio(const char* value) {
    return Attribute("Name=\"Ratio\" Type=\"Double\" MultiValuated=\"No\"",
                     std::string("<Value Value=\"") + value + "\" Modified=\"No\" /> \n");
}

TEST(LoadFastPath, ProblemsOfAttributeElementsAndNumbersAreTheDefinedOnes) {
    const Case cases[] = {
        {"every attribute",
         Attribute("Name=\"Count\" Type=\"Integer\" MultiValuated=\"No\" "
                   "Access=\"Public\" UpdateFacet=\"IN\" UpdateStamp=\"3\""),
         {}},
        {"another order",
         Attribute("UpdateStamp=\"3\" Type=\"Integer\" Name=\"Count\" "
                   "MultiValuated=\"No\""),
         {}},
        {"a name twice",
         Attribute("Name=\"Count\" Type=\"Integer\" MultiValuated=\"No\" "
                   "Name=\"Other\""),
         {}},
        {"an unknown attribute",
         Attribute("Name=\"Count\" Type=\"Integer\" MultiValuated=\"No\" Bogus=\"1\""),
         {kMalformed}},
        {"no MultiValuated", Attribute("Name=\"Count\" Type=\"Integer\""), {kMalformed}},
        {"no Name", Attribute("Type=\"Integer\" MultiValuated=\"No\""), {kMalformed}},
        {"stamp 0", Stamped("0"), {}},
        {"stamp with zeros", Stamped("007"), {}},
        {"smallest stamp", Stamped("-2147483648"), {}},
        {"largest stamp", Stamped("2147483647"), {}},
        {"stamp beyond int", Stamped("2147483648"), {BadStamp("2147483648")}},
        {"stamp of twenty digits",
         Stamped("99999999999999999999"),
         {BadStamp("99999999999999999999")}},
        {"stamp of eighteen digits",
         Stamped("100000000000000000"),
         {BadStamp("100000000000000000")}},
        {"stamp after text", Stamped("12abc"), {BadStamp("12abc")}},
        {"stamp with plus", Stamped("+5"), {BadStamp("+5")}},
        {"stamp with blank", Stamped(" 5"), {BadStamp(" 5")}},
        {"minus alone", Stamped("-"), {BadStamp("-")}},
        {"empty stamp", Stamped(""), {BadStamp("")}},
        {"exported double", Ratio("1.50000000000000e+00"), {}},
        {"exported negative double", Ratio("-2.25000000000000e-07"), {}},
        {"exact double", Ratio("1.0000000000000002e+00"), {}},
        {"exported form at the fast bound", Ratio("-9.99999999999999e+280"), {}},
        {"exported form of a normal double", Ratio("2.22507385850720e-308"), {}},
        {"exported form beyond the largest double",
         Ratio("1.79769313486232e+308"),
         {BadDouble("1.79769313486232e+308")}},
        {"exported form with four exponent digits", Ratio("1.5e+0001"), {}},
        {"exported form without digits after the point", Ratio("1.e+00"), {}},
        {"short double", Ratio("1.5"), {}},
        {"comma double", Ratio("1,50000000000000e+00"), {}},
        {"exported form out of range",
         Ratio("1.00000000000000e+400"),
         {BadDouble("1.00000000000000e+400")}},
        {"infinity", Ratio("inf"), {}},
        {"double after text", Ratio("1.50000000000000e+00x"), {BadDouble("1.50000000000000e+00x")}},
        {"no number", Ratio("abc"), {BadDouble("abc")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded = Load(c.attribute);
        EXPECT_EQ(loaded.problems, c.problems);
        EXPECT_NE(loaded.feature, nullptr);
        loaded.container->Release();
    }
}

// The feature element's attributes, read with the texts that the elements before held.
TEST(LoadFastPath, FeatureElementsWithAttributesThatAreNotTheFormatsAreReported) {
    const std::string malformed =
        Problem(VELXMLLoadProblem::MalformedElement,
                "feature element with attributes that are not the format's");
    const struct {
        const char* what;
        std::string attributes;
        std::vector<std::string> problems;
    } cases[] = {
        {"exported", kClass, {}},
        {"another order", std::string("Type=\"Part\" Name=\"P\" Uuid=\"") + kUuid + "\"", {}},
        {"every link",
         kClass + " SuperName=\"S\" Father=\"" + kUuid + "\" UpdateVersion=\"2\"",
         {}},
        {"an unknown attribute", kClass + " Bogus=\"1\"", {malformed}},
        {"no Name", std::string("Uuid=\"") + kUuid + "\" Type=\"Part\"", {malformed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded = Load("", c.attributes);
        EXPECT_EQ(loaded.problems, c.problems);
        loaded.container->Release();
    }
}

// What the loader does with the slot: an External attribute kept with its stamp, the access of
// an added attribute, the startup's kept for a declared one.
TEST(LoadFastPath, AttributesThatTheConversionFoundOrMissedGetTheirExternalAndAccess) {
    Loaded loaded = Load(
        Attribute("Name=\"Count\" Type=\"Integer\" MultiValuated=\"No\" Access=\"Private\"",
                  "<Value Value=\"4\" Modified=\"No\" /> \n") +
        Attribute("Name=\"Added\" Type=\"Integer\" MultiValuated=\"No\" Access=\"Private\"",
                  "<Value Value=\"5\" Modified=\"No\" /> \n") +
        Attribute("Name=\"Outside\" Type=\"External\" MultiValuated=\"No\" UpdateStamp=\"9\"") +
        Attribute("Name=\"Odd\" Type=\"Integer\" MultiValuated=\"No\" Access=\"Sideways\"",
                  "<Value Value=\"6\" Modified=\"No\" /> \n"));
    ASSERT_NE(loaded.feature, nullptr);
    VELSpecObject& feature = *loaded.feature;
    const int count = feature.SlotOfName("Count");
    const int added = feature.SlotOfName("Added");
    const int outside = feature.SlotOfName("Outside");
    const int odd = feature.SlotOfName("Odd");
    ASSERT_GE(count, 0);
    ASSERT_GE(added, 0);
    ASSERT_GE(outside, 0);
    ASSERT_GE(odd, 0);
    EXPECT_EQ(feature.AccessModeAt(static_cast<std::size_t>(count)), VELAccessPublic);
    EXPECT_EQ(feature.AccessModeAt(static_cast<std::size_t>(added)), VELAccessPrivate);
    EXPECT_EQ(feature.AccessModeAt(static_cast<std::size_t>(odd)), VELAccessPublic);
    EXPECT_EQ(feature.ValRootAt(static_cast<std::size_t>(outside)).GetUpdateStamp(), 9);
    EXPECT_EQ(feature.GetAttribute("Added").GetInteger(), 5);
    ASSERT_EQ(loaded.problems.size(), 1u);
    EXPECT_EQ(loaded.problems[0],
              Problem(VELXMLLoadProblem::BadAccess, "invalid access \"Sideways\""));
    loaded.container->Release();
}

}  // namespace

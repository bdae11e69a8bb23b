// The loader takes what the conversion read of each attribute element (its texts, whether all
// its attributes are the format's, the slot it found) instead of reading the element again,
// and checks the number forms that documents hold without the general readers. The problems
// it reports must be the ones that its definitions give, for the short forms and for the
// texts that take the general way.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VELFeatureModeler.h"
#include "VELUuid.h"
#include "VELXMLLoad.h"
#include "VELXMLServicesImportInternal.h"

namespace {

// Well-formed identity text. Load keeps identities, so a text that VELUuid reads as nil would add
// a BadIdentity problem to each case that uses it.
constexpr const char* kUuid = "0a000000-0000-4000-8000-00000000000a";

// Attributes that draw no problem by themselves, as the "exported" case below checks. What a test
// reports therefore comes from the attribute element or from what the test appends here.
const std::string kClass = std::string("Uuid=\"") + kUuid +
                           "\" Name=\"P\" Type=\"Part\" UpdateStamp=\"1\" MustBeRebuilt=\"0\"";

// A container document of one "Part" with one attribute element.
std::string Document(const std::string& attribute, const std::string& classAttributes = kClass) {
    return "<? xml version=\"1.0\" ?> \n<Package Name=\"Model\" > \n<Class " + classAttributes +
           " > \n" + attribute + "</Class>\n</Package>\n";
}

// values is raw markup placed between the tags, so a caller passes whole "Value" elements. Left
// empty, the element holds no value, which suits the cases about its own attributes.
std::string Attribute(const std::string& attributes, const std::string& values = "") {
    return "<SpecAttribute " + attributes + " > \n" + values + "</SpecAttribute>\n";
}

// Result of one Load. The caller must release container; feature belongs to it and is not to be
// used after that.
struct Loaded {
    std::vector<std::string> problems;  // kind and message of each
    VELFeatContainer* container = nullptr;
    VELSpecObject* feature = nullptr;
};

// Loads one "Part" that declares only "Count", so names such as "Ratio" or "Byte" reach the
// feature as added attributes. The load is not strict and must return S_OK: the problems it finds
// come back as texts in the order of the report, copied here because the loader ends with this
// function.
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
    // feature stays null unless the container holds exactly one member of the expected class, so
    // the tests check the pointer before they use it.
    if (loaded.container->MemberCount() == 1) {
        loaded.feature = dynamic_cast<VELSpecObject*>(loaded.container->Member(0));
    }
    return loaded;
}

// One row of the table: a label for the failure trace, the whole attribute element, and the
// complete list of expected problems in order. An empty list means that the load must report
// nothing.
struct Case {
    const char* what;
    std::string attribute;
    std::vector<std::string> problems;
};

// Must build the same text as Load does: the kind as a number, a blank, the message. With an empty
// message it ends after the blank, and the tests that also compare lines append the rest, as in
// Problem(kind, "") + "3 element ...", which matches the form of LoadText.
std::string Problem(VELXMLLoadProblem::Kind kind, const std::string& message) {
    return std::to_string(kind) + " " + message;
}

// One message serves an unknown attribute and a missing "Name" or "MultiValuated" alike; it does
// not name the attribute at fault.
const std::string kMalformed =
    Problem(VELXMLLoadProblem::MalformedElement,
            "attribute element with attributes that are not the format's");

// The message quotes the text as the document holds it, blanks and signs included, so " 5" and "5"
// give different expectations.
std::string BadStamp(const char* text) {
    return Problem(
        VELXMLLoadProblem::BadNumber,
        std::string("unreadable or out-of-range attribute update stamp \"") + text + "\"");
}

std::string BadDouble(const char* text) {
    return Problem(VELXMLLoadProblem::BadNumber,
                   std::string("unreadable or out-of-range double \"") + text + "\"");
}

// The other attributes are valid and there is no value, so the stamp is the only text that can be
// reported. The value text test below uses this element too.
std::string Stamped(const char* stamp) {
    return Attribute(
        std::string("Name=\"Count\" Type=\"Integer\" MultiValuated=\"No\" UpdateStamp=\"") + stamp +
        "\"");
}

// "Ratio" is not declared by the startup of "Part", so its type comes from the element alone.
std::string Ratio(const char* value) {
    return Attribute("Name=\"Ratio\" Type=\"Double\" MultiValuated=\"No\"",
                     std::string("<Value Value=\"") + value + "\" Modified=\"No\" /> \n");
}

TEST(LoadFastPath, ProblemsOfAttributeElementsAndNumbersAreTheDefinedOnes) {
    // The stamps sit on both sides of the int range: 2147483647 passes and 2147483648 is reported.
    // Eighteen digits still fit 64 bits and must fail on range, while twenty digits overflow 64
    // bits as well. Among the doubles, 1.79769313486232e+308 is the largest double rounded up to
    // 14 decimals, so it lies beyond the range. 2.22507385850720e-308 is the smallest normal
    // double rounded down, just below the normal range, and is accepted. Leading zeros, a comma in
    // the exported form and "inf" draw no problem.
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
    // Each row gets a container of its own, so no identity or problem carries over. The feature
    // must exist even where a problem is expected: a bad attribute element does not cost the
    // feature.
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
    // Differs from kMalformed in its first word: this one blames the feature element, not an
    // attribute element inside it.
    const std::string malformed =
        Problem(VELXMLLoadProblem::MalformedElement,
                "feature element with attributes that are not the format's");
    // "another order" also leaves out "UpdateStamp" and "MustBeRebuilt", which shows that they are
    // optional, while a missing "Name" is reported. In "every link" the "Father" is the feature's
    // own identity, and that draws no problem either.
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
    // The feature holds no attribute element here, so each problem must come from the "Class"
    // element's own attributes.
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
    // "Count" is the one attribute that the startup declares; the other three are added by the
    // load. "Outside" carries a stamp and no value, and "Odd" has an access word that the format
    // does not know.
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
    // These must stop the test, not just fail it: a negative slot cast to std::size_t below would
    // become a huge index.
    ASSERT_GE(count, 0);
    ASSERT_GE(added, 0);
    ASSERT_GE(outside, 0);
    ASSERT_GE(odd, 0);
    // The document says "Private" for both "Count" and "Added". The declared one stays public as
    // its startup has it, the added one takes the document's access, and "Odd" falls back to
    // public because "Sideways" cannot be read.
    EXPECT_EQ(feature.AccessModeAt(static_cast<std::size_t>(count)), VELAccessPublic);
    EXPECT_EQ(feature.AccessModeAt(static_cast<std::size_t>(added)), VELAccessPrivate);
    EXPECT_EQ(feature.AccessModeAt(static_cast<std::size_t>(odd)), VELAccessPublic);
    EXPECT_EQ(feature.ValRootAt(static_cast<std::size_t>(outside)).GetUpdateStamp(), 9);
    EXPECT_EQ(feature.GetAttribute("Added").GetInteger(), 5);
    // The size is asserted first because the next check indexes the list. One problem in all also
    // proves that the ignored access of "Count" goes unreported.
    ASSERT_EQ(loaded.problems.size(), 1u);
    EXPECT_EQ(loaded.problems[0],
              Problem(VELXMLLoadProblem::BadAccess, "invalid access \"Sideways\""));
    loaded.container->Release();
}

// A load of text into a fresh container that knows "Part".
struct Outcome {
    // The code is kept for the caller to judge, unlike in Load, since some of these loads must be
    // refused.
    long code = S_OK;
    int created = 0;
    std::vector<std::string> problems;  // kind, line and message of each
    // The caller releases it. After a refused load it is still there to be checked for members.
    VELFeatContainer* container = nullptr;
};

// Takes a whole document and leaves both modes to the caller. With keep false, identities such as
// "a" or "b" can stand in the documents: they tell elements apart without being reported as
// unreadable UUIDs.
Outcome LoadText(const std::string& text, bool keep, bool strict = false) {
    Outcome outcome;
    outcome.container = VELFeatContainer::Create("Model");
    outcome.container->DefineStartUp("Part", {VELAttributeSpec::Single("Count", tk_integer)});
    VELXMLLoader loader;
    loader.SetKeepUuids(keep);
    loader.SetStrict(strict);
    VELIContainer_var face(outcome.container);
    outcome.code = loader.Load(face.get(), text.c_str(), outcome.created);
    for (const VELXMLLoadProblem& problem : loader.Problems()) {
        // Unlike in Load, the line is part of the text, so the expected strings depend on the
        // exact line layout that Element and Package produce.
        outcome.problems.push_back(std::to_string(problem.kind) + " " +
                                   std::to_string(problem.line) + " " + problem.message);
    }
    return outcome;
}

std::string Element(const std::string& attributes, const std::string& tag = "Class") {
    return "<" + tag + " " + attributes + " > \n</" + tag + ">\n";
}

std::string Package(const std::string& elements) {
    return "<? xml version=\"1.0\" ?> \n<Package Name=\"Model\" > \n" + elements + "</Package>\n";
}

// Identities are read from their texts without the general reader: every text gives the
// identity that VELUuid reads, and a text that it reads as nil is reported.
TEST(LoadFastPath, IdentitiesAreTheOnesThatTheUuidReaderReads) {
    // Thirty-six characters with digits and letters in each group. The fixed variants change its
    // case, its length or its punctuation. No verdict is written beside them, because VELUuid
    // itself decides below what each text must give.
    const std::string canonical = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    std::vector<std::string> texts = {canonical,
                                      "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",
                                      "0a1B2c3D-4e5F-4a6B-8c7D-9e0F1a2B3c4D",
                                      "ffffffff-ffff-ffff-ffff-ffffffffffff",
                                      "00000000-0000-0000-0000-000000000000",
                                      canonical.substr(0, 35),
                                      canonical + "0",
                                      canonical + "-",
                                      "{" + canonical + "}",
                                      "",
                                      "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d"};
    // Each position with the bytes around the digit ranges, a dash or a digit in its place.
    for (std::size_t i = 0; i < canonical.size(); ++i) {
        // '/' and ':' enclose '0' to '9', '@' and 'G' enclose 'A' to 'F', and '`' and 'g' enclose
        // 'a' to 'f', so a range check that is off by one shows up. '7' stays readable in place of
        // a digit but not in place of a dash; '-' is the reverse.
        for (char c : {'/', ':', '@', 'G', '`', 'g', ' ', '-', '7'}) {
            // Would repeat the canonical text, which is in the list already: '-' at the four
            // dashes and '7' at index 21.
            if (c == canonical[i]) continue;
            std::string text = canonical;
            text[i] = c;
            texts.push_back(text);
        }
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The reference result: the loader's reading is compared with the general reader for the
        // same text, not with a value written into the test.
        const VELUuid expected(text.c_str());
        Outcome outcome =
            LoadText(Package(Element("Uuid=\"" + text + "\" Name=\"P\" Type=\"Part\"")), true);
        EXPECT_EQ(outcome.code, S_OK);
        // Holds for unreadable texts as well: a bad identity costs the feature its identity, not
        // its place in the container.
        ASSERT_EQ(outcome.container->MemberCount(), 1);
        auto* feature = dynamic_cast<VELSpecObject*>(outcome.container->Member(0));
        ASSERT_NE(feature, nullptr);
        if (expected.IsNil()) {
            EXPECT_EQ(outcome.problems,
                      std::vector<std::string>{Problem(VELXMLLoadProblem::BadIdentity, "") + "3 " +
                                               "no UUID to keep in \"" + text + "\""});
            // The feature must not be left without an identity: when the text gives none to keep,
            // it has another that is not nil.
            EXPECT_FALSE(feature->GetUUID()->IsNil());
        } else {
            EXPECT_TRUE(outcome.problems.empty());
            EXPECT_EQ(*feature->GetUUID(), expected);
        }
        outcome.container->Release();
    }
}

// The feature elements are collected without a lookup per element when the importer's index
// shows no "Uuid" twice; the problems of the other documents are the ones that the lookup of
// every element gives, in its order, in both modes.
TEST(LoadFastPath, FeatureElementsAreCollectedAsTheLookupOfEachCollectsThem) {
    // Identities are compared as texts here, so single letters do. The loads run with keep false,
    // otherwise each of them would also be reported as no UUID.
    const std::string a = Element("Uuid=\"a\" Name=\"A\" Type=\"Part\"");
    const std::string b = Element("Uuid=\"b\" Name=\"B\" Type=\"Part\"");
    // The same identity as in a, but written last, so that a collector that expects "Uuid" as the
    // first attribute would miss the repetition.
    const std::string aAgain = Element("Name=\"A2\" Type=\"Part\" Uuid=\"a\"");
    const std::string anonymous = Element("Name=\"N\" Type=\"Part\"");
    const std::string note = Element("Uuid=\"n\"", "Note");
    // The line is fixed at 3, so the rows that expect this problem must put note first.
    const std::string notAFeature = Problem(VELXMLLoadProblem::NotAFeature, "") +
                                    "3 element \"Note\" among the feature elements";
    auto malformed = [](int line) {
        return Problem(VELXMLLoadProblem::MalformedElement, "") + std::to_string(line) +
               " feature element with attributes that are not the format's";
    };
    auto twice = [](int line) {
        return Problem(VELXMLLoadProblem::DuplicateIdentity, "") + std::to_string(line) +
               " a second feature element of identity \"a\"";
    };
    const struct {
        const char* what;
        std::string elements;
        bool strict;
        long code;
        int created;
        std::vector<std::string> problems;
    } cases[] = {
        {"distinct identities", a + b, false, S_OK, 2, {}},
        {"elements without identity",
         anonymous + a + anonymous,
         false,
         S_OK,
         3,
         {malformed(3), malformed(7)}},
        {"an identity twice", a + b + a, false, VELXML_E_LOAD_REFUSED, 0, {twice(7)}},
        {"an identity twice, read after other attributes",
         a + aAgain,
         false,
         VELXML_E_LOAD_REFUSED,
         0,
         {twice(5)}},
        {"an identity twice beside one without",
         anonymous + a + aAgain,
         false,
         VELXML_E_LOAD_REFUSED,
         0,
         {twice(7)}},
        {"another element", note + a, false, S_OK, 1, {notAFeature}},
        {"another element, strict", note + a, true, VELXML_E_LOAD_REFUSED, 0, {notAFeature}},
        {"another element before an identity twice",
         note + a + aAgain,
         false,
         VELXML_E_LOAD_REFUSED,
         0,
         {notAFeature, twice(7)}},
        {"another element before an identity twice, strict",
         note + a + aAgain,
         true,
         VELXML_E_LOAD_REFUSED,
         0,
         {notAFeature}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome outcome = LoadText(Package(c.elements), false, c.strict);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.created, c.created);
        // Checks the count that the load returns against the container itself, so a refused load
        // must leave no member behind.
        EXPECT_EQ(outcome.container->MemberCount(), c.created);
        EXPECT_EQ(outcome.problems, c.problems);
        outcome.container->Release();
    }
}

// A feature element's own attributes are read as its conversion ends, but what they hold wrong
// is reported after every conversion, as a pass over the elements after the conversions
// reports it: a conversion's problem in a later element comes first, and refuses a strict load.
TEST(LoadFastPath, ProblemsOfFeatureElementsFollowThoseOfTheConversions) {
    const std::string first = Element(
        "Uuid=\"a\" Name=\"A\" Type=\"Part\" UpdateStamp=\"x\" Bogus=\"1\" "
        "UpdateVersion=\"300\"");
    const std::string second = "<Class Uuid=\"b\" Name=\"B\" Type=\"Part\" > \n" +
                               Attribute("Name=\"Count\" Type=\"Wrong\" MultiValuated=\"No\"") +
                               "</Class>\n";
    const std::string third = Element("Uuid=\"c\" Name=\"C\" Type=\"Part\" MustBeRebuilt=\"y\"");
    const std::string rejected =
        Problem(VELXMLLoadProblem::RejectedAttribute, "") + "6 invalid attribute type \"Wrong\"";
    const std::vector<std::string> all = {
        rejected,
        Problem(VELXMLLoadProblem::MalformedElement, "") +
            "3 feature element with attributes that are not the format's",
        Problem(VELXMLLoadProblem::BadNumber, "") +
            "3 unreadable or out-of-range update stamp \"x\"",
        Problem(VELXMLLoadProblem::BadNumber, "") +
            "3 unreadable or out-of-range update version \"300\"",
        Problem(VELXMLLoadProblem::BadNumber, "") +
            "9 unreadable or out-of-range must-be-rebuilt flag \"y\""};
    Outcome loose = LoadText(Package(first + second + third), false);
    EXPECT_EQ(loose.code, S_OK);
    // All three features are created: a rejected attribute or an unreadable mark is left out
    // without costing the feature.
    EXPECT_EQ(loose.created, 3);
    EXPECT_EQ(loose.problems, all);
    loose.container->Release();
    Outcome strict = LoadText(Package(first + second + third), false, true);
    EXPECT_EQ(strict.code, VELXML_E_LOAD_REFUSED);
    EXPECT_EQ(strict.container->MemberCount(), 0);
    EXPECT_EQ(strict.problems, std::vector<std::string>{rejected});
    strict.container->Release();
    // Without a conversion's problem, the first feature element's problem refuses it.
    Outcome refused = LoadText(Package(third + first), false, true);
    EXPECT_EQ(refused.code, VELXML_E_LOAD_REFUSED);
    EXPECT_EQ(refused.problems,
              std::vector<std::string>{Problem(VELXMLLoadProblem::BadNumber, "") +
                                       "3 unreadable or out-of-range must-be-rebuilt flag \"y\""});
    refused.container->Release();
}

}  // namespace

// One value text in each place that the load checks: what the load reports for it and the
// value that the conversion stores must not depend on which reader took the text (the
// conversion's short forms, or the general readers and the exact checks behind them).
TEST(LoadFastPath, ValueTextsAreReportedAndReadAlikeOnEveryPath) {
    // The order is used three times: as the index into Text::reported, as the index into whats,
    // and in the loop that casts an int to Place. A new place goes before kPlaces, which is the
    // count, and needs a column in each row.
    enum Place { kInteger, kOctet, kBoolean, kDouble, kBase64, kValueStamp, kStamp, kPlaces };
    struct Text {
        const char* text;
        // Per place, in the order above: 'x' when the load reports the text there.
        const char* reported;
    };
    // 400 is a multiple of four, so this is complete Base64 without padding. The bad twin has the
    // same length and differs in its last byte only, so a check that stops early would accept it.
    const std::string longBase64(400, 'Q');
    const std::string longBad = std::string(399, 'Q') + "!";
    const std::string digits18 = "123456789012345678";
    // For "256" the row ".xx.x.." reads: fine as integer, reported as octet and Boolean, fine as
    // double, reported as Base64, fine as both stamps. Some rows sit on an edge: "0x10" is valid
    // Base64 because it is four letters of that alphabet, "QR==" is accepted although its unused
    // bits are not zero, and 2.4703282292062327e-324 lies just under half the smallest double, so
    // it would round to zero. The pointers taken with c_str need the strings above to outlive this
    // table.
    const Text texts[] = {
        {"0", "....x.."},
        {"7", "....x.."},
        {"-7", ".xx.x.."},
        {"007", "....x.."},
        {"-0", "....x.."},
        {"", "xxxx.xx"},
        {" 5", "xxxxxxx"},
        {"5 ", "xxxxxxx"},
        {"+5", "xxxxxxx"},
        {"12abc", "xxxxxxx"},
        {"-", "xxxxxxx"},
        {"--1", "xxxxxxx"},
        {"255", "....x.."},
        {"256", ".xx.x.."},
        {"-1", ".xx.x.."},
        {"123456789", ".xx.x.."},
        {"1234567890", ".xx.x.."},
        {"2147483647", ".xx.x.."},
        {"2147483648", "xxx.xxx"},
        {"-2147483648", ".xx.x.."},
        {"-2147483649", "xxx.xxx"},
        {"000000000000000000001", "....x.."},
        {digits18.c_str(), "xxx.xxx"},
        {"9999999999999999999", "xxx.xxx"},
        {"1,5", "xxxxxxx"},
        {"0x10", "xxxx.xx"},
        {"inf", "xxx.xxx"},
        {"-inf", "xxx.xxx"},
        {"nan", "xxx.xxx"},
        {"NaN", "xxx.xxx"},
        {"0x1p3", "xxxxxxx"},
        {"1e5", "xxx.xxx"},
        {"12.5", "xxx.xxx"},
        {"1.50000000000000e+00", "xxx.xxx"},
        {"-1.23456789012345e-05", "xxx.xxx"},
        {"1.00000000000000e-09", "xxx.xxx"},
        {"1.00000000000000e+37", "xxx.xxx"},
        {"1.00000000000000e+400", "xxxxxxx"},
        {"1.79769313486232e+308", "xxxxxxx"},
        {"1,50000000000000e+00", "xxx.xxx"},
        {"1.0000000000000002e+00", "xxx.xxx"},
        {"-1.2345678901234567e+300", "xxx.xxx"},
        {"1.7976931348623157e+308", "xxx.xxx"},
        {"1.7976931348623159e+308", "xxxxxxx"},
        {"4.9406564584124654e-324", "xxx.xxx"},
        {"2.4703282292062327e-324", "xxxxxxx"},
        {"2.2250738585072014e-308", "xxx.xxx"},
        {"1.2345678901234567e+281", "xxx.xxx"},
        {"1.234567890123456e+10", "xxx.xxx"},
        {"1.23456789012345678e+10", "xxx.xxx"},
        {"1.234567890123456789e+10", "xxx.xxx"},
        {"1.0000000000000000e+0", "xxx.xxx"},
        {"1.0000000000000000e+0000", "xxx.xxx"},
        {"1.0000000000000000E+00", "xxx.xxx"},
        {"+1.0000000000000000e+00", "xxxxxxx"},
        {" 1.0000000000000000e+00", "xxxxxxx"},
        {"1.0000000000000000e+00 ", "xxxxxxx"},
        {"1.0000000000000000e+00x", "xxxxxxx"},
        {"1,0000000000000000e+00", "xxxxxxx"},
        {"QQ==", "xxxx.xx"},
        {"QUI=", "xxxx.xx"},
        {"QUJD", "xxxx.xx"},
        {"QR==", "xxxx.xx"},
        {"Q===", "xxxxxxx"},
        {"QQ", "xxxxxxx"},
        {"QQ=", "xxxxxxx"},
        {"Q Q=", "xxxxxxx"},
        {"=QQ=", "xxxxxxx"},
        {"QUJD=", "xxxxxxx"},
        {longBase64.c_str(), "xxxx.xx"},
        {longBad.c_str(), "xxxxxxx"},
    };
    // A Boolean is checked as an octet and reported with the same word. Base64 has a message of
    // its own, hence the null, which must be tested before it is made into a string.
    const char* const whats[kPlaces] = {"integer",
                                        "octet",
                                        "octet",
                                        "double",
                                        nullptr,
                                        "value update stamp",
                                        "attribute update stamp"};
    // Puts the text into one place of an otherwise valid element, so a problem can only come from
    // there. The value stamp needs a multi-valued attribute, and its value is a plain 1.
    auto element = [](Place place, const std::string& t) {
        const std::string value = "<Value Value=\"" + t + "\" Modified=\"No\" /> \n";
        switch (place) {
            case kInteger:
                return Attribute("Name=\"Count\" Type=\"Integer\" MultiValuated=\"No\"", value);
            case kOctet:
                return Attribute("Name=\"Byte\" Type=\"Binary\" MultiValuated=\"No\"", value);
            case kBoolean:
                return Attribute("Name=\"Flag\" Type=\"Boolean\" MultiValuated=\"No\"", value);
            case kDouble:
                return Attribute("Name=\"Ratio\" Type=\"Double\" MultiValuated=\"No\"", value);
            case kBase64:
                return Attribute("Name=\"Label\" Type=\"String\" MultiValuated=\"No\"",
                                 "<Value Base64EncodedValue=\"" + t + "\" Modified=\"No\" /> \n");
            case kValueStamp:
                return Attribute("Name=\"Counts\" Type=\"Integer\" MultiValuated=\"Yes\"",
                                 "<Value Value=\"1\" ValUpdateStamp=\"" + t + "\" /> \n");
            // Stands for kStamp, the one place left; kPlaces is the loop's bound and does not get
            // here.
            default:
                return Stamped(t.c_str());
        }
    };
    for (const Text& t : texts) {
        for (int p = 0; p < kPlaces; ++p) {
            const Place place = static_cast<Place>(p);
            SCOPED_TRACE(std::string(whats[p] ? whats[p] : "Base64") + " \"" + t.text + "\"");
            Loaded loaded = Load(element(place, t.text));
            // Asserted for reported texts too, because the stored value is compared in both cases.
            ASSERT_NE(loaded.feature, nullptr);
            std::vector<std::string> expected;
            if (t.reported[p] == 'x') {
                expected.push_back(place == kBase64
                                       ? Problem(VELXMLLoadProblem::BadBase64,
                                                 std::string("invalid Base64 \"") + t.text + "\"")
                                       : Problem(VELXMLLoadProblem::BadNumber,
                                                 std::string("unreadable or out-of-range ") +
                                                     whats[p] + " \"" + t.text + "\""));
            }
            EXPECT_EQ(loaded.problems, expected);
            VELSpecObject& feature = *loaded.feature;
            // The general reader's result is what the integer, the octet, the Boolean and the
            // value stamp must hold, even for a reported text. For the octets it is cut to eight
            // bits, so a number of 256 is expected as 0 and -1 as 255.
            const int number = VELXMLReadDecimalInt(t.text);
            switch (place) {
                case kInteger:
                    EXPECT_EQ(feature.GetAttribute("Count").GetInteger(), number);
                    break;
                case kOctet:
                    EXPECT_EQ(feature.GetAttribute("Byte").GetOctet(),
                              static_cast<unsigned char>(number));
                    break;
                case kBoolean:
                    EXPECT_EQ(feature.GetAttribute("Flag").GetBoolean(),
                              static_cast<unsigned char>(number));
                    break;
                case kDouble: {
                    double general = 0.0;
                    // The form with a comma is tried first and the general reader takes what it
                    // refuses. The order matters for texts such as "1,50000000000000e+00".
                    if (!ConvertCommaDouble(t.text, &general)) general = VELXMLReadDouble(t.text);
                    const double read = feature.GetAttribute("Ratio").GetDouble();
                    // Compares the bytes, because "nan" would not equal itself and "-0" would
                    // equal 0 with the sign lost.
                    EXPECT_EQ(std::memcmp(&read, &general, sizeof read), 0) << read;
                    break;
                }
                case kBase64: {
                    VELUnicodeString decoded;
                    // Invalid Base64 must leave the attribute with an empty string, not with the
                    // part decoded up to the bad character.
                    if (!VELXMLDecodeBase64Text(t.text, decoded)) decoded = VELUnicodeString();
                    EXPECT_EQ(feature.GetAttribute("Label").GetString(), decoded);
                    break;
                }
                case kValueStamp: {
                    const int slot = feature.SlotOfName("Counts");
                    ASSERT_GE(slot, 0);
                    EXPECT_EQ(
                        feature.ValRootAt(static_cast<std::size_t>(slot)).GetValueUpdateStamp(1),
                        number);
                    break;
                }
                default: {
                    const int slot = feature.SlotOfName("Count");
                    ASSERT_GE(slot, 0);
                    // Starts at 0, which is the stamp expected if the scan stores nothing for an
                    // unreadable text.
                    int stamp = 0;
                    VELXMLScanDecimalInt(t.text, stamp);
                    EXPECT_EQ(feature.ValRootAt(static_cast<std::size_t>(slot)).GetUpdateStamp(),
                              stamp);
                    break;
                }
            }
            loaded.container->Release();
        }
    }
    // The feature element's own numbers follow the rules of the attribute stamp and of the
    // octet: "UpdateStamp" and "MustBeRebuilt" within int, "UpdateVersion" within 0 to 255.
    const char* const marks[] = {"UpdateStamp", "MustBeRebuilt", "UpdateVersion"};
    // Runs parallel to marks: the attribute's name in the document there, the words of the message
    // here.
    const char* const markWhats[] = {"update stamp", "must-be-rebuilt flag", "update version"};
    for (const Text& t : texts) {
        for (int m = 0; m < 3; ++m) {
            SCOPED_TRACE(std::string(marks[m]) + " \"" + t.text + "\"");
            // Built without kClass, which already holds "UpdateStamp" and "MustBeRebuilt"; the
            // tested attribute would then stand twice in the element.
            const std::string classAttributes = std::string("Uuid=\"") + kUuid +
                                                "\" Name=\"P\" Type=\"Part\" " + marks[m] + "=\"" +
                                                t.text + "\"";
            Loaded loaded = Load("", classAttributes);
            ASSERT_NE(loaded.feature, nullptr);
            std::vector<std::string> expected;
            // Reuses the columns of the table: the version follows the octet's, the other two the
            // attribute stamp's. For "256" only "UpdateVersion" is reported.
            if (t.reported[m == 2 ? kOctet : kStamp] == 'x') {
                expected.push_back(Problem(VELXMLLoadProblem::BadNumber,
                                           std::string("unreadable or out-of-range ") +
                                               markWhats[m] + " \"" + t.text + "\""));
            }
            EXPECT_EQ(loaded.problems, expected);
            // The starting value is the one expected when the scan stores nothing: 1 for the
            // must-be-rebuilt flag, 0 for the stamp. The version is checked through its problems
            // only, not through a stored value.
            int number = m == 1 ? 1 : 0;
            VELXMLScanDecimalInt(t.text, number);
            if (m == 0) {
                EXPECT_EQ(loaded.feature->GetUpdateStamp(), number);
            } else if (m == 1) {
                EXPECT_EQ(loaded.feature->MustBeRebuilt(), number);
            }
            loaded.container->Release();
        }
    }
}

// The identity's digits are read eight at a time: bytes whose low bits or whose case bit make
// them look like digits, and bytes above ASCII, in every position, give what VELUuid reads.
TEST(LoadFastPath, IdentitiesWithLookalikeBytesAreTheOnesThatTheUuidReaderReads) {
    // Mixes lower and upper case within one text, so that the exact comparison at the end also
    // covers both cases of the letters.
    const std::string canonical = "9f8e7d6c-5b4a-4F3E-8D2C-1B0A9f8e7d6c";
    for (std::size_t i = 0; i < canonical.size(); ++i) {
        // '\xb0', '\xc1' and '\xe6' are '0', 'A' and 'f' with the top bit set. 'p' and 'y' are '0'
        // and '9' with the bit 0x40 added, 'P' and 'Y' the same letters in the other case, and '!'
        // is 'a' without that bit. None is a hexadecimal digit or a dash, so each must make the
        // identity unreadable in any position.
        for (char c : {'\x80', '\xb0', '\xc1', '\xe6', '\xff', '!', 'P', 'p', 'Y', 'y'}) {
            std::string text = canonical;
            text[i] = c;
            SCOPED_TRACE(i);
            // Goes through unsigned char because plain char may be signed, and '\xff' would then
            // be traced as -1 instead of 255.
            SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
            Outcome outcome =
                LoadText(Package(Element("Uuid=\"" + text + "\" Name=\"P\" Type=\"Part\"")), true);
            ASSERT_EQ(outcome.container->MemberCount(), 1);
            auto* feature = dynamic_cast<VELSpecObject*>(outcome.container->Member(0));
            ASSERT_NE(feature, nullptr);
            // One problem per text, however the bad byte falls within a block of eight digits.
            EXPECT_EQ(outcome.problems.size(), 1u);
            EXPECT_FALSE(feature->GetUUID()->IsNil());
            outcome.container->Release();
        }
    }
    // The counterpart of the loop: the unchanged text must be kept without a problem, so the loop
    // does not pass merely because the loader refuses this identity as a whole.
    Outcome outcome =
        LoadText(Package(Element("Uuid=\"" + canonical + "\" Name=\"P\" Type=\"Part\"")), true);
    ASSERT_EQ(outcome.container->MemberCount(), 1);
    EXPECT_TRUE(outcome.problems.empty());
    EXPECT_EQ(*dynamic_cast<VELSpecObject*>(outcome.container->Member(0))->GetUUID(),
              VELUuid(canonical.c_str()));
    outcome.container->Release();
}

// Import of feature documents: the entry point, feature elements, attribute elements, values,
// references, literals and the Base64 decoding, on hand-written documents.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "VELContainerServices.h"
#include "VELFeatureModeler.h"
#include "VELXMLServices.h"
#include "VELXMLServicesImportInternal.h"
#include "VELXMLStream.h"

namespace {

// Builds small documents out of tag strings, imports each one into a fresh container and compares
// the resulting features, values, stamps and log records with what the text asked for. The tag
// helpers only concatenate text, so a test opens and closes its elements itself, in document
// order. The fixture owns the container and the feature returned by the import from SetUp to
// TearDown, and the parameterized suites reuse it with one table row per test. The error log is
// shared static state, so it is cleared before each fixture test. Some later tests skip the entry
// point and call the converters or the Base64 decoder directly.
const std::string kHeader = "<? xml version=\"1.0\" ?> \n";
// The ids differ from one another, so a test decides by its choice whether a reference resolves: a
// Target that names an id for which the document has no Class stays unresolved.
constexpr const char* kUuidA = "0a000000-0000-4000-8000-00000000000a";
constexpr const char* kUuidB = "0b000000-0000-4000-8000-00000000000b";
constexpr const char* kUuidC = "0c000000-0000-4000-8000-00000000000c";

// Writes the opening tag only; the caller adds the body and kEndClass. The last argument replaces
// the default stamp and flag as a whole, so passing just an UpdateStamp leaves MustBeRebuilt
// absent, and an absent flag is imported as 1, not as the 0 of the default text.
std::string ClassTag(const char* uuid, const char* name, const char* type,
                     const std::string& more = "UpdateStamp=\"5\" MustBeRebuilt=\"0\" ") {
    return std::string("<Class Uuid=\"") + uuid + "\" Name=\"" + name + "\" Type=\"" + type +
           "\" " + more + "> \n";
}

// Writes the opening tag only. As in ClassTag, the last argument replaces both defaults at once:
// an empty string gives an element with neither UpdateFacet nor UpdateStamp. The kind and the Yes
// or No are passed as raw text, which lets tests write keywords that the import refuses.
std::string AttributeTag(const char* name, const char* type, const char* multi = "No",
                         const std::string& more = "UpdateFacet=\"NEUTRAL\" UpdateStamp=\"0\" ") {
    return std::string("<SpecAttribute Name=\"") + name + "\" Type=\"" + type +
           "\" MultiValuated=\"" + multi + "\" Access=\"Public\" " + more + "> \n";
}

// The value goes into the tag unescaped, so it must not hold a quote. Modified="No" makes it an
// ordinary value; the literal tests write their own tag with "Yes".
std::string ValueTag(const std::string& value) {
    return "<Value Value=\"" + value + "\" Modified=\"No\" /> \n";
}

// A negative stamp leaves ValUpdateStamp out, so that 0 can still be written as a real stamp.
std::string TargetTag(const char* uuid, int stamp = -1) {
    std::string tag = std::string("<Target TargetRef=\"") + uuid + "\" Modified=\"No\" ";
    if (stamp >= 0) tag += "ValUpdateStamp=\"" + std::to_string(stamp) + "\" ";
    return tag + "/> \n";
}

const std::string kEndAttribute = "</SpecAttribute>\n";
const std::string kEndClass = "</Class>\n";

// A feature document of one "Part" with one attribute element.
std::string OneAttributeDocument(const std::string& attribute) {
    // The header line itself acts as the root element, and the Class becomes its child. The root
    // is left unclosed at the end of the text, which the import accepts.
    return kHeader + ClassTag(kUuidA, "P", "Part") + attribute + kEndClass;
}

// Each test gets its own container. Tests that loop over cases call TearDown and SetUp themselves
// to start again with an empty one, and must then set result_ to null, because neither method does
// so.
class ImportDocument : public ::testing::Test {
protected:
    // "Part" brings no attributes of its own, so whatever a test finds on a Part came from the
    // document. "Typed" starts with three, for the case where the attribute is already there. The
    // three literal start-ups cover one value kind each.
    void SetUp() override {
        VELErrorLog::Clear();
        container_ = VELFeatContainer::Create("TestContainer");
        container_->DefineStartUp("Part");
        container_->DefineStartUp("Typed", {VELAttributeSpec::Single("Count", tk_integer),
                                            VELAttributeSpec::Single("Label", tk_string),
                                            VELAttributeSpec::List("Links", tk_shared)});
        container_->DefineLiteralStartUp("IntLit", tk_integer);
        container_->DefineLiteralStartUp("RealLit", tk_double);
        container_->DefineLiteralStartUp("TextLit", tk_string);
    }
    // Gives back the reference that the import returned and then the fixture's own reference to
    // the container. The pointers keep their old values, so a second call without a SetUp and a
    // reset of result_ would release the same objects again.
    void TearDown() override {
        if (result_) result_->Release();
        container_->Release();
    }

    // Hands the import a writable, null-terminated copy, so the caller's string stays as it was
    // and can be imported again. The returned feature lands in result_, where TearDown releases
    // it; a test that puts a borrowed pointer there has to take it out before the end.
    long Import(const std::string& document) {
        std::vector<char> text(document.begin(), document.end());
        text.push_back('\0');
        VELIContainer_var container(container_);
        VELXMLUnStream unstream;
        return unstream.UnStream(container, text.data(), result_);
    }

    // Members are counted from 0 in order of creation, which differs from document order when a
    // reference makes a later element convert early. The positions of list values, by contrast,
    // count from 1. The result is null for a member that is not a VELSpecObject.
    VELSpecObject* Feature(int index) const {
        return dynamic_cast<VELSpecObject*>(container_->Member(index));
    }
    // Returns the first feature with this name in creation order, or null. Tests use it where
    // references change the order of creation, and to show that an element made no feature.
    VELSpecObject* Named(const char* name) const {
        for (int i = 0; i < container_->MemberCount(); ++i) {
            VELSpecObject* feature = Feature(i);
            if (feature && feature->GetName() == name) return feature;
        }
        return nullptr;
    }
    // Returns null when the feature has no such attribute. The callers that read stamps from the
    // result use it directly, so they need the attribute to exist.
    static VELValRoot* ValuesOf(VELSpecObject* feature, const char* attribute) {
        VELSpecAttribute* a = feature->FindAttribute(attribute);
        return a ? feature->FindValRoot(a, 0) : nullptr;
    }
    // Returns -1 for an attribute that does not exist, which keeps it apart from an existing but
    // empty list with size 0.
    static int ListSize(VELSpecObject* feature, const char* attribute) {
        VELISpecAttrAccess_var access(feature);
        VELISpecAttrKey_var key = VELISpecAttrKey_var::Adopt(access->GetAttrKey(attribute));
        return key ? access->GetListSize(key) : -1;
    }
    // Goes through the access interface with a key looked up by name, and gives -1 when there is
    // no such attribute.
    static int Quality(VELSpecObject* feature, const char* attribute) {
        VELISpecAttrAccess_var access(feature);
        VELISpecAttrKey_var key = VELISpecAttrKey_var::Adopt(access->GetAttrKey(attribute));
        return key ? access->GetQuality(key) : -1;
    }
    static std::vector<VELErrorLogRecord> Log() { return VELErrorLog::Records(); }

    VELFeatContainer* container_ = nullptr;
    VELBaseUnknown* result_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Entry point

TEST_F(ImportDocument, NullContainerOrTextIsRejectedAndCreatesNothing) {
    VELXMLUnStream unstream;
    // A non-null marker that is compared but never dereferenced. It is kept in a local variable
    // and not in result_, since TearDown would call Release on it.
    VELBaseUnknown* untouched = reinterpret_cast<VELBaseUnknown*>(&unstream);
    VELBaseUnknown* result = untouched;
    std::string document = OneAttributeDocument("");
    EXPECT_EQ(unstream.UnStream(nullptr, document.data(), result), E_INVALIDARG);
    VELIContainer_var container(container_);
    EXPECT_EQ(unstream.UnStream(container, nullptr, result), E_INVALIDARG);
    EXPECT_EQ(result, untouched);
    EXPECT_EQ(container_->MemberCount(), 0);
}

TEST_F(ImportDocument, TextWithoutElementFailsAndLeavesResultAndLocale) {
    // The name is copied into a string because setlocale returns a pointer to storage that a later
    // call may overwrite.
    std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // Empty text, text without a tag and plain white space all count as having no root element,
    // which is a failure. A root without children is a different case and succeeds.
    for (const char* text : {"", "no element at all", "   \n"}) {
        EXPECT_EQ(Import(text), E_FAIL) << text;
        EXPECT_EQ(result_, nullptr);
    }
    EXPECT_EQ(before, std::setlocale(LC_NUMERIC, nullptr));
    EXPECT_EQ(container_->MemberCount(), 0);
}

TEST_F(ImportDocument, RootWithoutChildrenLeavesResultUntouched) {
    VELBaseUnknown* marker = container_;
    // A non-null start value shows that the import leaves the result alone here; with null, an
    // import that cleared it would look the same.
    result_ = marker;
    // The header alone is parsed as a root element that has no children, so there is nothing to
    // convert and the call still succeeds.
    EXPECT_EQ(Import(kHeader), S_OK);
    EXPECT_EQ(result_, marker);
    // The marker is the container without an extra reference. It has to leave result_ before
    // TearDown, which would otherwise release the container twice.
    result_ = nullptr;
    EXPECT_EQ(container_->MemberCount(), 0);
}

TEST_F(ImportDocument, ResultIsFirstFeatureAndLaterOnesAreCreated) {
    std::string document = kHeader + ClassTag(kUuidA, "First", "Part") + kEndClass +
                           ClassTag(kUuidB, "Second", "Part") + kEndClass;
    ASSERT_EQ(Import(document), S_OK);
    ASSERT_EQ(container_->MemberCount(), 2);
    EXPECT_EQ(result_, Feature(0));
    EXPECT_EQ(Feature(1)->GetName(), "Second");
    // The caller holds the one reference it was given, the container its own.
    EXPECT_EQ(Feature(1)->RefCount(), 1);
}

TEST_F(ImportDocument, FirstElementWithoutStartUpGivesNullAndLaterFeaturesExist) {
    // The result stands for the root's first child element, not for the first feature made. "Lost"
    // has no start-up and gives null, and "Kept" does not take its place although it becomes
    // member 0.
    std::string document = kHeader + ClassTag(kUuidA, "Lost", "NoSuchType") + kEndClass +
                           ClassTag(kUuidB, "Kept", "Part") + kEndClass;
    // Starts from a non-null value so that the null checked below proves that the import wrote it,
    // unlike the case of a root without children.
    result_ = container_;
    ASSERT_EQ(Import(document), S_OK);
    EXPECT_EQ(result_, nullptr);
    ASSERT_EQ(container_->MemberCount(), 1);
    EXPECT_EQ(Feature(0)->GetName(), "Kept");
}

TEST_F(ImportDocument, OnlyFirstTopLevelElementIsRead) {
    // Two complete roots follow one another here. The first is closed explicitly, so that the
    // second "<?>" is its sibling and not its child; its class "Out" is never reached.
    std::string document = "<?>" + ClassTag(kUuidA, "In", "Part") + kEndClass + "</?>" + "<?>" +
                           ClassTag(kUuidB, "Out", "Part") + kEndClass;
    ASSERT_EQ(Import(document), S_OK);
    ASSERT_EQ(container_->MemberCount(), 1);
    EXPECT_EQ(Feature(0)->GetName(), "In");
}

TEST_F(ImportDocument, ContainerDocumentCreatesNothingAndLogsEachClass) {
    // The classes are children of the Package element and so stand one level deeper than in a
    // feature document. Neither becomes a feature; each leaves a log record, in document order,
    // whose first parameter holds its Type.
    std::string document = kHeader + "<Package Uuid=\"" + kUuidC +
                           "\" Name=\"TestContainer\" UseNames=\"\"  > \n" +
                           ClassTag(kUuidA, "A", "Part") + kEndClass +
                           ClassTag(kUuidB, "B", "Typed") + kEndClass + "</Package>\n";
    ASSERT_EQ(Import(document), S_OK);
    EXPECT_EQ(result_, nullptr);
    EXPECT_EQ(container_->MemberCount(), 0);
    auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].parameters[0].second, "Part");
    EXPECT_EQ(log[1].parameters[0].second, "Typed");
}

// The process's numeric locale is never consulted or switched: a decimal comma locale in
// force does not change what is read, and nothing is switched during the call.
TEST_F(ImportDocument, NumbersAreReadWithoutTheLocale) {
    std::string before = std::setlocale(LC_NUMERIC, nullptr);
    std::string document = OneAttributeDocument(AttributeTag("R", "Double") +
                                                ValueTag("1.50000000000000e+000") + kEndAttribute);
    ASSERT_EQ(Import(document), S_OK);
    EXPECT_EQ(Feature(0)->GetAttribute("R").GetDouble(), 1.5);
    EXPECT_EQ(before, std::setlocale(LC_NUMERIC, nullptr));
}

// ---------------------------------------------------------------------------------------------
// Feature elements

TEST_F(ImportDocument, StampsFlagAndVersionOfTheDocumentWinOverTheWrites) {
    // Writing N is a change to the feature, yet the stamp 77 and the flag 0 are what remains, so
    // the document's values have to be applied after the attributes are converted. The 41 on the
    // attribute element is a separate stamp that belongs to the attribute's values.
    std::string document =
        kHeader +
        ClassTag(kUuidA, "P", "Part",
                 "UpdateStamp=\"77\" MustBeRebuilt=\"0\" UpdateVersion=\"300\" ") +
        AttributeTag("N", "Integer", "No", "UpdateFacet=\"OUT\" UpdateStamp=\"41\" ") +
        ValueTag("3") + kEndAttribute + kEndClass;
    ASSERT_EQ(Import(document), S_OK);
    VELSpecObject* p = Feature(0);
    EXPECT_EQ(p->GetAttribute("N").GetInteger(), 3);
    EXPECT_EQ(p->GetUpdateStamp(), 77);
    EXPECT_EQ(p->MustBeRebuilt(), 0);
    EXPECT_EQ(p->GetUpdateVersion().AsInteger(), 44);  // 300 modulo 256
    EXPECT_EQ(ValuesOf(p, "N")->GetUpdateStamp(), 41);
    EXPECT_EQ(Quality(p, "N"), VELQualityOut);
}

// One row: the text placed after the Type attribute, and the three numbers expected on the feature
// after the import.
struct StampCase {
    const char* name;
    const char* attributes;
    int stamp;
    int mustBeRebuilt;
    int version;
};
// GoogleTest shows a row by its name instead of the struct's raw bytes.
void PrintTo(const StampCase& c, std::ostream* out) {
    *out << c.name;
}

// Combines the fixture with a table row, so each row runs as its own test with a new container.
class ImportStamp : public ImportDocument, public ::testing::WithParamInterface<StampCase> {};

TEST_P(ImportStamp, FeatureStampsHaveDefinedValues) {
    const StampCase& c = GetParam();
    std::string document = kHeader + "<Class Uuid=\"" + kUuidA + "\" Name=\"P\" Type=\"Part\" " +
                           c.attributes + "> \n" + kEndClass;
    ASSERT_EQ(Import(document), S_OK);
    EXPECT_EQ(Feature(0)->GetUpdateStamp(), c.stamp);
    EXPECT_EQ(Feature(0)->MustBeRebuilt(), c.mustBeRebuilt);
    EXPECT_EQ(Feature(0)->GetUpdateVersion().AsInteger(), c.version);
}

// An absent flag reads as 1, an absent stamp or version as 0. Otherwise the leading number counts:
// " 12abc" gives 12 and "0x" gives 0, while "yes" has no digits and falls back to 1. The version
// 99999999999 first saturates at INT_MAX, whose low 8 bits are 255; -1 gives 255 as well. The row
// name becomes part of the test name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportStamp,
    ::testing::Values(
        StampCase{"Absent", "", 0, 1, 0},
        StampCase{"Given", "UpdateStamp=\"12\" MustBeRebuilt=\"0\" UpdateVersion=\"7\" ", 12, 0, 7},
        // A text that holds no number gives the value of an absent attribute.
        StampCase{"NotNumbers", "UpdateStamp=\"x1\" MustBeRebuilt=\"yes\" UpdateVersion=\"v\" ", 0,
                  1, 0},
        StampCase{"LeadingNumber", "UpdateStamp=\" 12abc\" MustBeRebuilt=\"0x\" ", 12, 0, 0},
        // Out of range: saturated at the int limits; a version keeps its low 8 bits.
        StampCase{"OutOfRange",
                  "UpdateStamp=\"99999999999\" MustBeRebuilt=\"-99999999999\" "
                  "UpdateVersion=\"99999999999\" ",
                  INT_MAX, INT_MIN, 255},
        StampCase{"NegativeVersion", "UpdateVersion=\"-1\" ", 0, 1, 255}),
    [](const auto& info) { return std::string(info.param.name); });

// One row: the alias attributes as written in the tag, and the alias the feature must end up with.
struct AliasCase {
    const char* name;
    const char* attributes;
    const char* alias;
};
// GoogleTest shows a row by its name instead of the struct's raw bytes.
void PrintTo(const AliasCase& c, std::ostream* out) {
    *out << c.name;
}

class ImportAlias : public ImportDocument, public ::testing::WithParamInterface<AliasCase> {};

TEST_P(ImportAlias, AliasComesFromBase64WhenPresentElseFromThePlainForm) {
    const AliasCase& c = GetParam();
    std::string document = kHeader + "<Class Uuid=\"" + kUuidA + "\" Name=\"P\" Type=\"Part\" " +
                           c.attributes + "> \n" + kEndClass;
    ASSERT_EQ(Import(document), S_OK);
    EXPECT_EQ(Feature(0)->GetAlias(), c.alias);
}

// Whether Base64EncodedAlias is present decides, not whether it can be used: an empty or broken
// one gives an empty alias and does not fall back to the plain text. In "Base64Wins" the groups
// aXQn, cyDD and qQ== decode to 3 + 3 + 1 bytes, "it's " followed by the two UTF-8 bytes C3 A9.
// The text "abc" is refused because its group of four is incomplete.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportAlias,
    ::testing::Values(
        AliasCase{"PlainOnly", "Alias=\"plain\" ", "plain"},
        AliasCase{"Base64Wins", "Alias=\"plain\" Base64EncodedAlias=\"aXQncyDDqQ==\" ",
                  "it's \xC3\xA9"},
        AliasCase{"EmptyBase64", "Alias=\"plain\" Base64EncodedAlias=\"\" ", ""},
        AliasCase{"BrokenBase64GivesEmpty", "Alias=\"plain\" Base64EncodedAlias=\"no!\" ", ""},
        AliasCase{
            "BrokenBase64AndPlaceholder",
            "Alias=\"VALUE_NOT_REPRESENTABLE_WITH_OLD_XML_STREAM-KOVRA_UPGRADE_NEEDED_FOR_NEW_"
            "STREAM_SUPPORT\" Base64EncodedAlias=\"abc\" ",
            ""},
        AliasCase{"Absent", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImportDocument, SameUuidTwiceMakesOneFeatureAndAppliesStampsAgain) {
    // The second element has the Uuid of the first, so its name Q and its attribute M are dropped,
    // but its stamp and flag still apply. The first element has no MustBeRebuilt and so sets 1;
    // the final 0 can only come from the second.
    std::string document = kHeader + ClassTag(kUuidA, "P", "Part", "UpdateStamp=\"1\" ") +
                           AttributeTag("N", "Integer") + ValueTag("1") + kEndAttribute +
                           kEndClass +
                           ClassTag(kUuidA, "Q", "Part", "UpdateStamp=\"9\" MustBeRebuilt=\"0\" ") +
                           AttributeTag("M", "Integer") + ValueTag("2") + kEndAttribute + kEndClass;
    ASSERT_EQ(Import(document), S_OK);
    ASSERT_EQ(container_->MemberCount(), 1);
    VELSpecObject* p = Feature(0);
    EXPECT_EQ(p->GetName(), "P");
    EXPECT_EQ(p->FindAttribute("M"), nullptr);
    EXPECT_EQ(p->GetUpdateStamp(), 9);
    EXPECT_EQ(p->MustBeRebuilt(), 0);
}

// An element converted first for a reference keeps the document's version, stamp and flag when
// the walk over the root's children reaches it; a later element of the same "Uuid" still
// applies its own.
TEST_F(ImportDocument, ElementConvertedForAReferenceKeepsItsStampsAndADuplicateAppliesItsOwn) {
    const std::string b = "UpdateStamp=\"77\" MustBeRebuilt=\"0\" UpdateVersion=\"3\" ";
    std::string document = kHeader + ClassTag(kUuidA, "A", "Part") +
                           AttributeTag("Next", "Shared") + TargetTag(kUuidB) + kEndAttribute +
                           kEndClass + ClassTag(kUuidB, "B", "Part", b) +
                           AttributeTag("N", "Integer") + ValueTag("1") + kEndAttribute + kEndClass;
    // Runs the same document without and then with a third element that repeats B's Uuid, to tell
    // B's own second visit by the root walk apart from a real duplicate.
    for (bool duplicate : {false, true}) {
        SCOPED_TRACE(duplicate);
        // A new container is needed per round, since features of the first round would already own
        // these Uuids. TearDown releases the old result but keeps the pointer, hence the reset to
        // null after SetUp.
        TearDown();
        SetUp();
        result_ = nullptr;
        std::string text = document;
        if (duplicate) {
            // The duplicate carries no MustBeRebuilt, so the flag goes from B's 0 to the default
            // 1, along with stamp 88 and version 4. Its name "C" is ignored, which is why the
            // feature is still found as "B".
            text += ClassTag(kUuidB, "C", "Part", "UpdateStamp=\"88\" UpdateVersion=\"4\" ") +
                    kEndClass;
        }
        ASSERT_EQ(Import(text), S_OK);
        ASSERT_EQ(container_->MemberCount(), 2);
        VELSpecObject* target = Named("B");
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(Named("A")->GetAttribute("Next").GetSpecObject(), target);
        EXPECT_EQ(target->GetUpdateStamp(), duplicate ? 88 : 77);
        EXPECT_EQ(target->MustBeRebuilt(), duplicate ? 1 : 0);
        EXPECT_EQ(target->GetUpdateVersion().AsInteger(), duplicate ? 4 : 3);
        EXPECT_EQ(target->GetAttribute("N").GetInteger(), 1);
    }
}

TEST_F(ImportDocument,
       ElementsWithoutUuidOrNameBecomeFeaturesAndOneWithoutTypeOnlyChecksAttributes) {
    // Without a Uuid there is nothing to recognize a duplicate by, so two identical elements make
    // two features. A Name that is absent becomes an empty name. Only the absent Type prevents a
    // feature, which leaves three members out of four elements.
    std::string document =
        kHeader + "<Class Name=\"NoUuid\" Type=\"Part\" > \n" + kEndClass +
        "<Class Name=\"NoUuid\" Type=\"Part\" > \n" + kEndClass +  // a second, separate feature
        "<Class Uuid=\"" + kUuidB + "\" Type=\"Part\" > \n" + kEndClass +  // empty name
        "<Class Uuid=\"" + kUuidC + "\" Name=\"NoType\" > \n" + AttributeTag("N", "integer") +
        kEndAttribute + kEndClass;
    ASSERT_EQ(Import(document), S_OK);
    ASSERT_EQ(container_->MemberCount(), 3);
    EXPECT_EQ(Feature(0)->GetName(), "NoUuid");
    EXPECT_EQ(Feature(1)->GetName(), "NoUuid");
    EXPECT_EQ(Feature(2)->GetName(), "");
    // The element without type creates nothing but its attributes are still checked.
    auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].parameters[0].second, "integer");
}

// ---------------------------------------------------------------------------------------------
// Attribute elements

struct KeywordCase {
    const char* name;
    std::string attribute;
    const char* message;
    const char* key;
    const char* value;
};
// GoogleTest shows a row by its name instead of the struct's raw bytes.
void PrintTo(const KeywordCase& c, std::ostream* out) {
    *out << c.name;
}

class ImportKeyword : public ImportDocument, public ::testing::WithParamInterface<KeywordCase> {};

TEST_P(ImportKeyword, UnknownKeywordIsLoggedAndChangesNothing) {
    const KeywordCase& c = GetParam();
    // A valid value follows the faulty tag on purpose: if the keyword were accepted, the value
    // would put an attribute on the feature and the check for an empty attribute list would fail.
    ASSERT_EQ(Import(OneAttributeDocument(c.attribute + ValueTag("1") + kEndAttribute)), S_OK);
    EXPECT_TRUE(Feature(0)->Attributes().empty());
    auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].severity, 'E');
    EXPECT_EQ(log[0].tag, "DRX-XML");
    EXPECT_EQ(log[0].message, c.message);
    EXPECT_EQ(log[0].number, 0);
    ASSERT_EQ(log[0].parameters.size(), 1u);
    EXPECT_EQ(log[0].parameters[0].first, c.key);
    EXPECT_EQ(log[0].parameters[0].second, c.value);
}

// Keywords match by exact case, so "integer" and "in" are refused. "List" is refused as a Type
// too; a list is asked for through MultiValuated. An absent Type is logged with an empty value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportKeyword,
    ::testing::Values(
        KeywordCase{"LowerCaseType", AttributeTag("N", "integer"), "Invalid attribute type", "type",
                    "integer"},
        KeywordCase{"ListKind", AttributeTag("N", "List"), "Invalid attribute type", "type",
                    "List"},
        KeywordCase{"MissingType",
                    "<SpecAttribute Name=\"N\" MultiValuated=\"No\" UpdateFacet=\"IN\" > \n",
                    "Invalid attribute type", "type", ""},
        KeywordCase{"LowerCaseQuality",
                    AttributeTag("N", "Integer", "No", "UpdateFacet=\"in\" UpdateStamp=\"0\" "),
                    "Invalid attribute quality", "quality", "in"},
        // The type is checked first: both wrong gives only the type record.
        KeywordCase{"BothWrong", AttributeTag("N", "Int", "No", "UpdateFacet=\"X\" "),
                    "Invalid attribute type", "type", "Int"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImportDocument, QualityKeywordsMapToTheirQualitiesAndAMissingOneIsNeutral) {
    // The third element has no UpdateFacet at all. That is accepted as neutral, whereas an unknown
    // keyword is logged and its attribute dropped.
    std::string document = OneAttributeDocument(
        AttributeTag("I", "Integer", "No", "UpdateFacet=\"IN\" ") + ValueTag("1") + kEndAttribute +
        AttributeTag("O", "Integer", "No", "UpdateFacet=\"OUT\" ") + ValueTag("1") + kEndAttribute +
        AttributeTag("D", "Integer", "No", "") + ValueTag("1") + kEndAttribute);
    ASSERT_EQ(Import(document), S_OK);
    EXPECT_EQ(Quality(Feature(0), "I"), VELQualityIn);
    EXPECT_EQ(Quality(Feature(0), "O"), VELQualityOut);
    EXPECT_EQ(Quality(Feature(0), "D"), VELQualityNeutral);
}

TEST_F(ImportDocument, MultiValuatedIsExactlyYes) {
    // Neither "yes" nor an absent MultiValuated makes a list. A single attribute takes each value
    // in turn, so "Lower" ends with 2.0, while "List" keeps both values.
    std::string document = OneAttributeDocument(
        AttributeTag("Lower", "Double", "yes") + ValueTag("1") + ValueTag("2") + kEndAttribute +
        "<SpecAttribute Name=\"Absent\" Type=\"Double\" > \n" + ValueTag("3") + kEndAttribute +
        AttributeTag("List", "Double", "Yes") + ValueTag("1") + ValueTag("2") + kEndAttribute);
    ASSERT_EQ(Import(document), S_OK);
    VELSpecObject* p = Feature(0);
    EXPECT_EQ(p->FindAttribute("Lower")->GetType(), tk_double);
    EXPECT_EQ(p->GetAttribute("Lower").GetDouble(), 2.0);  // the later value wins
    EXPECT_EQ(p->FindAttribute("Absent")->GetType(), tk_double);
    EXPECT_EQ(p->GetAttribute("Absent").GetDouble(), 3.0);
    // For a list the attribute's own type is tk_list and the Double of the document moves to the
    // element type.
    EXPECT_EQ(p->FindAttribute("List")->GetType(), tk_list);
    EXPECT_EQ(p->FindAttribute("List")->GetElementType(), tk_double);
    EXPECT_EQ(ListSize(p, "List"), 2);
}

TEST_F(ImportDocument, EmptyListElementMakesAnEmptyListAndEmptySingleElementAddsNothing) {
    // A list is created from its attribute element alone, with quality and stamp. A single
    // attribute needs at least one Value element before it is added to the feature, so
    // "EmptySingle" does not exist afterwards.
    std::string document = OneAttributeDocument(
        AttributeTag("EmptyList", "Integer", "Yes", "UpdateFacet=\"IN\" UpdateStamp=\"8\" ") +
        kEndAttribute + AttributeTag("EmptySingle", "Integer") + kEndAttribute);
    ASSERT_EQ(Import(document), S_OK);
    VELSpecObject* p = Feature(0);
    ASSERT_NE(p->FindAttribute("EmptyList"), nullptr);
    EXPECT_EQ(ListSize(p, "EmptyList"), 0);
    // The list stands as given, empty, as the document has it.
    VELISpecAttrAccess_var access(p);
    VELISpecAttrKey_var key = VELISpecAttrKey_var::Adopt(access->GetAttrKey("EmptyList"));
    EXPECT_TRUE(access->HasValue(key));
    EXPECT_EQ(Quality(p, "EmptyList"), VELQualityIn);
    EXPECT_EQ(ValuesOf(p, "EmptyList")->GetUpdateStamp(), 8);
    EXPECT_EQ(p->FindAttribute("EmptySingle"), nullptr);
}

TEST_F(ImportDocument, ExistingAttributeIsUsedAndItsStampAndQualitySet) {
    std::string document =
        kHeader + ClassTag(kUuidA, "T", "Typed") +
        AttributeTag("Count", "Integer", "No", "UpdateFacet=\"IN\" UpdateStamp=\"13\" ") +
        ValueTag("21") + kEndAttribute + kEndClass;
    ASSERT_EQ(Import(document), S_OK);
    VELSpecObject* t = Feature(0);
    // The start-up supplies Count, Label and Links. A size of 4 would mean that the import had
    // added a second Count instead of writing to the one that exists.
    EXPECT_EQ(t->Attributes().size(), 3u);
    EXPECT_EQ(t->GetAttribute("Count").GetInteger(), 21);
    EXPECT_EQ(ValuesOf(t, "Count")->GetUpdateStamp(), 13);
    EXPECT_EQ(Quality(t, "Count"), VELQualityIn);
}

TEST_F(ImportDocument, AttributeWithoutNameAddsNothing) {
    // The value 4 has no attribute to go to and is dropped. Unlike an unknown keyword, this leaves
    // no log record.
    std::string document =
        OneAttributeDocument("<SpecAttribute Type=\"Integer\" MultiValuated=\"No\" > \n" +
                             ValueTag("4") + kEndAttribute);
    ASSERT_EQ(Import(document), S_OK);
    EXPECT_TRUE(Feature(0)->Attributes().empty());
    EXPECT_TRUE(Log().empty());
}

// ---------------------------------------------------------------------------------------------
// Values

struct ValueCase {
    const char* name;
    const char* type;
    std::string valueElement;
    VELDrxValue expected;  // tk_null: no value set
};
// GoogleTest shows a row by its name instead of the struct's raw bytes.
void PrintTo(const ValueCase& c, std::ostream* out) {
    *out << c.name;
}

class ImportValue : public ImportDocument, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ImportValue, ValueTextConvertsToTheKindOfItsAttribute) {
    const ValueCase& c = GetParam();
    ASSERT_EQ(
        Import(OneAttributeDocument(AttributeTag("V", c.type) + c.valueElement + kEndAttribute)),
        S_OK);
    VELISpecAttrAccess_var access(Feature(0));
    VELISpecAttrKey_var key = VELISpecAttrKey_var::Adopt(access->GetAttrKey("V"));
    // The attribute must exist even in the rows that set no value: a Value element creates it, and
    // only the value itself stays unset.
    ASSERT_TRUE(key);
    if (c.expected.GetKind() == tk_null) {
        EXPECT_FALSE(access->HasValue(key));
        return;
    }
    ASSERT_TRUE(access->HasValue(key));
    VELDrxValue actual = Feature(0)->GetAttribute("V");
    // Compares through the getter that fits the expected kind. String is the only kind in the
    // table that reaches the default branch.
    switch (c.expected.GetKind()) {
        case tk_integer:
            EXPECT_EQ(actual.GetInteger(), c.expected.GetInteger());
            break;
        case tk_double:
            EXPECT_EQ(actual.GetDouble(), c.expected.GetDouble());
            break;
        case tk_boolean:
            EXPECT_EQ(actual.GetBoolean(), c.expected.GetBoolean());
            break;
        case tk_octet:
            EXPECT_EQ(actual.GetOctet(), c.expected.GetOctet());
            break;
        default:
            EXPECT_EQ(actual.GetString(), c.expected.GetString());
    }
}

// A null base64 leaves the attribute out, while "" writes an empty one. The import treats the two
// differently: the first uses the plain text, the second gives an empty string.
std::string StringValue(const std::string& plain, const char* base64) {
    std::string tag = "<Value Value=\"" + plain + "\" Modified=\"No\" ";
    if (base64) tag += std::string("Base64EncodedValue=\"") + base64 + "\" ";
    return tag + "/>\n";
}

const std::string kPlaceholder = VELXMLNotRepresentablePlaceholder;

// Whole numbers use the leading digits and saturate at the int limits; Binary keeps the low 8
// bits, so 300 gives 300 - 256 = 44. A comma counts as the decimal point in the full-length form
// with a lower-case exponent, so "1,25000000000000e+002" is 125. In the shorter or upper-case
// forms reading stops at the comma, and "2,5e+001" gives 2. An overflowing double becomes infinite
// and an underflowing one 0. For strings, a Base64 text that is present replaces the plain one
// even when it is empty or broken.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportValue,
    ::testing::Values(
        ValueCase{"Integer", "Integer", ValueTag("-42"), VELDrxValue(-42)},
        ValueCase{"IntegerLeadingDigits", "Integer", ValueTag("12abc"), VELDrxValue(12)},
        ValueCase{"IntegerNotANumber", "Integer", ValueTag("abc"), VELDrxValue(0)},
        ValueCase{"IntegerTooLarge", "Integer", ValueTag("99999999999"), VELDrxValue(INT_MAX)},
        ValueCase{"IntegerTooSmall", "Integer", ValueTag("-99999999999"), VELDrxValue(INT_MIN)},
        ValueCase{"Boolean257", "Boolean", ValueTag("257"), VELDrxValue::Boolean(true)},
        ValueCase{"Boolean0", "Boolean", ValueTag("0"), VELDrxValue::Boolean(false)},
        ValueCase{"Binary300", "Binary", ValueTag("300"), VELDrxValue::Octet(44)},
        ValueCase{"BinaryNegative", "Binary", ValueTag("-1"), VELDrxValue::Octet(255)},
        ValueCase{"Double", "Double", ValueTag("1.25000000000000e+002"), VELDrxValue(125.0)},
        ValueCase{"DoubleComma", "Double", ValueTag("1,25000000000000e+002"), VELDrxValue(125.0)},
        ValueCase{"DoubleShortComma", "Double", ValueTag("2,5e+001"), VELDrxValue(2.0)},
        ValueCase{"DoubleCommaNoExponent", "Double", ValueTag("3,5"), VELDrxValue(3.0)},
        ValueCase{"DoubleUpperExponentComma", "Double", ValueTag("1,25000000000000E+002"),
                  VELDrxValue(1.0)},
        ValueCase{"DoubleNotANumber", "Double", ValueTag("x"), VELDrxValue(0.0)},
        ValueCase{"DoubleOverflow", "Double", ValueTag("-1e999"), VELDrxValue(-HUGE_VAL)},
        ValueCase{"DoubleUnderflow", "Double", ValueTag("1e-999"), VELDrxValue(0.0)},
        ValueCase{"StringPlain", "String", StringValue("plain", nullptr), VELDrxValue("plain")},
        ValueCase{"StringBase64Wins", "String", StringValue("ignored", "w6k="),
                  VELDrxValue("\xC3\xA9")},
        ValueCase{"StringEmptyBase64", "String", StringValue("ignored", ""), VELDrxValue("")},
        ValueCase{"StringBrokenBase64GivesEmpty", "String", StringValue("plain", "%%%"),
                  VELDrxValue("")},
        ValueCase{"StringBrokenBase64AndPlaceholder", "String", StringValue(kPlaceholder, "%%%"),
                  VELDrxValue("")},
        ValueCase{"StringWithoutTexts", "String", "<Value Modified=\"No\" />\n", VELDrxValue()},
        ValueCase{"ExternalSetsNothing", "External", ValueTag("1"), VELDrxValue()}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// References

TEST_F(ImportDocument, ReferencesResolveInEitherOrderAndCycles) {
    // Covers a forward reference (A to B), a cycle (B back to A), a reference to itself and a
    // backward one (C to A). B is converted while A's attributes are still being read, so A must
    // already be known under its Uuid by then; registering a feature after its attributes would
    // break the cycle and the self reference.
    std::string document =
        kHeader + ClassTag(kUuidA, "A", "Part") + AttributeTag("Next", "Composite") +
        TargetTag(kUuidB) + kEndAttribute + kEndClass + ClassTag(kUuidB, "B", "Part") +
        AttributeTag("Back", "Shared") + TargetTag(kUuidA) + kEndAttribute +
        AttributeTag("Self", "Shared") + TargetTag(kUuidB) + kEndAttribute + kEndClass +
        ClassTag(kUuidC, "C", "Part") + AttributeTag("First", "Shared") + TargetTag(kUuidA) +
        kEndAttribute + kEndClass;
    ASSERT_EQ(Import(document), S_OK);
    ASSERT_EQ(container_->MemberCount(), 3);
    VELSpecObject* a = Named("A");
    VELSpecObject* b = Named("B");
    VELSpecObject* c = Named("C");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->GetAttribute("Next").GetSpecObject(), b);
    EXPECT_EQ(b->GetAttribute("Back").GetSpecObject(), a);
    EXPECT_EQ(b->GetAttribute("Self").GetSpecObject(), b);
    EXPECT_EQ(c->GetAttribute("First").GetSpecObject(), a);
}

TEST_F(ImportDocument, ForwardReferenceConvertsTargetOnTheSpot) {
    // C refers to B, which comes later: B is created while C's attributes convert, that is
    // before D, and the root walk then finds it converted.
    std::string document = kHeader + ClassTag(kUuidC, "C", "Part") +
                           AttributeTag("Next", "Shared") + TargetTag(kUuidB) + kEndAttribute +
                           kEndClass + ClassTag(kUuidA, "D", "Part") + kEndClass +
                           ClassTag(kUuidB, "B", "Part", "UpdateStamp=\"3\" ") + kEndClass;
    ASSERT_EQ(Import(document), S_OK);
    ASSERT_EQ(container_->MemberCount(), 3);
    EXPECT_EQ(Feature(0)->GetName(), "C");
    EXPECT_EQ(Feature(1)->GetName(), "B");
    EXPECT_EQ(Feature(2)->GetName(), "D");
    EXPECT_EQ(Feature(0)->GetAttribute("Next").GetSpecObject(), Feature(1));
    EXPECT_EQ(Feature(1)->GetUpdateStamp(), 3);
}

TEST_F(ImportDocument, ReferenceToElementBelowTheRootChildrenIsNotFound) {
    // The Group stands inside A's Class element, so "Deep" is not a child of the root. References
    // search the root's direct children only, so Next exists but holds no object, and the class
    // itself is not converted either.
    std::string document = kHeader + ClassTag(kUuidA, "A", "Part") +
                           AttributeTag("Next", "Shared") + TargetTag(kUuidB) + kEndAttribute +
                           "<Group>\n" + ClassTag(kUuidB, "Deep", "Part") + kEndClass +
                           "</Group>\n" + kEndClass;
    ASSERT_EQ(Import(document), S_OK);
    VELSpecObject* a = Named("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Named("Deep"), nullptr);
    EXPECT_EQ(a->GetAttribute("Next").GetSpecObject(), nullptr);
}

TEST_F(ImportDocument, ReferenceFindsOnlyClassElementsAndTheFirstOfAUuid) {
    // Three elements share B's Uuid. The reference passes over "Other", which comes first but is
    // not a Class, and takes FirstB. When the root walk then reaches the other two, their Uuid is
    // in use and they make no feature.
    std::string document =
        kHeader + ClassTag(kUuidA, "A", "Part") + AttributeTag("Next", "Shared") +
        TargetTag(kUuidB) + kEndAttribute + kEndClass + "<Other Uuid=\"" + kUuidB +
        "\" Name=\"NotClass\" Type=\"Part\" > \n</Other>\n" + ClassTag(kUuidB, "FirstB", "Part") +
        kEndClass + ClassTag(kUuidB, "SecondB", "Part") + kEndClass;
    ASSERT_EQ(Import(document), S_OK);
    VELSpecObject* a = Named("A");
    VELSpecObject* first = Named("FirstB");
    ASSERT_TRUE(a && first);
    EXPECT_EQ(a->GetAttribute("Next").GetSpecObject(), first);
    EXPECT_EQ(Named("SecondB"), nullptr);
    EXPECT_EQ(Named("NotClass"), nullptr);  // its Uuid was taken by FirstB already
}

TEST_F(ImportDocument, ReferenceFallsBackOnUsedCatalogs) {
    // The empty catalog is attached first, so the search has to continue past a catalog without a
    // match before it reaches the one that holds the screw.
    VELFeatContainer* empty = VELFeatContainer::CreateCatalog("EmptyCat");
    VELFeatContainer* catalog = VELFeatContainer::CreateCatalog("Parts");
    catalog->DefineStartUp("Screw");
    VELSpecObject* screw = catalog->CreateFeature("Screw", "M4");
    ASSERT_EQ(container_->UseCatalog(empty), S_OK);
    ASSERT_EQ(container_->UseCatalog(catalog), S_OK);
    // The catalog assigns the screw's Uuid, so the document is built around the value read back
    // from it.
    std::string screwUuid = screw->GetUUID()->ToString();
    std::string document = kHeader + ClassTag(kUuidA, "A", "Part") +
                           AttributeTag("Fix", "Shared", "Yes") + TargetTag(screwUuid.c_str(), 5) +
                           TargetTag(kUuidC, 6) + TargetTag(screwUuid.c_str(), 7) + kEndAttribute +
                           kEndClass;
    ASSERT_EQ(Import(document), S_OK);
    VELSpecObject* a = Named("A");
    ASSERT_NE(a, nullptr);
    // Three targets give two values: kUuidC is found neither in the document nor in a catalog and
    // adds no entry. The second screw therefore lands at position 2 and must bring its stamp 7
    // there, not the 6 of the skipped target.
    ASSERT_EQ(ListSize(a, "Fix"), 2);
    EXPECT_EQ(a->GetAttribute("Fix", 1).GetSpecObject(), screw);
    EXPECT_EQ(a->GetAttribute("Fix", 2).GetSpecObject(), screw);
    // The unresolved reference set nothing, and the stamps stay with their values.
    EXPECT_EQ(ValuesOf(a, "Fix")->GetValueUpdateStamp(1), 5);
    EXPECT_EQ(ValuesOf(a, "Fix")->GetValueUpdateStamp(2), 7);
    // The screw is referenced where it is and not copied, so A remains the container's only
    // member.
    EXPECT_EQ(container_->MemberCount(), 1);
    // The test holds its own reference to each catalog from CreateCatalog and gives it back here;
    // the fixture knows nothing of them.
    empty->Release();
    catalog->Release();
}

TEST_F(ImportDocument, ValueStampsGoToThePositionWhereTheValueLanded) {
    // Of the five targets, the second has no TargetRef and the third names an unknown id, so the
    // list becomes B, A, B. Their stamps 12 and 13 must vanish with them: position 2 gets 14,
    // which the fourth target carries. Counting elements instead of written values would put the
    // stamps in the wrong places.
    std::string document =
        kHeader + ClassTag(kUuidA, "A", "Part") + AttributeTag("L", "Shared", "Yes") +
        TargetTag(kUuidB, 11) + "<Target Modified=\"No\" ValUpdateStamp=\"12\" /> \n" +
        TargetTag("0d000000-0000-4000-8000-00000000000d", 13) + TargetTag(kUuidA, 14) +
        TargetTag(kUuidB) + kEndAttribute + kEndClass + ClassTag(kUuidB, "B", "Part") + kEndClass;
    ASSERT_EQ(Import(document), S_OK);
    VELSpecObject* a = Named("A");
    VELSpecObject* b = Named("B");
    ASSERT_TRUE(a && b);
    ASSERT_EQ(ListSize(a, "L"), 3);
    EXPECT_EQ(a->GetAttribute("L", 1).GetSpecObject(), b);
    EXPECT_EQ(a->GetAttribute("L", 2).GetSpecObject(), a);
    EXPECT_EQ(a->GetAttribute("L", 3).GetSpecObject(), b);
    VELValRoot* values = ValuesOf(a, "L");
    EXPECT_EQ(values->GetValueUpdateStamp(1), 11);
    EXPECT_EQ(values->GetValueUpdateStamp(2), 14);
    EXPECT_NE(values->GetValueUpdateStamp(3), 0);  // no stamp in the document: the write's own
}

TEST_F(ImportDocument, SkippedValueElementMovesNoLaterStamp) {
    // The two odd elements behave differently. "x" is no number but still writes a 0, so it takes
    // position 2 with stamp 22. The element without a Value attribute writes nothing, so the last
    // value lands at position 3 and takes stamp 24.
    std::string document = kHeader + ClassTag(kUuidA, "A", "Part") +
                           AttributeTag("L", "Integer", "Yes") +
                           "<Value Value=\"1\" Modified=\"No\" ValUpdateStamp=\"21\" /> \n" +
                           "<Value Value=\"x\" Modified=\"No\" ValUpdateStamp=\"22\" /> \n" +
                           "<Value Modified=\"No\" ValUpdateStamp=\"23\" /> \n" +
                           "<Value Value=\"3\" Modified=\"No\" ValUpdateStamp=\"24\" /> \n" +
                           kEndAttribute + kEndClass;
    ASSERT_EQ(Import(document), S_OK);
    VELSpecObject* a = Feature(0);
    ASSERT_EQ(ListSize(a, "L"), 3);
    EXPECT_EQ(a->GetAttribute("L", 2).GetInteger(), 0);
    EXPECT_EQ(ValuesOf(a, "L")->GetValueUpdateStamp(1), 21);
    EXPECT_EQ(ValuesOf(a, "L")->GetValueUpdateStamp(2), 22);
    EXPECT_EQ(ValuesOf(a, "L")->GetValueUpdateStamp(3), 24);
}

// ---------------------------------------------------------------------------------------------
// Literals

std::string LiteralDocument(const char* type, const char* keyword, const char* value,
                            const char* mustBeRebuilt = "0") {
    return kHeader +
           ClassTag(kUuidA, "L", type,
                    std::string("UpdateStamp=\"4\" MustBeRebuilt=\"") + mustBeRebuilt +
                        "\" Literal=\"1\" ") +
           "<SpecAttribute Name=\"L\" Type=\"" + keyword +
           "\" MultiValuated=\"No\" Access=\"Public\" > \n" + "<Value Value=\"" + value +
           "\" Modified=\"Yes\" /> \n" + kEndAttribute + kEndClass;
}

TEST_F(ImportDocument, LiteralValuesAreSetAndTheDocumentFlagWins) {
    struct {
        const char* type;
        const char* keyword;
        const char* value;
        VELDrxValue expected;
    } cases[] = {{"IntLit", "Integer", "42", VELDrxValue(42)},
                 {"RealLit", "Double", "2,50000000000000e-001", VELDrxValue(0.25)},
                 {"TextLit", "String", "it is", VELDrxValue("it is")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Each case needs a new container because every document uses the same Uuid. result_ is
        // reset by hand, as TearDown releases it without clearing it.
        TearDown();
        SetUp();
        result_ = nullptr;
        ASSERT_EQ(Import(LiteralDocument(c.type, c.keyword, c.value)), S_OK);
        // The start-up type makes the feature a literal, so the cast fails if the import built an
        // ordinary feature. The real case also goes through the decimal comma form: 2.5 times 10
        // to the power -1 is 0.25.
        auto* literal = dynamic_cast<VELSpecLiteral*>(Feature(0));
        ASSERT_NE(literal, nullptr);
        VELDrxValue value;
        literal->GetValue(value);
        if (c.expected.GetKind() == tk_string) {
            EXPECT_EQ(value.GetString(), c.expected.GetString());
        } else if (c.expected.GetKind() == tk_double) {
            EXPECT_EQ(value.GetDouble(), c.expected.GetDouble());
        } else {
            EXPECT_EQ(value.GetInteger(), c.expected.GetInteger());
        }
        // Writing the value marked the literal and notified the update; the document's flag
        // and stamp are applied after it.
        ASSERT_EQ(literal->Notifications().size(), 1u);
        EXPECT_EQ(literal->Notifications()[0], VELSpecRoot::UpdateEvent());
        EXPECT_EQ(literal->MustBeRebuilt(), 0);
        EXPECT_EQ(literal->GetUpdateStamp(), 4);
        // The body's attribute is found or added on the literal like any other.
        EXPECT_NE(literal->FindAttribute("L"), nullptr);
    }
}

TEST_F(ImportDocument, LiteralMarkOnAFeatureThatIsNoLiteralWritesAnOrdinaryValue) {
    // "Part" is no literal, so the "Yes" mark has no effect: 8 is written like any other attribute
    // value and no update notification follows.
    std::string document = OneAttributeDocument(
        AttributeTag("N", "Integer") + "<Value Value=\"8\" Modified=\"Yes\" /> \n" + kEndAttribute);
    ASSERT_EQ(Import(document), S_OK);
    EXPECT_EQ(Feature(0)->GetAttribute("N").GetInteger(), 8);
    EXPECT_TRUE(Feature(0)->Notifications().empty());
}

TEST_F(ImportDocument, LiteralMarkWithoutValueSetsNothing) {
    // The class carries no Literal attribute and is still created as a literal, so the start-up
    // decides. The marked element has no Value text, so nothing is written and no notification is
    // sent.
    std::string document = kHeader + ClassTag(kUuidA, "L", "IntLit") +
                           "<SpecAttribute Name=\"L\" Type=\"Integer\" MultiValuated=\"No\" > \n" +
                           "<Value Modified=\"Yes\" /> \n" + kEndAttribute + kEndClass;
    ASSERT_EQ(Import(document), S_OK);
    auto* literal = dynamic_cast<VELSpecLiteral*>(Feature(0));
    ASSERT_NE(literal, nullptr);
    EXPECT_TRUE(literal->Notifications().empty());
}

TEST_F(ImportDocument, WriteLiteralValueNotifiesOnlyWhenNotMarkedYet) {
    VELSpecLiteral* literal = container_->CreateLiteral("L", tk_integer, VELDrxValue(1));
    // Clears the flag so that the first write finds the literal unmarked. That write sets the flag
    // to 1 and notifies once; the second finds it already set, changes the value to 43 and adds no
    // notification.
    literal->SetMustBeRebuilt(0);
    // tk_long is accepted in place of the literal's own tk_integer and converts the text in the
    // same way.
    WriteLiteralValue(tk_long, "42", literal);
    VELDrxValue value;
    literal->GetValue(value);
    EXPECT_EQ(value.GetInteger(), 42);
    EXPECT_EQ(literal->MustBeRebuilt(), 1);
    EXPECT_EQ(literal->Notifications().size(), 1u);
    WriteLiteralValue(tk_integer, "43", literal);
    literal->GetValue(value);
    EXPECT_EQ(value.GetInteger(), 43);
    EXPECT_EQ(literal->Notifications().size(), 1u);
    WriteLiteralValue(tk_integer, nullptr, literal);  // nothing to set
    // A null literal is ignored just as a null text is; the value 43 checked below shows that
    // neither call had an effect.
    WriteLiteralValue(tk_integer, "1", nullptr);
    literal->GetValue(value);
    EXPECT_EQ(value.GetInteger(), 43);
}

// ---------------------------------------------------------------------------------------------
// Exported converters called directly

TEST_F(ImportDocument, ConvertersCalledDirectlyResolveThroughTheNodeQuery) {
    std::string document = kHeader + ClassTag(kUuidA, "A", "Part") +
                           AttributeTag("Next", "Shared") + TargetTag(kUuidB) + kEndAttribute +
                           kEndClass + ClassTag(kUuidB, "B", "Part") + kEndClass;
    VELSpecXMLNode* root = VELSpecXMLNode::CreateFromStream(document.c_str());
    ASSERT_NE(root, nullptr);
    // The two lists run in parallel: the Uuid of each converted element and, at the same position,
    // its feature. Passing the same pair to every call is what lets later conversions find earlier
    // results.
    VELListValVELUnicodeString uuids;
    VELListPtrVELBaseUnknown objects(0);
    void* position = root->getFirstNodePosition();
    VELSpecXMLNode* first = root->getNextNode(position);
    VELBaseUnknown* a = ConvertClass(container_, root, first, uuids, objects);
    ASSERT_NE(a, nullptr);
    // One call leaves two entries, because converting A also converts B for the reference. A is
    // entered first, so B is objects[2]; positions count from 1.
    EXPECT_EQ(uuids.Size(), 2);
    // B is already in the lists, so this returns the existing feature and the member count stays
    // at 2.
    VELBaseUnknown* b = ConvertClass(container_, root, root->getNextNode(position), uuids, objects);
    EXPECT_EQ(b, objects[2]);
    EXPECT_EQ(static_cast<VELSpecObject*>(a)->GetAttribute("Next").GetSpecObject(), b);
    EXPECT_EQ(container_->MemberCount(), 2);

    VELISpecAttrAccess_var access(a);
    VELISpecAttrKey_var key = VELISpecAttrKey_var::Adopt(access->GetAttrKey("Next"));
    // A return of 0 means the value was written, and Next now points to A instead of B. The calls
    // that follow show 1 for a reference that cannot be resolved and for the external kind, 0 for
    // tk_null, and E_INVALIDARG when the access or the key is null.
    EXPECT_EQ(WriteAttributeValue(a, container_, root, tk_shared, kUuidA, nullptr, access, key,
                                  uuids, objects),
              0);
    EXPECT_EQ(static_cast<VELSpecObject*>(a)->GetAttribute("Next").GetSpecObject(), a);
    EXPECT_EQ(WriteAttributeValue(a, container_, root, tk_shared, kUuidC, nullptr, access, key,
                                  uuids, objects),
              1);
    EXPECT_EQ(WriteAttributeValue(a, container_, root, tk_external, "1", nullptr, access, key,
                                  uuids, objects),
              1);
    EXPECT_EQ(WriteAttributeValue(a, container_, root, tk_null, "1", nullptr, access, key, uuids,
                                  objects),
              0);
    EXPECT_EQ(WriteAttributeValue(a, container_, root, tk_integer, "1", nullptr, nullptr, key,
                                  uuids, objects),
              E_INVALIDARG);
    EXPECT_EQ(WriteAttributeValue(a, container_, root, tk_integer, "1", nullptr, access, nullptr,
                                  uuids, objects),
              E_INVALIDARG);

    // A null feature only checks the keywords.
    VELSpecXMLNode* bad = VELSpecXMLNode::CreateNode("SpecAttribute");
    bad->setAttributeValue("Type", "Bogus");
    ConvertSpecAttribute(nullptr, container_, root, bad, uuids, objects);
    ConvertSpecAttribute(a, container_, root, nullptr, uuids, objects);
    // The one record comes from the "Bogus" type. The null node and the unresolved reference
    // earlier in the test added none.
    EXPECT_EQ(Log().size(), 1u);
    bad->Release();
    // Each ConvertClass call returned a reference that the caller owns, including the call for B
    // that created nothing new.
    a->Release();
    b->Release();
    root->Release();
}

TEST_F(ImportDocument, ConvertClassOfNullElementIsAFatalError) {
    struct Fatal {};
    // The handler throws so that control leaves ConvertClass instead of going on with a null
    // element. The local type Fatal makes sure that EXPECT_THROW reacts to this handler and to no
    // other exception.
    auto previous = VELSetFatalErrorHandler([](const char* message, const char* unit, int) {
        EXPECT_STREQ(message, "AssertionFailed:ClassNode");
        EXPECT_STREQ(unit, "VELXMLServices");
        throw Fatal{};
    });
    VELListValVELUnicodeString uuids;
    VELListPtrVELBaseUnknown objects(0);
    EXPECT_THROW(ConvertClass(container_, nullptr, nullptr, uuids, objects), Fatal);
    // The handler is global, so the previous one is put back for the tests that run afterwards.
    VELSetFatalErrorHandler(previous);
}

// ---------------------------------------------------------------------------------------------
// Base64 decoding

// Base64 texts of values and aliases decode exactly as the container services' converter
// decodes them: the same texts accepted, the same bytes, over encodings of random bytes and
// texts with one character changed, cut or added.
TEST(ImportBase64, TextsDecodeAsTheContainerServicesDecodeThem) {
    // The fixed seed makes mt19937 give the same sequence in every run, so a failing text can be
    // reproduced.
    std::mt19937 random(5);
    // Holds the 64 Base64 characters, the padding "=" and "*", which is not a Base64 character.
    // The index modulo 66 covers them all and leaves out the terminating null.
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=*";
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        _SEQUENCE_octet bytes;
        // Every tenth round uses up to 399 bytes, the others 0 to 11, where the different padding
        // lengths and the empty text come up often.
        const int length = static_cast<int>(random() % (i % 10 == 0 ? 400 : 12));
        std::string raw;
        for (int b = 0; b < length; ++b) raw += static_cast<char>(random() % 256);
        char* encoded = nullptr;
        unsigned int encodedLength = 0;
        _SEQUENCE_octet source(static_cast<unsigned long>(raw.size()),
                               static_cast<unsigned long>(raw.size()),
                               reinterpret_cast<unsigned char*>(raw.data()), false);
        ASSERT_EQ(SequenceToBase64String(source, encoded, encodedLength), S_OK);
        // The text is taken over by its length, then the buffer, which belongs to the caller, is
        // freed.
        std::string text(encoded, encodedLength);
        delete[] encoded;
        // A quarter of the rounds keeps the text as encoded; the others replace, remove or insert
        // one character. The guards for empty text avoid a modulo by zero.
        switch (i % 4) {
            case 1:
                if (!text.empty()) text[random() % text.size()] = alphabet[random() % 66];
                break;
            case 2:
                if (!text.empty()) text.erase(random() % text.size(), 1);
                break;
            case 3:
                text.insert(text.empty() ? 0 : random() % text.size(), 1, alphabet[random() % 66]);
                break;
            default:
                break;
        }
        SCOPED_TRACE(text);
        const bool expected = Base64StringToSequence(text.c_str(), -1, bytes) == S_OK;
        // Set anew in each round, so that a refused text which still changed its output would be
        // noticed.
        VELUnicodeString decoded("untouched");
        ASSERT_EQ(VELXMLDecodeBase64Text(text.c_str(), decoded), expected);
        if (!expected) {
            EXPECT_EQ(decoded, "untouched");
            continue;
        }
        ++accepted;
        // Compared by length and not as C strings, since the random bytes can contain zeros.
        EXPECT_EQ(decoded.str(),
                  std::string(reinterpret_cast<const char*>(bytes.get_buffer()), bytes.length()));
    }
    // 5000 of the 20000 rounds leave the text unchanged, so a higher count requires that some
    // altered texts were accepted as well. It also keeps the test from passing when both decoders
    // refuse everything.
    EXPECT_GT(accepted, 5000);
    VELUnicodeString decoded("untouched");
    EXPECT_FALSE(VELXMLDecodeBase64Text(nullptr, decoded));
    EXPECT_EQ(decoded, "untouched");
}

// The index of the root's children finds an element by its first "Uuid" wherever that stands
// among its attributes, and a name that only starts like "Uuid" is not a "Uuid".
TEST_F(ImportDocument, ReferencesFindElementsWhoseUuidIsNotTheirFirstAttribute) {
    const std::string link = AttributeTag("Next", "Shared");
    // B's element carries kUuidC as a second Uuid and stands before C. If that one counted, the
    // reference to kUuidC would find B instead. C's element starts with "Uuidx" set to kUuidB,
    // which would give it the wrong id if the name were matched by its beginning.
    const std::string document =
        kHeader + ClassTag(kUuidA, "A", "Part") + link + TargetTag(kUuidB) + kEndAttribute + link +
        TargetTag(kUuidC) + kEndAttribute + kEndClass +
        // Uuid after two other attributes, and a second Uuid that is ignored.
        "<Class Name=\"B\" Type=\"Part\" Uuid=\"" + kUuidB + "\" Uuid=\"" + kUuidC + "\" > \n" +
        kEndClass +
        // "Uuidx" first: the element's Uuid is the one after it.
        "<Class Uuidx=\"" + kUuidB + "\" Uuid=\"" + kUuidC + "\" Name=\"C\" Type=\"Part\" > \n" +
        kEndClass;
    ASSERT_EQ(Import(document), S_OK);
    ASSERT_EQ(container_->MemberCount(), 3);
    VELSpecObject* a = Named("A");
    ASSERT_NE(a, nullptr);
    // Two attribute elements of one name: the second value is the one that stays.
    EXPECT_EQ(a->GetAttribute("Next").GetSpecObject(), Named("C"));
    // B and C were converted for A's references, in their order.
    EXPECT_EQ(Feature(1), Named("B"));
    EXPECT_EQ(Feature(2), Named("C"));
}

}  // namespace

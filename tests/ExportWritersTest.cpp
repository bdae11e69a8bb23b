// The document pieces one by one: header and frame tags, the text value encoder, the feature,
// attribute, value and literal writers, with their exact texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DocumentCompare.h"
#include "ExportModel.h"
#include "VELContainerServices.h"
#include "VELXMLServicesInternal.h"

using velxml_test::DocumentsMatch;
using velxml_test::ExportModel;
using velxml_test::UuidText;

using namespace std::literals;

namespace {

// Calls each writer of the XML export on a fresh or pre-filled text and compares the result with
// the exact characters expected, blanks and line feeds included. Two fixtures build a small model:
// one holds two features of one type for the start tag, the other a holder feature with attributes
// of many kinds and two features to refer to. Their helper methods wrap one writer call and return
// the text, so the cases can stay tables of inputs and expected texts. UUIDs and most stamps in
// the expected texts are read from the live features, because the modeler hands them out.
constexpr const char* kPlaceholder =
    "VALUE_NOT_REPRESENTABLE_WITH_OLD_XML_STREAM-KOVRA_UPGRADE_NEEDED_FOR_NEW_STREAM_SUPPORT";

std::string Text(const VELUnicodeString& text) {
    return text.str();
}

// Both functions must give the same line. The first is compared with the literal text and the
// second with the first, so a change to either one alone shows up. The blank after the opening
// question mark and the one before the line feed belong to the expected text.
TEST(ExportFrame, HeaderLineUnderBothNames) {
    VELUnicodeString a;
    VELUnicodeString b;
    CreateStream(a);
    WriteXMLHeaderTag(b);
    EXPECT_EQ(Text(a), "<? xml version=\"1.0\" ?> \n");
    EXPECT_EQ(Text(b), Text(a));
}

TEST(ExportFrame, EndTagHasNoBlankBeforeTheLineFeed) {
    // The text starts with an x that must still be there afterwards: the writer appends to the
    // document and does not replace it.
    VELUnicodeString text("x");
    WriteEndTag(text, "Class");
    EXPECT_EQ(Text(text), "x</Class>\n");
}

TEST(ExportFrame, HeaderTagHoldsTheNameUnchanged) {
    VELUnicodeString text;
    // The caller passes the attribute name and its opening quote as part of the name. The writer
    // puts that text in as it stands and adds only the closing quote, so Name="Doc becomes
    // Name="Doc" inside the tag.
    VELUnicodeString name("Name=\"Doc");
    WriteHeaderTag(text, name);
    EXPECT_EQ(Text(text), "<Package Name=\"Doc\"  > \n");
}

TEST(ExportFrame, ContainerTagUseNames) {
    // UseNames is built by cutting the last five characters off each name and joining the rest
    // with a blank. Alpha12345 gives Alpha, and a name ending in .catl loses just that ending.
    // Short has exactly five characters and becomes empty, yet the blank after it is still
    // written, hence the leading blank before Gamma. A name of three characters gives an empty
    // text and no error.
    struct Case {
        const char* label;
        std::vector<const char*> names;
        bool nullList;
        const char* useNames;
    };
    const Case cases[] = {
        {"two names", {"Alpha12345", "Beta12345"}, false, "Alpha Beta"},
        {"one name", {"Alpha12345"}, false, "Alpha"},
        {"empty list", {}, false, ""},
        {"null list", {}, true, ""},
        {"name of five characters", {"Short", "Gamma12345"}, false, " Gamma"},
        {"name shorter than five", {"abc"}, false, ""},
        {"unicode name", {"\xc3\xa9t\xc3\xa9.catl"}, false, "\xc3\xa9t\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VELListValVELUnicodeString list;
        for (const char* name : c.names) list.Append(VELUnicodeString(name));
        VELUnicodeString text;
        VELUnicodeString name("Shop");
        // A null list is passed as a null pointer and must give the same empty UseNames as a list
        // without entries.
        WriteContainerTag(text, name, c.nullList ? nullptr : &list);
        // The writer is given no UUID, so the one in its output cannot be known here. The expected
        // text carries a constant UUID in that place, and the comparison goes through
        // DocumentsMatch instead of plain equality.
        EXPECT_TRUE(
            DocumentsMatch(std::string("<Package Uuid=\"00000000-0000-4000-8000-000000000001\" "
                                       "Name=\"Shop\" UseNames=\"") +
                               c.useNames + "\"  > \n",
                           Text(text)));
    }
}

TEST(ExportFrame, CreateUUIDGivesTwoDifferentTexts) {
    // The caller owns the returned array. Holding it as char[] makes the smart pointer free it
    // with delete[].
    std::unique_ptr<char[]> a(CreateUUID());
    std::unique_ptr<char[]> b(CreateUUID());
    EXPECT_LT(std::strlen(a.get()), 60u);
    // The usual text form of a UUID has 32 hexadecimal digits and 4 hyphens, 36 characters without
    // the final zero.
    EXPECT_EQ(std::strlen(a.get()), 36u);
    EXPECT_STRNE(a.get(), b.get());
    EXPECT_FALSE(VELUuid(a.get()).IsNil());
}

TEST(ExportEncoder, PlainAndBase64Forms) {
    struct Case {
        const char* label;
        std::string value;
        const char* plain;  // null: the placeholder
        const char* base64;
    };
    // The plain form gives way to the placeholder as soon as the value holds an apostrophe, a
    // double quote, an ampersand or a greater-than sign; a less-than sign or a line feed alone
    // passes. The Base64 form keeps the value in every case: the bytes 61 00 62 become YQBi,
    // although the plain form cannot carry the zero byte in the middle.
    const Case cases[] = {
        {"plain", "abc", "abc", "YWJj"},
        {"apostrophe", "it's", nullptr, "aXQncw=="},
        {"double quote", "a\"b", nullptr, "YSJi"},
        {"ampersand", "a&b", nullptr, "YSZi"},
        {"less-than stays", "a<b", "a<b", "YTxi"},
        {"greater-than would end the tag", "<a>", nullptr, "PGE+"},
        {"line feed stays", "a\nb", "a\nb", "YQpi"},
        {"empty", "", "", ""},
        {"unicode kept by the narrow form", "\xc3\xa9", "\xc3\xa9", "w6k="},
        {"embedded NUL is lost by the narrow form", std::string("a\0b", 3), nullptr, "YQBi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both results start with old content, so the encoder has to replace it and not append.
        // The empty value shows this best: both texts must end up empty.
        VELUnicodeString plain("stale");
        VELUnicodeString base64("stale");
        // The length is passed along with the bytes. Built from a C string, the value with the
        // embedded zero byte would end after its first letter and the case would test nothing.
        EncodeTextValue(VELUnicodeString(c.value.data(), c.value.size()), plain, base64);
        EXPECT_EQ(Text(plain), c.plain ? c.plain : kPlaceholder);
        EXPECT_EQ(Text(base64), c.base64);
    }
}

// The writers encode straight into the room they took in the document: the encoder must write
// exactly its length, for every length of the last group.
TEST(ExportEncoder, Base64FillsExactlyItsRoom) {
    // The s suffix makes a std::string of all nine bytes, including the zero byte; a plain C
    // string would stop after 0xff. The ten expected texts are indexed by the number of bytes
    // encoded, from 0 to 9, so each remainder of a group of three occurs at least three times.
    const std::string bytes = "foobar\xff\x00\x80"s;
    const char* const texts[] = {
        "",         "Zg==",     "Zm8=",         "Zm9v",         "Zm9vYg==",
        "Zm9vYmE=", "Zm9vYmFy", "Zm9vYmFy/w==", "Zm9vYmFy/wA=", "Zm9vYmFy/wCA"};
    for (std::size_t count = 0; count <= bytes.size(); ++count) {
        SCOPED_TRACE(count);
        // Four extra characters stand guard behind the computed length. For count 7 the length is
        // 12 and the room 16. A write that is too short leaves additional # signs, and one that is
        // too long or adds a final zero overwrites the guard; both break the comparison below.
        std::string room(VELBase64Length(count) + 4, '#');
        VELEncodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), count, room.data());
        EXPECT_EQ(room, texts[count] + "####"s);
    }
}

// ---------------------------------------------------------------------------------------------
// Feature start tag

class ExportSpecTag : public ::testing::Test {
protected:
    // The model keeps both features, and the fixture only borrows the pointers. The UUIDs are
    // copied into members so that the tests can pass their addresses as links; a null pointer in
    // the same place means that the link is absent.
    ExportSpecTag() {
        feature_ = model_->CreateFeature("Widget", "Widget.1");
        other_ = model_->CreateFeature("Widget", "Widget.2");
        uuid_ = *feature_->GetUUID();
        otherUuid_ = *other_->GetUUID();
    }

    // Type and name are the same in each call, matching the text that Start() builds. Only the
    // arguments that decide which attributes appear are left to the caller.
    std::string Write(VELUnicodeString alias, VELUuid* superRef, const char* superName,
                      VELUuid* referenceRef, VELUuid* father, int isLiteral, int version) {
        VELUnicodeString text;
        VELUnicodeString super(superName);
        WriteSpecTag(text, VELISpecObject_var(feature_), &uuid_, VELUnicodeString("Widget"),
                     VELUnicodeString("Widget.1"), alias, superRef, super, referenceRef, father,
                     isLiteral, version);
        return Text(text);
    }
    std::string Start() const {
        return "<Class Uuid=\"" + uuid_.ToString() + "\" Name=\"Widget.1\" Type=\"Widget\" ";
    }
    // Reads the stamp and the flag from the feature at the time of the call, so call it after the
    // last change to the feature that the expected text should show.
    std::string Stamps() const {
        return "UpdateStamp=\"" + std::to_string(feature_->GetUpdateStamp()) +
               "\" MustBeRebuilt=\"" + std::to_string(feature_->MustBeRebuilt()) + "\" ";
    }

    ExportModel model_;
    VELSpecObject* feature_;
    VELSpecObject* other_;
    VELUuid uuid_;
    VELUuid otherUuid_;
};

TEST_F(ExportSpecTag, AttributeSets) {
    std::string other = otherUuid_.ToString();
    std::string noAlias = "Alias=\"\" Base64EncodedAlias=\"\" ";
    struct Case {
        const char* label;
        VELUuid* superRef;
        const char* superName;
        VELUuid* referenceRef;
        VELUuid* father;
        int isLiteral;
        std::string links;  // between MustBeRebuilt and UpdateVersion
        std::string tail;   // after UpdateVersion
    };
    // The UUID pointers decide which links are written. A super name without a super reference is
    // dropped, while a super reference with an empty name still writes SuperName with an empty
    // value. Literal appears only for a number other than 0 and then shows that number, so 5 gives
    // Literal="5". An empty alias still writes both alias attributes.
    const Case cases[] = {
        {"eight attributes", nullptr, "", nullptr, nullptr, 0, "", ""},
        {"literal", nullptr, "", nullptr, nullptr, 1, "", "Literal=\"1\" "},
        {"literal five", nullptr, "", nullptr, nullptr, 5, "", "Literal=\"5\" "},
        {"super with empty name", &otherUuid_, "", nullptr, nullptr, 0,
         "SuperRef=\"" + other + "\" SuperName=\"\" ", ""},
        {"super name without super", nullptr, "Widget", nullptr, nullptr, 0, "", ""},
        {"all links", &otherUuid_, "Widget", &otherUuid_, &otherUuid_, 0,
         "SuperRef=\"" + other + "\" SuperName=\"Widget\" ReferenceRef=\"" + other +
             "\" Father=\"" + other + "\" ",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(
            Write(VELUnicodeString(""), c.superRef, c.superName, c.referenceRef, c.father,
                  c.isLiteral, 7),
            Start() + noAlias + Stamps() + c.links + "UpdateVersion=\"7\" " + c.tail + "> \n");
    }
}

TEST_F(ExportSpecTag, AliasNumbersAndNullHandle) {
    // The ampersand sends the plain alias to the placeholder, while the Base64 form still holds
    // Tom & Jerry in full. The version 300 is written as given and is not cut to one byte.
    EXPECT_EQ(Write(VELUnicodeString("Tom & Jerry"), nullptr, "", nullptr, nullptr, 0, 300),
              Start() + "Alias=\"" + kPlaceholder + "\" Base64EncodedAlias=\"VG9tICYgSmVycnk=\" " +
                  Stamps() + "UpdateVersion=\"300\" > \n");
    // Negative numbers must keep their sign in the stamp and in the version. The stamp is set by
    // hand here, so the expected text can spell it out.
    feature_->SetUpdateStamp(-4);
    feature_->SetMustBeRebuilt(1);
    EXPECT_EQ(Write(VELUnicodeString("a"), nullptr, "", nullptr, nullptr, 0, -1),
              Start() +
                  "Alias=\"a\" Base64EncodedAlias=\"YQ==\" UpdateStamp=\"-4\" "
                  "MustBeRebuilt=\"1\" UpdateVersion=\"-1\" > \n");

    // With a null feature handle the writer leaves the text alone, so what was written before
    // stays and no half tag appears.
    VELUnicodeString text("unchanged");
    VELUnicodeString alias;
    VELUnicodeString super;
    WriteSpecTag(text, VELISpecObject_var(), &uuid_, VELUnicodeString("T"), VELUnicodeString("N"),
                 alias, nullptr, super, nullptr, nullptr, 0, 0);
    EXPECT_EQ(Text(text), "unchanged");
}

// ---------------------------------------------------------------------------------------------
// Attribute elements and value elements

class ExportAttributeTag : public ::testing::Test {
protected:
    ExportAttributeTag() {
        // The startup must be defined before the feature is created from it, because a feature
        // takes its attributes from the startup found at that moment. Bare has no startup, which
        // is enough for features that serve only as reference targets.
        model_->DefineStartUp("Holder", {VELAttributeSpec::Single("Length", tk_integer),
                                         VELAttributeSpec::Single("Ratio", tk_double),
                                         VELAttributeSpec::Single("Flag", tk_boolean),
                                         VELAttributeSpec::Single("Byte", tk_octet),
                                         VELAttributeSpec::Single("Label", tk_string),
                                         VELAttributeSpec::Single("Link", tk_shared),
                                         VELAttributeSpec::Single("Outside", tk_external),
                                         VELAttributeSpec::List("Ratios", tk_double),
                                         VELAttributeSpec::List("Parts", tk_composite),
                                         VELAttributeSpec::List("Links", tk_shared)});
        holder_ = model_->CreateFeature("Holder", "H");
        target_ = model_->CreateFeature("Bare", "T");
        second_ = model_->CreateFeature("Bare", "U");
        access_ = VELISpecAttrAccess_var(holder_);
    }

    VELISpecAttrKey_var Key(const char* name) {
        // GetAttrKey hands out a reference that the caller must give back. Adopt takes it over
        // without adding another, and the handle releases it.
        return VELISpecAttrKey_var::Adopt(access_->GetAttrKey(VELUnicodeString(name)));
    }
    int Stamp(const char* name) { return GetAttributeUpdateStamp(access_, Key(name)); }
    // A test that does not care about the collected reference targets leaves the argument out;
    // they then go to a local list that is thrown away.
    std::string Attribute(const char* name, VELListValVELISpecObject_var* targets = nullptr) {
        VELListValVELISpecObject_var local;
        VELUnicodeString text;
        WriteSpecAttributeTag(text, access_, Key(name), targets ? *targets : local);
        return Text(text);
    }
    // The kind is passed apart from the attribute, so a test can ask for a kind that the attribute
    // does not have. Position 0 means the value of a single attribute, and 1 to n an element of a
    // list.
    std::string Value(TCKind kind, const char* name, int position,
                      VELListValVELISpecObject_var* targets = nullptr) {
        VELListValVELISpecObject_var local;
        VELUnicodeString text;
        WriteValue(text, kind, access_, Key(name), targets ? *targets : local, position);
        return Text(text);
    }

    ExportModel model_;
    VELSpecObject* holder_;
    VELSpecObject* target_;
    VELSpecObject* second_;
    VELISpecAttrAccess_var access_;
};

TEST_F(ExportAttributeTag, StartTagDescriptorsAndSingleValue) {
    holder_->SetAttribute("Length", VELDrxValue(5));
    std::string stamp = std::to_string(Stamp("Length"));
    // A stamp of 0 is also the answer when the stamp cannot be read. Without this check, the
    // comparison below could pass with a 0 on both sides.
    EXPECT_NE(stamp, "0");
    EXPECT_EQ(
        Attribute("Length"),
        "<SpecAttribute Name=\"Length\" Type=\"Integer\" MultiValuated=\"No\" Access=\"Public\" "
        "UpdateFacet=\"NEUTRAL\" UpdateStamp=\"" +
            stamp + "\" > \n<Value Value=\"5\" Modified=\"No\" /> \n</SpecAttribute>\n");
}

TEST_F(ExportAttributeTag, AccessAndUpdateFacetKeywords) {
    struct Case {
        int accessMode;
        int quality;
        const char* access;
        const char* facet;
    };
    // Mode 1 is written as Public and 0 as Private; quality 0, 1 and 2 become NEUTRAL, IN and OUT.
    // Mode and quality are set again for each case, so no case depends on the one before it.
    const Case cases[] = {
        {1, 0, "Public", "NEUTRAL"}, {0, 1, "Private", "IN"}, {0, 2, "Private", "OUT"}};
    holder_->SetAttribute("Length", VELDrxValue(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access + std::string(" ") + c.facet);
        ASSERT_EQ(access_->SetAccessMode(Key("Length"), c.accessMode), S_OK);
        ASSERT_EQ(access_->SetQuality(Key("Length"), c.quality), S_OK);
        std::string text = Attribute("Length");
        EXPECT_NE(
            text.find(std::string("Access=\"") + c.access + "\" UpdateFacet=\"" + c.facet + "\" "),
            std::string::npos);
    }
}

TEST_F(ExportAttributeTag, ListsEmptyListsUnsetAndExternal) {
    // Doubles are written in exponent form with fourteen digits after the point, so 0.5 becomes
    // 5.00000000000000e-01. The values must follow in list order, one line each.
    holder_->SetAttributeList("Ratios", {VELDrxValue(0.5), VELDrxValue(1.0), VELDrxValue(-2.0)});
    std::string ratios = Attribute("Ratios");
    EXPECT_NE(ratios.find("Type=\"Double\" MultiValuated=\"Yes\" "), std::string::npos);
    EXPECT_NE(ratios.find(
                  "> \n<Value Value=\"5.00000000000000e-01\" Modified=\"No\" /> \n"
                  "<Value Value=\"1.00000000000000e+00\" Modified=\"No\" /> \n"
                  "<Value Value=\"-2.00000000000000e+00\" Modified=\"No\" /> \n</SpecAttribute>\n"),
              std::string::npos);

    struct Case {
        const char* label;
        const char* name;
    };
    // This gives the list a value with no elements, while Link is left without any value. Both
    // must come out as a start tag directly followed by the end tag.
    access_->SetEmptyList(Key("Parts"));
    const Case emptyBodies[] = {
        {"empty list", "Parts"}, {"no value", "Link"}, {"external", "Outside"}};
    for (const Case& c : emptyBodies) {
        SCOPED_TRACE(c.label);
        std::string text = Attribute(c.name);
        // The 20 characters are the end of the start tag (3), the end tag (16) and its line feed
        // (1). Together with exactly two line feeds in the whole text, this rules out any value
        // line.
        EXPECT_EQ(text.substr(text.size() - 20), "> \n</SpecAttribute>\n");
        EXPECT_EQ(velxml_test::CountOf(text, "\n"), 2);
    }
    EXPECT_NE(Attribute("Outside").find("Type=\"External\""), std::string::npos);
}

TEST_F(ExportAttributeTag, NumberValues) {
    holder_->SetAttribute("Length", VELDrxValue(-7));
    holder_->SetAttribute("Ratio", VELDrxValue(0.1));
    holder_->SetAttribute("Flag", VELDrxValue::Boolean(true));
    holder_->SetAttribute("Byte", VELDrxValue::Octet(255));
    struct Case {
        TCKind kind;
        const char* name;
        const char* text;
    };
    // A boolean is written as the digit 1 or 0 and not as a word, and an octet as its number: 255
    // gives three digits, not one raw byte.
    const Case cases[] = {{tk_integer, "Length", "-7"},
                          {tk_double, "Ratio", "1.00000000000000e-01"},
                          {tk_boolean, "Flag", "1"},
                          {tk_octet, "Byte", "255"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Value(c.kind, c.name, 0),
                  std::string("<Value Value=\"") + c.text + "\" Modified=\"No\" /> \n");
    }
    holder_->SetAttribute("Flag", VELDrxValue::Boolean(false));
    EXPECT_EQ(Value(tk_boolean, "Flag", 0), "<Value Value=\"0\" Modified=\"No\" /> \n");
}

TEST_F(ExportAttributeTag, StringValues) {
    holder_->SetAttribute("Label", VELDrxValue("abc"));
    // Strings carry a second, Base64 form after Modified. Their line ends without a blank before
    // the line feed, unlike the number values, so the two endings must not be merged.
    EXPECT_EQ(Value(tk_string, "Label", 0),
              "<Value Value=\"abc\" Modified=\"No\" Base64EncodedValue=\"YWJj\" />\n");
    holder_->SetAttribute("Label", VELDrxValue("a\"&"));
    EXPECT_EQ(Value(tk_string, "Label", 0),
              std::string("<Value Value=\"") + kPlaceholder +
                  "\" Modified=\"No\" Base64EncodedValue=\"YSIm\" />\n");
}

TEST_F(ExportAttributeTag, ReferenceValues) {
    holder_->SetAttribute("Link", VELDrxValue(target_));
    VELListValVELISpecObject_var targets;
    // A single reference is written without ValUpdateStamp, and its target is added to the
    // caller's list. That list counts from 1.
    EXPECT_EQ(Value(tk_shared, "Link", 0, &targets),
              "<Target TargetRef=\"" + UuidText(target_) + "\" Modified=\"No\" /> \n");
    ASSERT_EQ(targets.Size(), 1);
    EXPECT_EQ(targets[1]->GetImpl(0), static_cast<VELBaseUnknown*>(target_));

    holder_->SetAttributeList("Parts", {VELDrxValue(target_), VELDrxValue(second_)});
    VELValRoot* root = holder_->GetValRoot(VELDrxAttrKey(Key("Parts")->GetImpl(0)), 0);
    ASSERT_NE(root, nullptr);
    // The stamp of the second element is set to a known number so that the expected text can name
    // it; otherwise it would come from the container's counter.
    root->SetValueUpdateStamp(77, 2);
    EXPECT_EQ(Value(tk_composite, "Parts", 2, &targets),
              "<Target TargetRef=\"" + UuidText(second_) +
                  "\" Modified=\"No\" ValUpdateStamp=\"77\" /> \n");
    // The same list was passed twice. The writer adds to it and does not clear it, so it now holds
    // the target of the single reference and the second list element.
    EXPECT_EQ(targets.Size(), 2);
    // A list of references gives each element its own stamp, and the targets in order.
    VELListValVELISpecObject_var listTargets;
    std::string text = Attribute("Parts", &listTargets);
    EXPECT_EQ(velxml_test::CountOf(text, "ValUpdateStamp=\""), 2);
    ASSERT_EQ(listTargets.Size(), 2);
    EXPECT_EQ(listTargets[2]->GetImpl(0), static_cast<VELBaseUnknown*>(second_));
}

TEST_F(ExportAttributeTag, NothingWrittenForNullReferenceExternalAndListKind) {
    VELListValVELISpecObject_var targets;
    holder_->SetAttribute("Length", VELDrxValue(1));
    EXPECT_EQ(Value(tk_shared, "Link", 0, &targets), "");
    EXPECT_EQ(Value(tk_external, "Outside", 0, &targets), "");
    // Length does hold a value, so it is the kind argument alone that makes the writer stay silent
    // here. The next call does the same with a number outside the kinds used in these tests.
    EXPECT_EQ(Value(tk_list, "Length", 0, &targets), "");
    EXPECT_EQ(Value(static_cast<TCKind>(9), "Length", 0, &targets), "");
    EXPECT_EQ(targets.Size(), 0);
}

TEST_F(ExportAttributeTag, StampIsZeroWhenItCannotBeRead) {
    EXPECT_EQ(GetAttributeUpdateStamp(VELISpecAttrAccess_var(), Key("Length")), 0);
    EXPECT_EQ(GetAttributeUpdateStamp(access_, VELISpecAttrKey_var()), 0);
    // A key of another feature's attribute has no value root on this one.
    ExportModel other;
    // The other model declares its own attribute. Its key is well formed but means nothing to the
    // holder, and the answer is 0 like for a null access or a null key.
    other->DefineStartUp("Else", {VELAttributeSpec::Single("Foreign", tk_integer)});
    VELSpecObject* foreign = other->CreateFeature("Else", "E");
    foreign->SetAttribute("Foreign", VELDrxValue(1));
    VELISpecAttrAccess_var foreignAccess(foreign);
    VELISpecAttrKey_var foreignKey =
        VELISpecAttrKey_var::Adopt(foreignAccess->GetAttrKey(VELUnicodeString("Foreign")));
    EXPECT_EQ(GetAttributeUpdateStamp(access_, foreignKey), 0);
}

// A key of a kind that the modeler does not declare.
class KeyOfKind : public VELISpecAttrKey {
public:
    KeyOfKind(const char* name, TCKind kind, TCKind elementKind)
        : name_(name), kind_(kind), elementKind_(elementKind) {}
    long QueryInterface(VELIID iid, void** out) override {
        // Answers for the key interface itself, adding the reference that the caller will release,
        // and leaves every other interface to the base class. Without the AddRef, each handle made
        // from the key would release a reference it was not given.
        if (VELSameIID(iid, IID_VELISpecAttrKey)) {
            AddRef();
            *out = this;
            return S_OK;
        }
        return VELBaseUnknown::QueryInterface(iid, out);
    }
    VELUnicodeString GetName() override { return name_; }
    TCKind GetType() override { return kind_; }
    TCKind GetElementType() override { return elementKind_; }

private:
    VELUnicodeString name_;
    TCKind kind_;
    TCKind elementKind_;
};

// A kind outside the keyword table, single or as a list's element kind, is written with an
// empty Type (which the reader rejects as it would any unknown keyword); a key the feature
// does not know has no value and a stamp of 0.
TEST(ExportAttribute, KindWithoutKeywordGivesAnEmptyType) {
    ExportModel model;
    VELISpecAttrAccess_var access(model->CreateFeature("Odd", "O"));
    KeyOfKind single("Char", tk_char, tk_null);
    KeyOfKind list("Chars", tk_list, tk_list);
    for (KeyOfKind* key : {&single, &list}) {
        SCOPED_TRACE(key->GetType());
        VELUnicodeString text;
        VELListValVELISpecObject_var targets;
        // The feature does not know either key, so its getters answer 0. Mode 0 is written as
        // Private and quality 0 as NEUTRAL, which is why the expected text says Private although
        // nobody set it. MultiValuated still follows the key's own type.
        WriteSpecAttributeTag(text, access, VELISpecAttrKey_var(key), targets);
        EXPECT_EQ(Text(text),
                  "<SpecAttribute Name=\"" + key->GetName().str() +
                      "\" Type=\"\" MultiValuated=\"" + (key == &list ? "Yes" : "No") +
                      "\" Access=\"Private\" UpdateFacet=\"NEUTRAL\" UpdateStamp=\"0\" > "
                      "\n</SpecAttribute>\n");
    }
}

// ---------------------------------------------------------------------------------------------
// Literal bodies

TEST(ExportLiteral, BodiesByKind) {
    ExportModel model;
    struct Case {
        const char* label;
        TCKind kind;
        VELDrxValue value;
        const char* type;
        const char* text;
    };
    // The four number kinds share two keywords: long is written as Integer and float as Double. A
    // string literal goes out with its characters unchanged, without the placeholder or the Base64
    // form that attribute values get. The start tag has no facet and no stamp, and Modified is
    // Yes.
    const Case cases[] = {
        {"integer", tk_integer, VELDrxValue(42), "Integer", "42"},
        {"long", tk_long, VELDrxValue(-17), "Integer", "-17"},
        {"double", tk_double, VELDrxValue(2.5), "Double", "2.50000000000000e+00"},
        {"float", tk_float, VELDrxValue(0.125), "Double", "1.25000000000000e-01"},
        {"string unchanged", tk_string, VELDrxValue("it's & <b>"), "String", "it's & <b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VELSpecLiteral* literal = model->CreateLiteral("Lit", c.kind, c.value);
        ASSERT_NE(literal, nullptr);
        VELUnicodeString text;
        WriteLiteralTag(text, literal);
        EXPECT_EQ(Text(text), std::string("<SpecAttribute Name=\"Lit\" Type=\"") + c.type +
                                  "\" MultiValuated=\"No\" Access=\"Public\" > \n<Value Value=\"" +
                                  c.text + "\" Modified=\"Yes\" /> \n</SpecAttribute>\n");
    }
    // A null literal must leave the text as it was, just like the null feature handle in the start
    // tag writer.
    VELUnicodeString text("unchanged");
    WriteLiteralTag(text, nullptr);
    EXPECT_EQ(Text(text), "unchanged");
}

}  // namespace

// The attribute writers read a modeler feature's slots directly when they are handed the
// feature's own access interface; any other access goes through the interface calls. Both
// ways must give the same elements and the same targets, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExportModel.h"
#include "VELXMLServicesInternal.h"

using velxml_test::AllKindsAttributes;
using velxml_test::ExportModel;

namespace {

// An access of its own that forwards every call to a feature's access, so that the writers
// cannot take it for the feature's own.
class ForwardingAccess : public VELISpecAttrAccess {
public:
    // The pointer is kept as given and this class never releases it, so the wrapped access must
    // outlive the forwarder.
    explicit ForwardingAccess(VELISpecAttrAccess* inner) : inner_(inner) {}
    // This too returns the inner access's answer, so asking for the implementation does not tell
    // the two apart. What differs is the object itself: its address and its class.
    VELBaseUnknown* GetImpl(int reserved) override { return inner_->GetImpl(reserved); }
    // The list and its keys are handed on as they come, neither copied nor wrapped. Later calls
    // therefore give the inner access keys that it made itself, and the caller owes for them what
    // it would owe without the forwarder.
    VELListValVELISpecAttrKey_var* ListAttributeKeys() override {
        return inner_->ListAttributeKeys();
    }
    VELISpecAttrKey* GetAttrKey(const VELUnicodeString& name) override {
        return inner_->GetAttrKey(name);
    }
    unsigned char HasValue(VELISpecAttrKey* key) override { return inner_->HasValue(key); }
    int GetAccessMode(VELISpecAttrKey* key) override { return inner_->GetAccessMode(key); }
    long SetAccessMode(VELISpecAttrKey* key, int mode) override {
        return inner_->SetAccessMode(key, mode);
    }
    int GetQuality(VELISpecAttrKey* key) override { return inner_->GetQuality(key); }
    long SetQuality(VELISpecAttrKey* key, int quality) override {
        return inner_->SetQuality(key, quality);
    }
    int GetListSize(VELISpecAttrKey* key) override { return inner_->GetListSize(key); }
    int GetInteger(VELISpecAttrKey* key, int position) override {
        return inner_->GetInteger(key, position);
    }
    double GetDouble(VELISpecAttrKey* key, int position) override {
        return inner_->GetDouble(key, position);
    }
    unsigned char GetBoolean(VELISpecAttrKey* key, int position) override {
        return inner_->GetBoolean(key, position);
    }
    unsigned char GetOctet(VELISpecAttrKey* key, int position) override {
        return inner_->GetOctet(key, position);
    }
    VELUnicodeString GetString(VELISpecAttrKey* key, int position) override {
        return inner_->GetString(key, position);
    }
    // The pointer passes through with no reference added or dropped here, so both ways of writing
    // can be compared by the addresses of their targets.
    VELISpecObject* GetSpecObject(VELISpecAttrKey* key, int position) override {
        return inner_->GetSpecObject(key, position);
    }
    // The setters reach the wrapped access as well: a value written through the forwarder is one
    // that the feature's own access then reads.
    long SetInteger(VELISpecAttrKey* key, int value, int position) override {
        return inner_->SetInteger(key, value, position);
    }
    long SetDouble(VELISpecAttrKey* key, double value, int position) override {
        return inner_->SetDouble(key, value, position);
    }
    long SetBoolean(VELISpecAttrKey* key, unsigned char value, int position) override {
        return inner_->SetBoolean(key, value, position);
    }
    long SetOctet(VELISpecAttrKey* key, unsigned char value, int position) override {
        return inner_->SetOctet(key, value, position);
    }
    long SetString(VELISpecAttrKey* key, const VELUnicodeString& value, int position) override {
        return inner_->SetString(key, value, position);
    }
    long SetSpecObject(VELISpecAttrKey* key, VELISpecObject* value, int position,
                       unsigned char flag, int reserved) override {
        return inner_->SetSpecObject(key, value, position, flag, reserved);
    }
    long ClearValues(VELISpecAttrKey* key) override { return inner_->ClearValues(key); }
    long SetEmptyList(VELISpecAttrKey* key) override { return inner_->SetEmptyList(key); }

private:
    VELISpecAttrAccess* inner_;
};

// The targets are bare addresses in the order the writer collected them, meant for comparison
// only. They hold no reference, so the model must still be alive if one is ever followed.
struct Written {
    std::string text;
    std::vector<VELISpecObject*> targets;
};

// Each call starts with an empty text and an empty target list, so two results can be compared
// whole. Without a cache the writer gets a null pointer for the tags.
Written WriteAttributes(VELISpecAttrAccess* access, AttributeTagCache* tags = nullptr) {
    DocumentText text;
    std::vector<VELISpecObject_var> targets;
    AppendSpecAttributeElements(text, access, targets, nullptr, tags);
    // The characters are copied out here because the view refers to the local document text, which
    // ends with this function.
    Written written{std::string(text.view()), {}};
    for (const VELISpecObject_var& target : targets) written.targets.push_back(target.get());
    return written;
}

// Texts around the edges of the plain form and of Base64 groups.
const char* const kTexts[] = {
    "",
    "a",
    "ab",
    "abc",
    "abcd",
    "it's",
    "say \"hi\"",
    "Tom & Jerry",
    "a<b>c",
    "caf\xc3\xa9 \xe2\x82\xac",
    "\xff\xfe not UTF-8",
    "a text longer than sixty-four characters, so that it needs more room than a short one",
};

TEST(ExportAccessPath, OwnAccessAndForwardedAccessWriteTheSameElements) {
    ExportModel model;
    model->DefineStartUp("Target", {VELAttributeSpec::Single("Weight", tk_integer)});
    model->DefineStartUp("AllKinds",
                         AllKindsAttributes(VELQualityIn, VELQualityOut, VELAccessPrivate));
    VELSpecObject* first = model->CreateFeature("Target", "Target.1");
    VELSpecObject* second = model->CreateFeature("Target", "Target.2");
    VELSpecObject* all = model->CreateFeature("AllKinds", "AllKinds.1");
    all->SetAttribute("Count", VELDrxValue(-7));
    all->SetAttribute("Ratio", VELDrxValue(0.1));
    all->SetAttribute("Visible", VELDrxValue::Boolean(true));
    all->SetAttribute("Octet", VELDrxValue::Octet(255));
    // The length is given because a string built from the bare literal would stop at the zero byte
    // and keep 3 of the 10 bytes.
    all->SetAttribute("Label", VELDrxValue(std::string("nul\0inside", 10)));
    all->SetAttribute("Link", VELDrxValue(second));
    all->SetAttribute("Owned", VELDrxValue(first));
    all->SetAttribute("Outside", VELDrxValue("outside"));
    // The last value is the largest 32-bit signed integer, the longest run of digits a positive
    // one can need.
    all->SetAttributeList("Counts", {VELDrxValue(1), VELDrxValue(2), VELDrxValue(2147483647)});
    // The exponents of -300 and 300 need three digits in the text, where that of 0.5 needs two.
    all->SetAttributeList("Ratios", {VELDrxValue(0.5), VELDrxValue(-2.5e-300), VELDrxValue(1e300)});
    all->SetAttributeList("Flags", {VELDrxValue::Boolean(false), VELDrxValue::Boolean(true)});
    all->SetAttributeList("Octets", {VELDrxValue::Octet(0), VELDrxValue::Octet(128)});
    std::vector<VELDrxValue> labels;
    for (const char* text : kTexts) labels.emplace_back(text);
    all->SetAttributeList("Labels", labels);
    // The first feature is listed twice on purpose: a repeated target must be reported by both
    // ways alike.
    all->SetAttributeList("Links", {VELDrxValue(first), VELDrxValue(second), VELDrxValue(first)});
    all->SetAttributeList("Parts", {VELDrxValue(second)});
    // This list is set but holds no value, which is a different state from an attribute that was
    // never set.
    all->SetAttributeList("Empty", {});
    // A position of its own stamp, and an attribute of this feature alone.
    all->SetAttribute("Links", VELDrxValue(second), 2);
    all->SetAttributeAccessMode("Counts", VELAccessPrivate);
    VELISpecObject_var handle(all);
    // The handle takes over the key returned by the call. The attribute is added after the feature
    // was created, so its type does not declare it.
    VELISpecAttrKey_var extra =
        VELISpecAttrKey_var::Adopt(handle->AddAttribute(VELUnicodeString("Extra"), tk_integer, 2));
    all->SetAttribute("Extra", VELDrxValue(42));

    VELISpecAttrAccess_var own(all);
    ASSERT_TRUE(own);
    // The forwarder borrows from the handle declared before it, which is destroyed after it.
    ForwardingAccess forwarded(own.get());
    Written direct = WriteAttributes(own.get());
    Written through = WriteAttributes(&forwarded);
    EXPECT_EQ(direct.text, through.text);
    EXPECT_EQ(direct.targets, through.targets);
    // Link and Owned give one target each, Links three and Parts one: 1 + 1 + 3 + 1 = 6. Repeats
    // count, and setting position 2 of Links replaced a value instead of adding one.
    EXPECT_EQ(direct.targets.size(), 6u);
    EXPECT_NE(direct.text.find("Name=\"Extra\""), std::string::npos);
    EXPECT_EQ(direct.text.find("Name=\"Unset\""), std::string::npos);

    // The start tags that the walk's cache hands out, when it makes them and when it has them.
    AttributeTagCache tags;
    // The cache lives outside the loop, so the second pass meets the tags left by the first. Both
    // are compared with the text written without a cache, which would expose a tag kept for the
    // wrong attribute.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Written cached = WriteAttributes(own.get(), &tags);
        EXPECT_EQ(cached.text, through.text);
        EXPECT_EQ(cached.targets, through.targets);
    }
}

// Each text's Base64 form in a value element is that of the shared text encoder.
TEST(ExportAccessPath, StringElementsCarryTheEncodersForms) {
    ExportModel model;
    model->DefineStartUp("Note", {VELAttributeSpec::Single("Text", tk_string)});
    // The texts of 0 to 4 bytes cover a Base64 group that is empty, partly filled, full, and
    // followed by a new one.
    std::vector<std::string> texts(std::begin(kTexts), std::end(kTexts));
    // This text cannot stand in the table, whose entries are plain C strings and would end at the
    // zero byte.
    texts.emplace_back("nul\0inside", 10);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // A new feature for each text means that no value from an earlier turn can satisfy the
        // search below.
        VELSpecObject* note = model->CreateFeature("Note", "Note");
        note->SetAttribute("Text", VELDrxValue(text));
        VELUnicodeString plain;
        VELUnicodeString base64;
        // The view is made from the whole string and carries its length, so the encoder also
        // receives what follows a zero byte.
        EncodeTextValue(VELUnicodeString(std::string_view(text)), plain, base64);
        VELISpecAttrAccess_var access(note);
        // The expected text runs from the opening of the element to its line end, so a value with
        // extra characters at either end does not match.
        std::string expected = "<Value Value=\"" + plain.str() + "\" Modified=\"No\" " +
                               "Base64EncodedValue=\"" + base64.str() + "\" />\n";
        EXPECT_NE(WriteAttributes(access.get()).text.find(expected), std::string::npos);
    }
}

}  // namespace

// Export, import and export again, as a property over random models: the two documents are the
// same with UUIDs mapped, apart from what import by design does not restore (supers, reference
// features, fathers, access modes); and a second round trip is a fixed point.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "DocumentCompare.h"
#include "VELFeatureModeler.h"
#include "VELXMLServicesImportInternal.h"
#include "VELXMLStream.h"

namespace {

// The feature types of the random models, defined alike in the source and the target container.
void DefineTypes(VELFeatContainer* container) {
    container->DefineStartUp("Gear", {
                                         VELAttributeSpec::Single("Count", tk_integer),
                                         VELAttributeSpec::Single("Ratio", tk_double),
                                         VELAttributeSpec::Single("Label", tk_string),
                                         VELAttributeSpec::Single("On", tk_boolean),
                                         VELAttributeSpec::Single("Code", tk_octet),
                                         VELAttributeSpec::Single("Next", tk_shared),
                                         VELAttributeSpec::Single("Owner", tk_composite),
                                         VELAttributeSpec::List("Parts", tk_composite),
                                         VELAttributeSpec::List("Samples", tk_double),
                                         VELAttributeSpec::List("Tags", tk_string),
                                     });
    container->DefineStartUp("Bolt");
}

class RandomModel {
public:
    RandomModel(unsigned seed, VELFeatContainer* catalog) : random_(seed), catalog_(catalog) {
        container_ = VELFeatContainer::Create("RoundTripContainer");
        DefineTypes(container_);
        container_->UseCatalog(catalog_);
        Build();
    }
    ~RandomModel() { container_->Release(); }
    RandomModel(const RandomModel&) = delete;
    RandomModel& operator=(const RandomModel&) = delete;

    VELFeatContainer* Container() const { return container_; }

private:
    int Uniform(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }
    bool Chance(int percent) { return Uniform(1, 100) <= percent; }

    // Texts of every sort the document encodes: plain, Unicode, the placeholder itself, texts
    // that need the Base64 form, empty and long ones; a '>' sends a text to the placeholder, as
    // a plain '>' would end the tag.
    std::string Text() {
        static const char* const kTexts[] = {
            "plain",
            "",
            "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xA7",
            "it's",
            "say \"hi\"",
            "a & b",
            "a < b",
            "x > y & z",
            "x > y",
            "tab\tand\nline",
            VELXMLNotRepresentablePlaceholder,
        };
        if (Chance(5)) return std::string(static_cast<std::size_t>(Uniform(2048, 5000)), 'L') + "'";
        return kTexts[Uniform(0, static_cast<int>(std::size(kTexts)) - 1)];
    }
    // Literal strings are written unchanged, so they hold only what an attribute value can.
    std::string LiteralText() {
        static const char* const kTexts[] = {"lit", "", "caf\xC3\xA9", "a & b's"};
        return kTexts[Uniform(0, 3)];
    }
    double Number() {
        static const double kNumbers[] = {0.0,           -0.0,      0.5,      -2.25,  1.0 / 3.0,
                                          6.02214076e23, -1.0e-300, 4.9e-324, 1.5e308};
        return kNumbers[Uniform(0, static_cast<int>(std::size(kNumbers)) - 1)];
    }
    int Integer() {
        static const int kIntegers[] = {0, 1, -1, 42, INT_MAX, INT_MIN};
        return Chance(50) ? Uniform(-100000, 100000) : kIntegers[Uniform(0, 5)];
    }
    // A feature of the model, a catalog member or (rarely) none.
    VELSpecObject* Target() {
        if (Chance(10) && catalog_->MemberCount() > 0) {
            return dynamic_cast<VELSpecObject*>(
                catalog_->Member(Uniform(0, catalog_->MemberCount() - 1)));
        }
        return targets_[static_cast<std::size_t>(
            Uniform(0, static_cast<int>(targets_.size()) - 1))];
    }

    void Build() {
        const int count = Uniform(3, 30);
        for (int i = 0; i < count; ++i) {
            std::string name = "F" + std::to_string(i) + (Chance(20) ? " \xC3\xA9t\xC3\xA9's" : "");
            VELSpecObject* feature = nullptr;
            switch (Uniform(0, 5)) {
                case 0:
                    feature =
                        container_->CreateLiteral(name.c_str(), tk_integer, VELDrxValue(Integer()));
                    break;
                case 1:
                    feature =
                        container_->CreateLiteral(name.c_str(), tk_double, VELDrxValue(Number()));
                    break;
                case 2:
                    feature = container_->CreateLiteral(name.c_str(), tk_string,
                                                        VELDrxValue(LiteralText().c_str()));
                    break;
                case 3:
                    feature = container_->CreateFeature("Bolt", name.c_str());
                    break;
                default:
                    feature = container_->CreateFeature("Gear", name.c_str());
                    break;
            }
            if (Chance(40)) feature->SetAlias(VELUnicodeString(Text().c_str()));
            feature->SetMustBeRebuilt(Uniform(0, 1));
            feature->SetIsUpToDateVersion(
                VELDrxUpdateVersion(static_cast<unsigned char>(Uniform(0, 255))));
            features_.push_back(feature);
            targets_.push_back(feature);
        }
        for (VELSpecObject* feature : features_) {
            if (feature->IsLiteral()) continue;
            if (feature->GetTypeName() == "Gear") {
                FillGear(feature);
            } else {
                FillBolt(feature);
            }
        }
        // Features that nobody refers to may have a reference feature and a father made before
        // them; export names them, import does not restore them.
        for (int i = 0; i < 3; ++i) {
            VELSpecObject* leaf =
                container_->CreateFeature("Bolt", ("Leaf" + std::to_string(i)).c_str());
            leaf->SetReferenceFeature(Target());
            leaf->SetFather(features_[static_cast<std::size_t>(
                Uniform(0, static_cast<int>(features_.size()) - 1))]);
            FillBolt(leaf);
            features_.push_back(leaf);
        }
        for (VELSpecObject* feature : features_) {
            for (VELSpecAttribute* attribute : feature->Attributes()) {
                if (Chance(30))
                    feature->SetAttributeQuality(attribute->GetName().ConvertToChar(),
                                                 Uniform(0, 2));
                if (Chance(20))
                    feature->SetAttributeAccessMode(attribute->GetName().ConvertToChar(),
                                                    VELAccessPrivate);
                // Attribute and value stamps of their own, which import must put back.
                if (VELValRoot* values = feature->FindValRoot(attribute, 0)) {
                    values->SetUpdateStamp(Uniform(0, 1000000));
                    for (int p = 1; p <= static_cast<int>(values->Values().size()); ++p) {
                        if (attribute->IsList())
                            values->SetValueUpdateStamp(Uniform(0, 1000000), p);
                    }
                }
            }
            // Stamps of the document win over what the writes of import give.
            feature->SetUpdateStamp(Uniform(0, 1000000));
        }
    }

    void FillGear(VELSpecObject* gear) {
        if (Chance(70)) gear->SetAttribute("Count", VELDrxValue(Integer()));
        if (Chance(70)) gear->SetAttribute("Ratio", VELDrxValue(Number()));
        if (Chance(70)) gear->SetAttribute("Label", VELDrxValue(Text().c_str()));
        if (Chance(50)) gear->SetAttribute("On", VELDrxValue::Boolean(Chance(50)));
        if (Chance(50))
            gear->SetAttribute("Code",
                               VELDrxValue::Octet(static_cast<unsigned char>(Uniform(0, 255))));
        if (Chance(70)) gear->SetAttribute("Next", VELDrxValue(Target()));
        if (Chance(30)) gear->SetAttribute("Owner", VELDrxValue(Target()));
        if (Chance(60)) {
            std::vector<VELDrxValue> parts;
            for (int n = Uniform(0, 4); n > 0; --n) parts.emplace_back(Target());
            gear->SetAttributeList("Parts", parts);
        }
        if (Chance(50)) {
            std::vector<VELDrxValue> samples;
            for (int n = Uniform(0, 5); n > 0; --n) samples.emplace_back(Number());
            gear->SetAttributeList("Samples", samples);
        }
        if (Chance(40)) {
            std::vector<VELDrxValue> tags;
            for (int n = Uniform(0, 3); n > 0; --n)
                tags.emplace_back(VELUnicodeString(Text().c_str()));
            gear->SetAttributeList("Tags", tags);
        }
    }

    // Attributes of the feature alone, of every kind, single and list.
    void FillBolt(VELSpecObject* bolt) {
        VELISpecObject_var spec(bolt);
        static const TCKind kKinds[] = {tk_integer, tk_double, tk_string,   tk_boolean,
                                        tk_octet,   tk_shared, tk_composite};
        for (int a = Uniform(0, 5); a > 0; --a) {
            TCKind kind = kKinds[Uniform(0, 6)];
            bool list = Chance(40);
            std::string name = "A" + std::to_string(a) + (list ? "s" : "");
            VELISpecAttrKey_var key = VELISpecAttrKey_var::Adopt(
                list ? spec->AddListAttribute(VELUnicodeString(name.c_str()), tk_list, kind,
                                              VELQualityNeutral)
                     : spec->AddAttribute(VELUnicodeString(name.c_str()), kind, VELQualityNeutral));
            if (!key) continue;
            if (!list) {
                bolt->SetAttribute(name.c_str(), ValueOf(kind));
                continue;
            }
            std::vector<VELDrxValue> values;
            for (int n = Uniform(0, 4); n > 0; --n) values.push_back(ValueOf(kind));
            bolt->SetAttributeList(name.c_str(), values);
        }
    }

    VELDrxValue ValueOf(TCKind kind) {
        switch (kind) {
            case tk_integer:
                return VELDrxValue(Integer());
            case tk_double:
                return VELDrxValue(Number());
            case tk_string:
                return VELDrxValue(VELUnicodeString(Text().c_str()));
            case tk_boolean:
                return VELDrxValue::Boolean(Chance(50));
            case tk_octet:
                return VELDrxValue::Octet(static_cast<unsigned char>(Uniform(0, 255)));
            default:
                return VELDrxValue(Target());
        }
    }

    std::mt19937 random_;
    VELFeatContainer* catalog_;
    VELFeatContainer* container_ = nullptr;
    std::vector<VELSpecObject*> features_;
    std::vector<VELSpecObject*> targets_;  // features that values may refer to
};

// The feature document of every member in creation order, written by one stream object.
std::string ExportMembers(VELFeatContainer* container) {
    VELXMLStream stream;
    std::string document = "<? xml version=\"1.0\" ?> \n";
    for (int i = 0; i < container->MemberCount(); ++i) {
        VELISpecObject_var feature(container->Member(i));
        char* buffer = nullptr;
        EXPECT_EQ(stream.StreamSpec(feature, buffer), S_OK);
        document += buffer ? buffer : "";
        delete[] buffer;
    }
    return document;
}

// Imports document into a fresh container that uses catalog, and exports that container.
std::string ImportAndExport(const std::string& document, VELFeatContainer* catalog,
                            int* members = nullptr) {
    VELFeatContainer* container = VELFeatContainer::Create("RoundTripContainer");
    DefineTypes(container);
    container->UseCatalog(catalog);
    std::vector<char> text(document.begin(), document.end());
    text.push_back('\0');
    VELBaseUnknown* first = nullptr;
    {
        VELIContainer_var target(container);
        VELXMLUnStream unstream;
        EXPECT_EQ(unstream.UnStream(target, text.data(), first), S_OK);
    }
    if (first) first->Release();
    if (members) *members = container->MemberCount();
    std::string again = ExportMembers(container);
    container->Release();
    return again;
}

// What import by design does not restore.
std::string WithoutUnrestored(const std::string& document) {
    static const std::regex kPieces("(SuperRef|SuperName|ReferenceRef|Father|Access)=\"[^\"]*\" ");
    return std::regex_replace(document, kPieces, "");
}

class RoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        VELErrorLog::Clear();
        catalog_ = VELFeatContainer::CreateCatalog("Library");
        catalog_->DefineStartUp("Washer");
        for (int i = 0; i < 3; ++i)
            catalog_->CreateFeature("Washer", ("W" + std::to_string(i)).c_str());
    }
    void TearDown() override { catalog_->Release(); }
    VELFeatContainer* catalog_ = nullptr;
};

TEST_F(RoundTripTest, RandomModelsSurviveExportImportExport) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomModel model(seed, catalog_);
        std::string first = ExportMembers(model.Container());
        int members = 0;
        std::string second = ImportAndExport(first, catalog_, &members);
        ASSERT_EQ(members, model.Container()->MemberCount());
        ASSERT_TRUE(
            velxml_test::DocumentsMatch(WithoutUnrestored(first), WithoutUnrestored(second)));
        std::string third = ImportAndExport(second, catalog_);
        ASSERT_TRUE(velxml_test::DocumentsMatch(second, third));
    }
    EXPECT_EQ(VELErrorLog::Count(), 0u);
}

// A feature document of one feature pulls in its targets: the result of import is that
// feature (the first member, which has no super or reference feature to stand before it), and
// its own document comes back the same.
TEST_F(RoundTripTest, FeatureDocumentOfOneFeatureComesBack) {
    for (unsigned seed = 200; seed <= 230; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomModel model(seed, catalog_);
        VELISpecObject_var origin(model.Container()->Member(0));
        VELXMLStream stream;
        char* buffer = nullptr;
        ASSERT_EQ(stream.Stream(origin.get(), buffer), S_OK);
        std::string first = buffer;
        delete[] buffer;

        VELFeatContainer* container = VELFeatContainer::Create("RoundTripContainer");
        DefineTypes(container);
        container->UseCatalog(catalog_);
        VELBaseUnknown* result = nullptr;
        {
            VELIContainer_var target(container);
            VELXMLUnStream unstream;
            ASSERT_EQ(unstream.UnStream(target, first.data(), result), S_OK);
        }
        ASSERT_NE(result, nullptr);
        VELISpecObject_var imported(result);
        result->Release();
        VELXMLStream again;
        ASSERT_EQ(again.Stream(imported.get(), buffer), S_OK);
        std::string second = buffer;
        delete[] buffer;
        EXPECT_TRUE(
            velxml_test::DocumentsMatch(WithoutUnrestored(first), WithoutUnrestored(second)));
        imported = nullptr;
        container->Release();
    }
}

// The format carries no value of an External attribute, only its element: import keeps the
// attribute, declared with the element's quality and stamp, on a feature whose type lacks it.
TEST_F(RoundTripTest, ExternalAttributeIsKeptDeclaredWithoutItsValue) {
    VELFeatContainer* source = VELFeatContainer::Create("RoundTripContainer");
    DefineTypes(source);
    VELSpecObject* bolt = source->CreateFeature("Bolt", "B");
    VELISpecObject_var handle(bolt);
    VELISpecAttrKey* added = handle->AddAttribute("Outside", tk_external, VELQualityOut);
    ASSERT_NE(added, nullptr);
    added->Release();
    ASSERT_EQ(bolt->SetAttribute("Outside", VELDrxValue("outside")), S_OK);
    VELXMLStream stream;
    char* buffer = nullptr;
    ASSERT_EQ(stream.Stream(handle.get(), buffer), S_OK);
    std::string document = buffer;
    delete[] buffer;
    handle = nullptr;
    source->Release();
    ASSERT_NE(document.find("Name=\"Outside\" Type=\"External\""), std::string::npos);

    VELFeatContainer* target = VELFeatContainer::Create("RoundTripContainer");
    DefineTypes(target);
    VELBaseUnknown* result = nullptr;
    {
        VELIContainer_var container(target);
        VELXMLUnStream unstream;
        ASSERT_EQ(unstream.UnStream(container, document.data(), result), S_OK);
    }
    ASSERT_NE(result, nullptr);
    VELSpecObject* imported = VELAsSpecObject(result);
    ASSERT_NE(imported, nullptr);
    const VELSpecAttribute* outside = imported->FindAttribute("Outside");
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->GetValueKind(), tk_external);
    EXPECT_EQ(imported->QualityAt(static_cast<std::size_t>(imported->SlotOfName("Outside"))),
              VELQualityOut);
    result->Release();
    target->Release();
}

}  // namespace

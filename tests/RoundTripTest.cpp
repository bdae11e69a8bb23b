// Export, import and export again, as a property over random models: the two documents are the
// same with UUIDs mapped, apart from what import by design does not restore (supers, reference
// features, fathers, access modes); and a second round trip is a fixed point.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "DocumentCompare.h"
#include "RandomModel.h"
#include "VELFeatureModeler.h"
#include "VELXMLServicesImportInternal.h"
#include "VELXMLStream.h"

namespace {

using velxml_test::DefineModelTypes;
using velxml_test::RandomModel;

// Import restores no super and no father, so the models have none but the fathers of their leaves.
const velxml_test::RandomModelOptions kRoundTrip = {.className = "RoundTripContainer"};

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
    DefineModelTypes(container);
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

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        VELErrorLog::Clear();
        catalog_ = velxml_test::MakeStandardCatalog();
    }
    void TearDown() override { catalog_->Release(); }
    VELFeatContainer* catalog_ = nullptr;
};

TEST_F(RoundTrip, RandomModelsSurviveExportImportExport) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomModel model(seed, catalog_, kRoundTrip);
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
TEST_F(RoundTrip, FeatureDocumentOfOneFeatureComesBack) {
    for (unsigned seed = 200; seed <= 230; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomModel model(seed, catalog_, kRoundTrip);
        VELISpecObject_var origin(model.Container()->Member(0));
        VELXMLStream stream;
        char* buffer = nullptr;
        ASSERT_EQ(stream.Stream(origin.get(), buffer), S_OK);
        std::string first = buffer;
        delete[] buffer;

        VELFeatContainer* container = VELFeatContainer::Create("RoundTripContainer");
        DefineModelTypes(container);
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
TEST_F(RoundTrip, ExternalAttributeIsKeptDeclaredWithoutItsValue) {
    VELFeatContainer* source = VELFeatContainer::Create("RoundTripContainer");
    DefineModelTypes(source);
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
    DefineModelTypes(target);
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

// The loader of whole models: container documents come back as the same model (identities,
// values bit for bit, links, catalog uses, member order), problems are reported with their
// element and line, and a refused load leaves the container as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChainDocument.h"
#include "DefaultStack.h"
#include "DocumentCompare.h"
#include "LoadModel.h"
#include "VELXMLLoad.h"
#include "VELXMLStream.h"

namespace {

using velxml_test::CatalogList;
using velxml_test::ChainNextElement;
using velxml_test::ChainUuid;
using velxml_test::DescribeFeature;
using velxml_test::Snapshot;
using velxml_test::StreamContainer;

// The document without the fresh "Uuid" of its "Package".
std::string WithoutPackageUuid(const std::string& document) {
    static const std::regex kPackageUuid("<Package Uuid=\"[^\"]*\"");
    return std::regex_replace(document, kPackageUuid, "<Package Uuid=\"\"",
                              std::regex_constants::format_first_only);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

class ModelLoad : public ::testing::Test {
protected:
    void SetUp() override {
        catalog_ = velxml_test::MakeStandardCatalog();
        catalogs_.Add(catalog_);
    }
    void TearDown() override { catalog_->Release(); }

    // A fresh container of the model's class with its types, and nothing else.
    static VELFeatContainer* FreshContainer() {
        VELFeatContainer* container = VELFeatContainer::Create("LoadModel");
        velxml_test::DefineModelTypes(container);
        return container;
    }

    long Load(VELFeatContainer* container, const std::string& text, bool keep, bool strict,
              int& created) {
        VELXMLLoader loader;
        loader.SetKeepUuids(keep);
        loader.SetStrict(strict);
        loader.SetCatalogResolver(&catalogs_);
        VELIContainer_var face(container);
        const long code = loader.Load(face.get(), text.c_str(), created);
        problems_ = loader.Problems();
        return code;
    }

    std::string ProblemsText() const {
        std::string text;
        for (const VELXMLLoadProblem& p : problems_) {
            text +=
                std::to_string(p.line) + ": " + p.uuid + ": " + p.message + " (" + p.action + ")\n";
        }
        return text;
    }

    VELFeatContainer* catalog_ = nullptr;
    CatalogList catalogs_;
    std::vector<VELXMLLoadProblem> problems_;
};

// The property: with identities kept and exact doubles, the loaded model writes the same
// document again (but for the Package's fresh "Uuid") and equals the model feature by feature.
// Without identities kept, the documents match with UUIDs mapped in order.
TEST_F(ModelLoad, RandomModelsComeBackWhole) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        velxml_test::RandomModel model(seed, catalog_,
                                       velxml_test::LoadModelOptions(seed % 10 == 0 ? 300 : 30));
        VELFeatContainer* source = model.Container();
        const std::string first = StreamContainer(source, true);

        VELFeatContainer* loaded = FreshContainer();
        int created = 0;
        ASSERT_EQ(Load(loaded, first, true, true, created), S_OK) << ProblemsText();
        EXPECT_EQ(created, source->MemberCount());
        ASSERT_EQ(loaded->UsedCatalogs().size(), 1u);
        EXPECT_EQ(loaded->UsedCatalogs()[0], catalog_);
        EXPECT_EQ(WithoutPackageUuid(StreamContainer(loaded, true)), WithoutPackageUuid(first));
        for (int i = 0; i < source->MemberCount(); ++i) {
            auto* feature = dynamic_cast<VELSpecObject*>(source->Member(i));
            VELSpecObject* again = loaded->FindMemberByUuid(*feature->GetUUID());
            ASSERT_NE(again, nullptr);
            const std::string element = "<Class Uuid=\"" + feature->GetUUID()->ToString() + "\"";
            const std::size_t at = first.find(element);
            ASSERT_NE(at, std::string::npos);
            const bool superNamed =
                first.substr(at, first.find("> \n", at) - at).find("SuperRef") != std::string::npos;
            EXPECT_EQ(DescribeFeature(again), DescribeFeature(feature, superNamed));
        }
        loaded->Release();

        VELFeatContainer* fresh = FreshContainer();
        ASSERT_EQ(Load(fresh, first, false, true, created), S_OK) << ProblemsText();
        EXPECT_TRUE(velxml_test::DocumentsMatch(first, StreamContainer(fresh, true)));
        fresh->Release();
    }
}

TEST_F(ModelLoad, FeatureDocumentLoadsItsFeatureElements) {
    velxml_test::RandomModel model(7, catalog_, velxml_test::LoadModelOptions());
    VELXMLStream stream;
    stream.SetExactDoubles(true);
    VELISpecObject_var first(model.Container()->Member(0));
    char* buffer = nullptr;
    ASSERT_EQ(stream.Stream(first.get(), buffer), S_OK);
    const std::string document = buffer;
    delete[] buffer;
    long expected = 0;
    for (std::size_t at = document.find("<Class "); at != std::string::npos;
         at = document.find("<Class ", at + 1)) {
        ++expected;
    }
    VELFeatContainer* loaded = FreshContainer();
    loaded->UseCatalog(catalog_);
    int created = 0;
    ASSERT_EQ(Load(loaded, document, true, true, created), S_OK) << ProblemsText();
    EXPECT_EQ(created, expected);
    auto* origin = dynamic_cast<VELSpecObject*>(model.Container()->Member(0));
    ASSERT_NE(loaded->FindMemberByUuid(*origin->GetUUID()), nullptr);
    EXPECT_EQ(DescribeFeature(loaded->FindMemberByUuid(*origin->GetUUID())),
              DescribeFeature(origin));
    loaded->Release();
}

// A super pulled in by a later member stands before that member in the document; loaded in
// document order it would be written without "SuperRef". The loader puts the derived feature
// first among the members.
TEST_F(ModelLoad, MemberOrderWritesTheDocumentAgain) {
    VELFeatContainer* source = FreshContainer();
    VELSpecObject* base = source->CreateFeature("Gear", "base");
    VELSpecObject* derived = source->CreateDerivedFeature(base, "derived");
    VELSpecObject* target = source->CreateFeature("Bolt", "target");
    derived->SetAttribute("Next", VELDrxValue(target));
    ASSERT_EQ(source->ArrangeMembers(0, {derived, target, base}), S_OK);
    const std::string first = StreamContainer(source);
    ASSERT_NE(first.find("SuperRef"), std::string::npos);

    VELFeatContainer* loaded = FreshContainer();
    int created = 0;
    ASSERT_EQ(Load(loaded, first, true, true, created), S_OK) << ProblemsText();
    EXPECT_EQ(WithoutPackageUuid(StreamContainer(loaded)), WithoutPackageUuid(first));
    EXPECT_EQ(loaded->FindMemberByUuid(*derived->GetUUID())->GetSuper(),
              loaded->FindMemberByUuid(*base->GetUUID()));
    loaded->Release();
    source->Release();
}

// Without supers and reference features the members take the order of their elements, though
// references to elements further on convert those first; the document is written again.
TEST_F(ModelLoad, MembersWithoutSupersStandInDocumentOrder) {
    velxml_test::RandomModelOptions options = velxml_test::LoadModelOptions(40);
    options.supersAndFathers = false;
    int reordered = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        velxml_test::RandomModel model(seed, catalog_, options);
        const std::string first = StreamContainer(model.Container(), true);
        std::vector<std::string> elements;
        for (std::size_t at = first.find("<Class Uuid=\""); at != std::string::npos;
             at = first.find("<Class Uuid=\"", at + 1)) {
            elements.push_back(first.substr(at + 13, 36));
        }
        VELFeatContainer* loaded = FreshContainer();
        int created = 0;
        ASSERT_EQ(Load(loaded, first, true, true, created), S_OK) << ProblemsText();
        ASSERT_EQ(static_cast<std::size_t>(loaded->MemberCount()), elements.size());
        for (int i = 0; i < loaded->MemberCount(); ++i) {
            auto* member = dynamic_cast<VELSpecObject*>(loaded->Member(i));
            EXPECT_EQ(member->GetUUID()->ToString(), elements[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(WithoutPackageUuid(StreamContainer(loaded, true)), WithoutPackageUuid(first));
        for (int i = 0; i < model.Container()->MemberCount(); ++i) {
            auto* member = dynamic_cast<VELSpecObject*>(model.Container()->Member(i));
            if (member->GetUUID()->ToString() != elements[static_cast<std::size_t>(i)]) {
                ++reordered;  // an element pulled in by another's walk
                break;
            }
        }
        loaded->Release();
    }
    EXPECT_GT(reordered, 0);
}

// What a whole document holds beyond the feature import's reach, written by hand: a
// reference feature, an External attribute (declared, with no value) and an access mode.
TEST_F(ModelLoad, ReferenceFeatureExternalAttributeAndAccessAreRestored) {
    const std::string document =
        "<? xml version=\"1.0\" ?> \n"
        "<Package Uuid=\"p\" Name=\"LoadModel\" UseNames=\"\"  > \n"
        "<Class Uuid=\"11111111-1111-4111-8111-111111111111\" Name=\"a\" Type=\"Bolt\" "
        "Alias=\"\" Base64EncodedAlias=\"\" UpdateStamp=\"4\" MustBeRebuilt=\"0\" "
        "ReferenceRef=\"22222222-2222-4222-8222-222222222222\" UpdateVersion=\"0\" > \n"
        "<SpecAttribute Name=\"Outside\" Type=\"External\" MultiValuated=\"No\" "
        "Access=\"Private\" UpdateFacet=\"IN\" UpdateStamp=\"9\" > \n"
        "</SpecAttribute>\n"
        "</Class>\n"
        "<Class Uuid=\"22222222-2222-4222-8222-222222222222\" Name=\"b\" Type=\"Bolt\" "
        "Alias=\"\" Base64EncodedAlias=\"\" UpdateStamp=\"5\" MustBeRebuilt=\"0\" "
        "UpdateVersion=\"0\" > \n"
        "</Class>\n"
        "</Package>\n";
    VELFeatContainer* loaded = FreshContainer();
    int created = 0;
    ASSERT_EQ(Load(loaded, document, true, true, created), S_OK) << ProblemsText();
    EXPECT_EQ(created, 2);
    VELSpecObject* a = loaded->FindMemberByUuid(VELUuid("11111111-1111-4111-8111-111111111111"));
    VELSpecObject* b = loaded->FindMemberByUuid(VELUuid("22222222-2222-4222-8222-222222222222"));
    ASSERT_NE(a, nullptr);
    VELSpecVirtualRoot* reference = a->GetLinkedObject(VELLinkReferenceFeature);
    EXPECT_EQ(reference, b);
    if (reference) reference->Release();
    const int slot = a->SlotOfName("Outside");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(a->Attributes()[static_cast<std::size_t>(slot)]->GetType(), tk_external);
    EXPECT_EQ(a->AccessModeAt(static_cast<std::size_t>(slot)), VELAccessPrivate);
    EXPECT_EQ(a->QualityAt(static_cast<std::size_t>(slot)), VELQualityIn);
    EXPECT_EQ(a->ValRootAt(static_cast<std::size_t>(slot)).GetUpdateStamp(), 9);
    EXPECT_TRUE(a->ValRootAt(static_cast<std::size_t>(slot)).Values().empty());
    loaded->Release();
}

// A small model with one of every element kind, for the tests that plant problems.
struct SmallModel {
    explicit SmallModel(VELFeatContainer* catalog) {
        container = VELFeatContainer::Create("LoadModel");
        velxml_test::DefineModelTypes(container);
        container->UseCatalog(catalog);
        VELSpecObject* gear = container->CreateFeature("Gear", "gear");
        VELSpecObject* bolt = container->CreateFeature("Bolt", "bolt");
        container->CreateLiteral("count", tk_integer, VELDrxValue(5));
        gear->SetAttribute("Count", VELDrxValue(3));
        gear->SetAttribute("Ratio", VELDrxValue(0.5));
        gear->SetAttribute("Label", VELDrxValue("text"));
        gear->SetAttribute("Next", VELDrxValue(bolt));
        gear->SetAttributeList(
            "Parts",
            {VELDrxValue(dynamic_cast<VELSpecObject*>(catalog->Member(0))), VELDrxValue(gear)});
        bolt->SetFather(gear);
    }
    ~SmallModel() { container->Release(); }
    VELFeatContainer* container;
};

// A container that a load changes in every way (a member there already, the catalog use added
// by the load, literal types defined on first use), to compare with its snapshot.
VELFeatContainer* UsedContainer() {
    VELFeatContainer* container = VELFeatContainer::Create("LoadModel");
    velxml_test::DefineModelTypes(container);
    container->CreateFeature("Gear", "already here")->SetAttribute("Count", VELDrxValue(1));
    return container;
}

// A problem planted in element k, for every element of the small model's document that can
// hold one: strict mode refuses the document and leaves the container exactly as it was; the
// default mode reports it at that line with the feature element's "Uuid" and goes on.
TEST_F(ModelLoad, PlantedProblemInEveryElementIsReportedAtItsLine) {
    SmallModel model(catalog_);
    const std::vector<std::string> lines = Lines(StreamContainer(model.container));
    static const std::regex kClassUuid("<Class Uuid=\"([^\"]*)\"");
    static const struct {
        const char* tag;
        std::regex piece;
        const char* planted;
    } kPlants[] = {
        {"<Class ", std::regex("Type=\"[^\"]*\""), "Type=\"NoSuchType\""},
        {"<SpecAttribute ", std::regex("Type=\"[^\"]*\""), "Type=\"Bogus\""},
        {"<Value ", std::regex("Base64EncodedValue=\"[^\"]*\""), "Base64EncodedValue=\"*\""},
        {"<Value ", std::regex("Value=\"[^\"]*\" Modified"), "Value=\"12abc\" Modified"},
        {"<Target ", std::regex("TargetRef=\"[^\"]*\""),
         "TargetRef=\"00000000-0000-4000-8000-000000000000\""},
        {"<Package ", std::regex("UseNames=\"[^\"]*\""), "UseNames=\"Unknown\""},
    };
    int planted = 0;
    std::string uuid;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::smatch match;
        if (std::regex_search(lines[k], match, kClassUuid)) uuid = match[1];
        for (const auto& plant : kPlants) {
            if (lines[k].rfind(plant.tag, 0) != 0) continue;
            std::vector<std::string> changed = lines;
            changed[k] = std::regex_replace(lines[k], plant.piece, plant.planted,
                                            std::regex_constants::format_first_only);
            if (changed[k] == lines[k] || (plant.tag == std::string("<Value ") &&
                                           std::string(plant.planted).rfind("Value=", 0) == 0 &&
                                           lines[k].find("Base64") != std::string::npos)) {
                continue;
            }
            SCOPED_TRACE("line " + std::to_string(k + 1) + ": " + changed[k]);
            const std::string document = Joined(changed);
            VELFeatContainer* target = UsedContainer();
            const std::string before = Snapshot(target);
            int created = -1;
            EXPECT_EQ(Load(target, document, true, true, created), VELXML_E_LOAD_REFUSED);
            EXPECT_EQ(created, 0);
            EXPECT_EQ(Snapshot(target), before);
            ASSERT_EQ(problems_.size(), 1u);
            EXPECT_EQ(problems_[0].line, static_cast<int>(k + 1));
            EXPECT_EQ(problems_[0].action, "document refused");

            EXPECT_EQ(Load(target, document, true, false, created), S_OK);
            ASSERT_FALSE(problems_.empty());
            EXPECT_EQ(problems_[0].line, static_cast<int>(k + 1)) << ProblemsText();
            if (plant.tag != std::string("<Package ")) {
                EXPECT_EQ(problems_[0].uuid, uuid);
            }
            target->Release();
            ++planted;
        }
    }
    EXPECT_GE(planted, 8);
}

TEST_F(ModelLoad, DuplicateIdentityRefusesTheDocument) {
    SmallModel model(catalog_);
    const std::string document = StreamContainer(model.container);
    VELFeatContainer* target = UsedContainer();
    int created = 0;
    ASSERT_EQ(Load(target, document, true, false, created), S_OK) << ProblemsText();
    // The same identities a second time: refused with identities kept, fresh ones otherwise.
    const std::string before = Snapshot(target);
    EXPECT_EQ(Load(target, document, true, false, created), VELXML_E_LOAD_REFUSED);
    EXPECT_EQ(Snapshot(target), before);
    ASSERT_EQ(problems_.size(), 1u);
    EXPECT_EQ(problems_[0].kind, VELXMLLoadProblem::DuplicateIdentity);
    EXPECT_EQ(Load(target, document, false, false, created), S_OK);
    EXPECT_EQ(created, 3);

    // One "Uuid" on two feature elements: refused in both modes.
    std::vector<std::string> lines = Lines(document);
    std::string twice;
    for (const std::string& line : lines) {
        twice += line + "\n";
        if (line.rfind("<Package", 0) == 0) {
            twice +=
                "<Class Uuid=\"u\" Name=\"x\" Type=\"Bolt\" > \n</Class>\n"
                "<Class Uuid=\"u\" Name=\"y\" Type=\"Bolt\" > \n</Class>\n";
        }
    }
    for (bool keep : {false, true}) {
        const std::string snapshot = Snapshot(target);
        EXPECT_EQ(Load(target, twice, keep, false, created), VELXML_E_LOAD_REFUSED);
        EXPECT_EQ(Snapshot(target), snapshot);
        ASSERT_FALSE(problems_.empty());
        EXPECT_EQ(problems_.back().kind, VELXMLLoadProblem::DuplicateIdentity);
        EXPECT_EQ(problems_.back().line, 5);
    }
    target->Release();
}

// Identity texts that differ in case only give one identity: refused as a duplicate in either
// order, into a container that held no member (where no identity is looked up while every text
// is written as identities are written) as into one that holds some.
TEST_F(ModelLoad, IdentityTextsOfAnotherCaseAreOneIdentity) {
    SmallModel model(catalog_);
    const std::vector<std::string> lines = Lines(StreamContainer(model.container));
    const std::string lower = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    std::string upper = lower;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c; });
    auto element = [](const std::string& uuid, const char* name) {
        return "<Class Uuid=\"" + uuid + "\" Name=\"" + name + "\" Type=\"Bolt\" > \n</Class>\n";
    };
    for (bool lowerFirst : {true, false}) {
        for (bool empty : {true, false}) {
            SCOPED_TRACE(std::string(lowerFirst ? "lower first" : "upper first") +
                         (empty ? ", empty container" : ", container with a member"));
            std::string text;
            for (const std::string& line : lines) {
                text += line + "\n";
                if (line.rfind("<Package", 0) == 0) {
                    text += element(lowerFirst ? lower : upper, "x") +
                            element(lowerFirst ? upper : lower, "y");
                }
            }
            VELFeatContainer* target = empty ? FreshContainer() : UsedContainer();
            const std::string before = Snapshot(target);
            int created = 0;
            EXPECT_EQ(Load(target, text, true, false, created), VELXML_E_LOAD_REFUSED);
            EXPECT_EQ(Snapshot(target), before);
            ASSERT_EQ(problems_.size(), 1u) << ProblemsText();
            EXPECT_EQ(problems_[0].kind, VELXMLLoadProblem::DuplicateIdentity);
            EXPECT_EQ(problems_[0].line, 5);
            // Fresh identities: both load.
            EXPECT_EQ(Load(target, text, false, false, created), S_OK) << ProblemsText();
            EXPECT_EQ(created, 5);
            target->Release();
        }
    }
}

// One letter in upper case, wherever it stands among the 32 digits, makes a text that is not
// written as identities are written: into a container that held no member, the second element
// is still found to have the first one's identity.
TEST_F(ModelLoad, OneLetterOfAnotherCaseAnywhereGivesTheSameIdentity) {
    const std::string lower = "abcdefab-cdef-4abc-8def-abcdefabcdef";
    for (std::size_t at = 0; at < lower.size(); ++at) {
        if (lower[at] == '-' || (lower[at] >= '0' && lower[at] <= '9')) continue;
        SCOPED_TRACE("upper case at " + std::to_string(at));
        std::string upper = lower;
        upper[at] = static_cast<char>(upper[at] - 32);
        const std::string text =
            "<? xml version=\"1.0\" ?> \n<Package Name=\"LoadModel\" > \n"
            "<Class Uuid=\"" +
            lower +
            "\" Name=\"x\" Type=\"Bolt\" > \n</Class>\n"
            "<Class Uuid=\"" +
            upper +
            "\" Name=\"y\" Type=\"Bolt\" > \n</Class>\n"
            "</Package>\n";
        VELFeatContainer* target = FreshContainer();
        int created = 0;
        EXPECT_EQ(Load(target, text, true, false, created), VELXML_E_LOAD_REFUSED);
        EXPECT_EQ(target->MemberCount(), 0);
        ASSERT_EQ(problems_.size(), 1u) << ProblemsText();
        EXPECT_EQ(problems_[0].kind, VELXMLLoadProblem::DuplicateIdentity);
        target->Release();
    }
}

TEST_F(ModelLoad, CatalogThatIsNotFoundIsReportedAndItsReferencesStayUnresolved) {
    SmallModel model(catalog_);
    const std::string document = StreamContainer(model.container);
    VELFeatContainer* target = UsedContainer();
    VELXMLLoader loader;
    int created = 0;
    VELIContainer_var face(target);
    ASSERT_EQ(loader.Load(face.get(), document.c_str(), created), S_OK);
    EXPECT_EQ(created, 3);
    ASSERT_EQ(loader.Problems().size(), 2u);
    EXPECT_EQ(loader.Problems()[0].kind, VELXMLLoadProblem::CatalogNotFound);
    EXPECT_EQ(loader.Problems()[0].line, 2);
    EXPECT_EQ(loader.Problems()[1].kind, VELXMLLoadProblem::UnresolvedReference);
    EXPECT_TRUE(target->UsedCatalogs().empty());
    target->Release();
}

TEST_F(ModelLoad, ArgumentsAndUnparsableTexts) {
    VELFeatContainer* target = UsedContainer();
    const std::string before = Snapshot(target);
    VELIContainer_var face(target);
    VELXMLLoader loader;
    int created = -1;
    EXPECT_EQ(loader.Load(nullptr, "<a/>", created), E_INVALIDARG);
    EXPECT_EQ(loader.Load(face.get(), nullptr, created), E_INVALIDARG);
    EXPECT_EQ(loader.Load(face.get(), "", created), E_FAIL);
    EXPECT_EQ(loader.Load(face.get(), "no tag at all", created), E_FAIL);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(Snapshot(target), before);
    target->Release();
}

// The 1-based line of the first occurrence of marker in text.
int LineOf(const std::string& text, const std::string& marker) {
    const std::size_t at = text.find(marker);
    EXPECT_NE(at, std::string::npos) << marker;
    return 1 +
           static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

// The feature elements are the children of "Package" (under the header line, or the root
// without one) or, in a feature document, the root's: an element nested in another child or
// standing after "Package" is none. Problems keep the lines of their nodes when the elements
// lie far apart, when a reference converts a later element in the middle of an earlier one,
// and when a problem's node lies deep in its element.
TEST_F(ModelLoad, FeatureElementsAndProblemLinesWhereverTheyStand) {
    const std::string a =
        "<Class Uuid=\"a\" Name=\"A\" Type=\"Gear\" > \n"
        "<SpecAttribute Name=\"Next\" Type=\"Shared\" MultiValuated=\"No\" > \n"
        "<Target TargetRef=\"b\" /> \n</SpecAttribute>\n"
        "<SpecAttribute Name=\"Count\" Type=\"Integer\" MultiValuated=\"No\" > \n\n\n"
        "<Value Value=\"12abc\" Modified=\"No\" /> \n</SpecAttribute>\n</Class>\n";
    const std::string note =
        "<Note > \n<Class Uuid=\"n\" Name=\"N\" Type=\"Gear\" > \n</Class>\n</Note>\n";
    const std::string b =
        "<Class Uuid=\"b\" Name=\"B\" Type=\"Gear\" SuperRef=\"zz\" > \n"
        "<SpecAttribute Name=\"Label\" Type=\"Bogus\" MultiValuated=\"No\" > \n"
        "</SpecAttribute>\n</Class>\n";
    const std::string after = "<Class Uuid=\"c\" Name=\"C\" Type=\"Gear\" > \n</Class>\n";
    const std::string elements = "\n\n" + a + "\n\n\n" + note + "\n\n\n\n" + b + "\n";
    const std::string header = "<? xml version=\"1.0\" ?> \n";
    const std::string package = "<Package Name=\"LoadModel\" UseNames=\"Missing\" > \n";
    const struct {
        const char* what;
        std::string text;
        bool inPackage;
    } cases[] = {
        {"container document", header + package + elements + "</Package>\n" + after, true},
        {"container document without a header line", package + elements + "</Package>\n" + after,
         true},
        {"feature document", header + elements, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VELFeatContainer* target = FreshContainer();
        int created = 0;
        ASSERT_EQ(Load(target, c.text, false, false, created), S_OK);
        EXPECT_EQ(created, 2);
        EXPECT_EQ(target->MemberCount(), 2);
        std::vector<std::string> expected;
        auto expect = [&](const std::string& marker, const std::string& uuid,
                          const std::string& message) {
            std::string problem = std::to_string(LineOf(c.text, marker));
            problem += ": " + uuid;
            problem += ": " + message;
            expected.push_back(problem);
        };
        if (c.inPackage) expect("<Package", "", "catalog \"Missing\" not found");
        expect("<Note", "", "element \"Note\" among the feature elements");
        // "b" converts while "a" is converted, before the rest of "a".
        expect("Type=\"Bogus\"", "b", "invalid attribute type \"Bogus\"");
        expect("Value=\"12abc\"", "a", "unreadable or out-of-range integer \"12abc\"");
        expect("SuperRef", "b", "super \"zz\" resolves to nothing");
        std::vector<std::string> met;
        for (const VELXMLLoadProblem& p : problems_) {
            met.push_back(std::to_string(p.line) + ": " + p.uuid + ": " + p.message);
        }
        EXPECT_EQ(met, expected);
        target->Release();
    }
}

// A name or type with '"' or '>' cannot be carried: the save writes the text as specified,
// and the load names the element in its problems.
TEST_F(ModelLoad, TextsTheFormatCannotCarryAreReported) {
    for (const char* name : {"say \"hi\"", "x > y"}) {
        SCOPED_TRACE(name);
        VELFeatContainer* source = FreshContainer();
        source->CreateFeature("Bolt", "fine");
        VELSpecObject* bad = source->CreateFeature("Bolt", name);
        source->CreateFeature("Bolt", "fine too");
        const std::string document = StreamContainer(source);
        ASSERT_NE(document.find(std::string("Name=\"") + name), std::string::npos);
        VELFeatContainer* target = FreshContainer();
        int created = 0;
        Load(target, document, true, false, created);
        ASSERT_FALSE(problems_.empty());
        EXPECT_EQ(problems_[0].uuid, bad->GetUUID()->ToString()) << ProblemsText();
        // Header, "Package", the first feature's two lines, then the feature.
        EXPECT_EQ(problems_[0].line, 5) << ProblemsText();
        const std::string before = Snapshot(target);
        EXPECT_EQ(Load(target, document, true, true, created), VELXML_E_LOAD_REFUSED);
        EXPECT_EQ(Snapshot(target), before);
        target->Release();
        source->Release();
    }
}

// A container document of a million features, each referring to the next one, which comes
// after it: every conversion converts the next on the spot, and the member order is found by a
// walk a million features deep.
TEST_F(ModelLoad, MillionLinkChainLoadsAtTheDefaultStack) {
    constexpr int kLength = 1000000;
    std::string document =
        "<? xml version=\"1.0\" ?> \n<Package Uuid=\"p\" Name=\"Chain\" UseNames=\"\"  > \n";
    document.reserve(static_cast<std::size_t>(kLength) * 330);
    for (int i = 0; i < kLength; ++i) {
        document += "<Class Uuid=\"" + ChainUuid(i) +
                    "\" Name=\"L\" Type=\"Bolt\" Alias=\"\" "
                    "Base64EncodedAlias=\"\" UpdateStamp=\"1\" MustBeRebuilt=\"0\" "
                    "UpdateVersion=\"0\" > \n";
        if (i + 1 < kLength) document += ChainNextElement(i);
        document += "</Class>\n";
    }
    document += "</Package>\n";
    VELFeatContainer* loaded = FreshContainer();
    long code = E_FAIL;
    int created = 0;
    velxml_test::RunWithDefaultStack([&] { code = Load(loaded, document, true, true, created); });
    EXPECT_EQ(code, S_OK) << ProblemsText();
    EXPECT_EQ(created, kLength);
    VELSpecObject* first = loaded->FindMemberByUuid(VELUuid(ChainUuid(0).c_str()));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(loaded->Member(0), first);
    EXPECT_EQ(VELAsSpecObject(first->GetAttribute("Next").GetSpecObject()),
              loaded->FindMemberByUuid(VELUuid(ChainUuid(1).c_str())));
    loaded->Release();
}

}  // namespace

// UnStream reads a document one root child at a time: a first pass finds the root's children
// and their "Uuid" texts, and each child is parsed alone when a conversion needs it. Both must
// give exactly what the tree of the whole text gives: the first pass the tree's root children,
// and the import the same features, values, log records and results.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "LoadModel.h"
#include "RandomModel.h"
#include "StreamedElementCheck.h"
#include "VELFeatureModeler.h"
#include "VELSpecXMLNodeArena.h"
#include "VELSpecXMLNodeCompact.h"
#include "VELXMLServicesImportStream.h"
#include "VELXMLStream.h"
#include "XMLTreeDump.h"

namespace {

using velxml_test::DefineModelTypes;
using velxml_test::DescribeModel;
using velxml_test::MakeStandardCatalog;
using velxml_test::RandomModel;

// Holds the first pass of text against the root children of its tree: the same number, tag
// kind and "Uuid" text, and each child parsed alone at its bytes (from the whole text, and
// from a copy of its bytes alone) gives the tree's child.
void ExpectFirstPassMatchesTree(const std::string& text, const std::string& what) {
    SCOPED_TRACE(what);
    VELSpecXMLNode* root = VELCreateCompactSpecXMLTree(text.c_str());
    std::vector<VELSpecXMLRootChild> children;
    const std::size_t length = std::strlen(text.c_str());
    const bool found = VELScanSpecXMLRootChildren(text.c_str(), length, children);
    ASSERT_EQ(found, root != nullptr);
    if (!root) return;
    std::vector<VELSpecXMLNode*> treeChildren;
    void* position = root->getFirstNodePosition();
    while (VELSpecXMLNode* child = root->getNextNode(position)) treeChildren.push_back(child);
    ASSERT_EQ(children.size(), treeChildren.size());
    VELSpecXMLParseSession session;
    for (std::size_t k = 0; k < children.size(); ++k) {
        const VELSpecXMLRootChild& child = children[k];
        const VELSpecXMLNode& expected = *treeChildren[k];
        EXPECT_EQ(child.isClass, std::strcmp(expected.getTag(), "Class") == 0) << k;
        const char* uuid = child.isClass ? FirstUuid(expected) : nullptr;
        ASSERT_EQ(child.hasUuid, uuid != nullptr) << k;
        if (uuid) {
            EXPECT_EQ(text.substr(child.uuidStart, child.uuidLength), uuid) << k;
        }
        ASSERT_LE(child.start, child.end);
        ASSERT_LE(child.end, length);
        VELSpecXMLNode* alone = session.ParseElement(text.c_str() + child.start,
                                                     length - child.start, child.end - child.start);
        EXPECT_EQ(DumpTree(alone), DumpTree(&expected)) << k;
        alone->Release();
        const VELSpecXMLRootChild& above = children[(k + 1) % children.size()];
        EXPECT_EQ(
            ChildrenOneAtATimeDiffer(session, text.c_str() + child.start, length - child.start,
                                     child.end - child.start, expected, text.c_str() + above.start,
                                     length - above.start, above.end - above.start),
            "")
            << k;
        const std::string bytes = text.substr(child.start, child.end - child.start);
        VELSpecXMLNode* copied = VELCreateCompactSpecXMLTree(bytes.c_str());
        ASSERT_NE(copied, nullptr) << k;
        EXPECT_EQ(DumpTree(copied), DumpTree(&expected)) << k;
        copied->Release();
    }
    root->Release();
}

std::string UuidOf(int i) {
    char text[40];
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", i + 1, i + 1);
    return text;
}

// A feature element of type "Gear" with a count, and references (by "Uuid" text) in "Next"
// and "Parts".
std::string Gear(const std::string& uuid, const std::string& name, int count,
                 const std::vector<std::string>& parts = {}, const std::string& next = "",
                 const char* marks = "UpdateStamp=\"4\" MustBeRebuilt=\"0\" UpdateVersion=\"2\" ",
                 const char* type = "Gear") {
    std::string text = "<Class Uuid=\"" + uuid + "\" Name=\"" + name + "\" Type=\"" + type + "\" " +
                       marks + "> \n";
    text +=
        "<SpecAttribute Name=\"Count\" Type=\"Integer\" MultiValuated=\"No\" > \n<Value Value=\"" +
        std::to_string(count) + "\" Modified=\"No\" /> \n</SpecAttribute>\n";
    if (!next.empty()) {
        text +=
            "<SpecAttribute Name=\"Next\" Type=\"Shared\" MultiValuated=\"No\" > \n"
            "<Value TargetRef=\"" +
            next + "\" Modified=\"No\" /> \n</SpecAttribute>\n";
    }
    text += "<SpecAttribute Name=\"Parts\" Type=\"Composite\" MultiValuated=\"Yes\" > \n";
    for (const std::string& part : parts)
        text += "<Value TargetRef=\"" + part + "\" Modified=\"No\" ValUpdateStamp=\"9\" /> \n";
    text += "</SpecAttribute>\n</Class>\n";
    return text;
}

const std::string kHeader = "<? xml version=\"1.0\" ?> \n";

// Documents for the cases that a stream could get wrong.
std::vector<std::pair<std::string, std::string>> CaseDocuments() {
    const std::string a = UuidOf(1), b = UuidOf(2), c = UuidOf(3), d = UuidOf(4);
    const std::string longUuid(60, 'q');
    const std::string washerless = UuidOf(999);
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"garbage", "just some text & no tags"},
        {"header only", kHeader},
        {"no root child", kHeader + "</?>"},
        {"header-less", Gear(a, "A", 1, {b}) + Gear(b, "B", 2, {a})},
        {"forward, backward and cyclic", kHeader + Gear(a, "A", 1, {c, b, a}, c) +
                                             Gear(b, "B", 2, {a}, d) + Gear(c, "C", 3, {b}) +
                                             Gear(d, "D", 4, {d, a}, a)},
        {"two top-level elements",
         "<Top>" + Gear(a, "A", 1, {b}) + "</Top><Other>" + Gear(b, "B", 2) + "</Other>"},
        {"duplicate Uuid", kHeader + Gear(a, "A1", 1, {b}) + Gear(b, "B", 2, {a}) +
                               Gear(a, "A2", 3, {b}) + Gear(c, "C", 4, {a})},
        {"duplicate Uuid after a first that has no startup",
         kHeader + Gear(d, "D", 0, {a}) + Gear(a, "A1", 1, {}, "", "", "Nothing") +
             Gear(b, "B", 2, {a}) + Gear(a, "A2", 3, {b}) + Gear(c, "C", 4, {a})},
        {"first element without a startup",
         kHeader + Gear(a, "A", 1, {b}, "", "", "Unknown") + Gear(b, "B", 2, {a, a})},
        {"references to nothing and to non-UUID texts",
         kHeader + Gear(a, "A", 1, {washerless, "x", ""}, "zzz")},
        {"long Uuid texts", kHeader + Gear(longUuid, "L", 1, {longUuid + "r", b}, longUuid) +
                                Gear(longUuid + "r", "R", 2, {longUuid}) + Gear(b, "B", 3)},
        {"root children of other tags and without Uuid",
         kHeader + "<Note Uuid=\"" + a + "\"/>" + Gear(b, "B", 2, {a}) +
             "<Class Name=\"N\" Type=\"Gear\"> <SpecAttribute Name=\"Parts\" Type=\"Composite\" "
             "MultiValuated=\"Yes\"><Value TargetRef=\"" +
             b + "\"/></SpecAttribute></Class>" + Gear(a, "A", 1, {b})},
        // Converted by the walk but not indexed (not a "Class"): its long "Uuid" is recorded
        // while its element is parsed, and looked up after the element is gone (a second
        // element of that "Uuid" takes the first one's feature).
        {"a long Uuid on root children of another tag",
         kHeader + "<Note Uuid=\"" + longUuid + "\" Name=\"N\" Type=\"Gear\"/>" +
             Gear(b, "B", 2, {longUuid, c}) + "<Note Name=\"Second\" Uuid=\"" + longUuid +
             "\" Type=\"Gear\"/>" + Gear(c, "C", 3, {longUuid}, longUuid)},
        {"Uuid not first, twice, and after a dropped attribute",
         kHeader + "<Class Name=\"P\" Uuid=\"" + a + "\" Uuid=\"" + b +
             "\" Type=\"Gear\" > </Class>\n<Class Name=\"Q\" Bad Uuid=\"" + c +
             "\" Type=\"Gear\" > </Class>\n" + Gear(d, "D", 1, {a, b, c})},
        {"invalid attribute type and quality (log records)",
         kHeader + "<Class Uuid=\"" + a +
             "\" Name=\"A\" Type=\"Gear\"><SpecAttribute Name=\"Count\" Type=\"Nope\" "
             "MultiValuated=\"No\"><Value Value=\"1\"/></SpecAttribute><SpecAttribute "
             "Name=\"Count\" Type=\"Integer\" UpdateFacet=\"SIDEWAYS\" MultiValuated=\"No\"><Value "
             "Value=\"1\"/></SpecAttribute><SpecAttribute Name=\"Parts\" Type=\"Composite\" "
             "MultiValuated=\"Yes\"><Value TargetRef=\"" +
             b + "\"/></SpecAttribute></Class>" + "<Class Uuid=\"" + b +
             "\" Name=\"B\" Type=\"Gear\"><SpecAttribute Name=\"Count\" Type=\"Bad\" "
             "MultiValuated=\"No\"/></Class>"},
        {"catalog references", kHeader + Gear(a, "A", 1, {b}, "") + Gear(b, "B", 2, {a})},
        {"end tags by prefix and stray ones",
         kHeader + "<Class Uuid=\"" + a + "\" Name=\"A\" Type=\"Gear\"></Cl x</Classy>" +
             Gear(b, "B", 2, {a}) + "</?>" + Gear(c, "C", 3, {a})},
        {"empty elements", kHeader + "<Class Uuid=\"" + a + "\" Name=\"A\" Type=\"Gear\"/>" +
                               Gear(b, "B", 2, {a}) + "<Class/><Class Uuid=\"" + c + "\"/>"},
        // Read a child at a time, an element skips what lies between its children as the
        // whole element's parse does.
        {"text, comments and stray end tags between children",
         kHeader + "<Class Uuid=\"" + a + "\" Name=\"A\" Type=\"Gear\">text\n" +
             "<SpecAttribute Name=\"Count\" Type=\"Integer\" MultiValuated=\"No\"><Value " +
             "Value=\"3\"/></SpecAttribute><!-- a comment --></SpecAttr x </Cl y\n" +
             "<SpecAttribute Name=\"Parts\" Type=\"Composite\" MultiValuated=\"Yes\"> run " +
             "<Value TargetRef=\"" + b + "\"/>&amp;<Value TargetRef=\"" + a +
             "\"/></SpecAttribute>" + " tail <Empty/></Class>" + Gear(b, "B", 2, {a}, a)},
        {"an element that holds the rest",
         kHeader + Gear(a, "A", 1, {b}).substr(0, 60) + Gear(b, "B", 2, {a})},
    };
    return cases;
}

// What an import left: its code, the first object's name, the log records and the members.
struct Outcome {
    long code = 0;
    std::string first;
    std::string log;
    std::string members;
};

Outcome Import(const std::string& document, VELFeatContainer* catalog, bool streamed) {
    VELFeatContainer* container = VELFeatContainer::Create("StreamContainer");
    DefineModelTypes(container);
    if (catalog) container->UseCatalog(catalog);
    VELErrorLog::Clear();
    VELBaseUnknown* marker = reinterpret_cast<VELBaseUnknown*>(&container);
    VELBaseUnknown* first = marker;
    Outcome outcome;
    {
        VELIContainer_var target(container);
        outcome.code = streamed ? VELXMLImportStreamed(target, document.c_str(), first)
                                : VELXMLImportThroughTree(target, document.c_str(), first);
    }
    if (first == marker) {
        outcome.first = "untouched";
    } else if (first == nullptr) {
        outcome.first = "null";
    } else {
        VELISpecObject_var spec(first);
        outcome.first = spec ? spec->GetName().str() : "not a feature";
        first->Release();
    }
    for (const VELErrorLogRecord& record : VELErrorLog::Records()) {
        outcome.log += std::string(1, record.severity) + " " + record.tag + " " + record.message;
        for (const auto& [key, value] : record.parameters) outcome.log += " " + key + "=" + value;
        outcome.log += "\n";
    }
    // Import gives fresh identities: members are named by their place instead.
    std::unordered_map<std::string, std::string> places;
    for (int i = 0; i < container->MemberCount(); ++i) {
        if (auto* feature = dynamic_cast<VELSpecObject*>(container->Member(i)))
            places.emplace(feature->GetUUID()->ToString(), "#" + std::to_string(i));
    }
    const std::string described = DescribeModel(container);
    std::string members;
    constexpr std::size_t kUuidLength = 36;
    for (std::size_t at = 0; at < described.size();) {
        // A UUID text has its first dashes at 8 and 13.
        auto place = at + kUuidLength <= described.size() && described[at + 8] == '-' &&
                             described[at + 13] == '-'
                         ? places.find(described.substr(at, kUuidLength))
                         : places.end();
        if (place != places.end()) {
            members += place->second;
            at += kUuidLength;
        } else {
            members += described[at++];
        }
    }
    outcome.members = std::to_string(container->MemberCount()) + "\n" + members;
    container->Release();
    return outcome;
}

void ExpectSameImport(const std::string& document, VELFeatContainer* catalog,
                      const std::string& what) {
    SCOPED_TRACE(what);
    const Outcome tree = Import(document, catalog, false);
    const Outcome streamed = Import(document, catalog, true);
    EXPECT_EQ(streamed.code, tree.code);
    EXPECT_EQ(streamed.first, tree.first);
    EXPECT_EQ(streamed.log, tree.log);
    EXPECT_EQ(streamed.members, tree.members);
}

// The feature document of every member in creation order.
std::string ExportMembers(VELFeatContainer* container) {
    VELXMLStream stream;
    std::string document = kHeader;
    for (int i = 0; i < container->MemberCount(); ++i) {
        VELISpecObject_var feature(container->Member(i));
        char* buffer = nullptr;
        EXPECT_EQ(stream.StreamSpec(feature, buffer), S_OK);
        document += buffer ? buffer : "";
        delete[] buffer;
    }
    return document;
}

class ImportStream : public ::testing::Test {
protected:
    void SetUp() override { catalog_ = MakeStandardCatalog(); }
    void TearDown() override {
        catalog_->Release();
        VELErrorLog::Clear();
    }
    // The "Uuid" text of the catalog's first member.
    std::string CatalogUuid() const {
        return dynamic_cast<VELSpecObject*>(catalog_->Member(0))->GetUUID()->ToString();
    }
    VELFeatContainer* catalog_ = nullptr;
};

TEST_F(ImportStream, FirstPassFindsTheRootChildrenOfTheTree) {
    for (const auto& [name, document] : CaseDocuments()) ExpectFirstPassMatchesTree(document, name);
    for (const char* text :
         {"<", "<a", "<a>", "<a/>", "<a><b", "<a><b x=\"1", "<a><b x=\"1\"", "<a><b/></a",
          "</XML><a><b/></a>", "<a><b></b><b></b x></a><a><b/></a>", "<a><b x=\"u\" Uuid=\"v\"/>",
          "<a>\x80<Class Uuid=\"1\"\x80></Class\x80",
          "<a><Class\tUuid=\"1\"/><Class=x Uuid=\"2\"/>",
          "<a><Class Uuid =\"1\"/><Class Uuid=>\"2\"/><Class Uuid\"3\"/></a>",
          "x<<a>> <<b>></b></a>", "<a></>", "<>"}) {
        ExpectFirstPassMatchesTree(text, text);
    }
}

TEST_F(ImportStream, FirstPassFindsTheRootChildrenOfRandomAndMutatedTexts) {
    std::mt19937 random(7);
    RandomModel model(3, catalog_, {.className = "StreamModel"});
    const std::string exported = ExportMembers(model.Container());
    ExpectFirstPassMatchesTree(exported, "exported");
    const char pieces[] = {'<', '>', '/', '"', '=', ' ', '\n', 'C', '\0'};
    for (int round = 0; round < 300; ++round) {
        std::string text = exported;
        for (int edit = static_cast<int>(random() % 6) + 1; edit > 0; --edit) {
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
                case 0:
                    text.erase(at, random() % 40);
                    break;
                case 1:
                    text.insert(at, 1, pieces[random() % (sizeof pieces - 1)]);
                    break;
                case 2:
                    text[at] = pieces[random() % (sizeof pieces - 1)];
                    break;
                default:
                    text.insert(at, text.substr(random() % text.size(), random() % 200));
                    break;
            }
            if (text.empty()) text = "<";
        }
        ExpectFirstPassMatchesTree(text, "round " + std::to_string(round));
        if (::testing::Test::HasFailure()) break;
    }
}

TEST_F(ImportStream, CasesImportAsThroughTheTree) {
    for (const auto& [name, document] : CaseDocuments()) ExpectSameImport(document, catalog_, name);
    // References into the catalog, found by its members' "Uuid" texts.
    const std::string washer = CatalogUuid();
    ExpectSameImport(kHeader + Gear(UuidOf(1), "A", 1, {washer, UuidOf(2)}, washer) +
                         Gear(UuidOf(2), "B", 2, {washer}),
                     catalog_, "catalog members");
    ExpectSameImport(
        kHeader + Gear(washer, "Shadow", 1, {washer}) + Gear(UuidOf(2), "B", 2, {washer}), catalog_,
        "an element with a catalog member's Uuid");
}

TEST_F(ImportStream, TextsCutAnywhereImportAsThroughTheTree) {
    const std::string a = UuidOf(1), b = UuidOf(2), c = UuidOf(3);
    const std::string document =
        kHeader + Gear(a, "A", 1, {c, b}, c) + Gear(b, "B", 2, {a}) + Gear(c, "C", 3, {b, a}, b);
    for (std::size_t cut = 0; cut <= document.size(); cut += 3)
        ExpectSameImport(document.substr(0, cut), catalog_, "cut at " + std::to_string(cut));
}

TEST_F(ImportStream, RandomModelsImportAsThroughTheTree) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
        RandomModel model(seed, catalog_, {.className = "StreamModel"});
        std::string document = ExportMembers(model.Container());
        ExpectSameImport(document, catalog_, "seed " + std::to_string(seed));
        // The same elements in another order: references go forward where they went back.
        std::vector<VELSpecXMLRootChild> children;
        ASSERT_TRUE(VELScanSpecXMLRootChildren(document.c_str(), document.size(), children));
        std::string reversed = kHeader;
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            reversed += document.substr(child->start, child->end - child->start);
        ExpectSameImport(reversed, catalog_, "reversed, seed " + std::to_string(seed));
    }
}

// A chain of forward references as deep as the document: every element is parsed on top of
// the one that refers to it, and all are given back in turn.
TEST_F(ImportStream, DeepForwardChainImportsAsThroughTheTree) {
    std::string document = kHeader;
    constexpr int kLength = 3000;
    for (int i = 0; i < kLength; ++i) {
        document += Gear(
            UuidOf(i), "G" + std::to_string(i), i,
            i + 1 < kLength ? std::vector<std::string>{UuidOf(i + 1)} : std::vector<std::string>{},
            UuidOf(i / 2));
    }
    ExpectSameImport(document, catalog_, "chain");
}

// A chain of forward references holds every element in progress at once: each holds its start
// tag and the attribute element it is in, in storage sized to them, so the stack grows by about
// a kilobyte per element (measured: 1.2 KB) and not by the size of the blocks a whole element
// would start with (storage left at full size under elements converted on top of another
// doubled it).
TEST_F(ImportStream, AForwardChainHoldsLittleStoragePerElementInProgress) {
    std::string document = kHeader;
    constexpr int kLength = 20000;
    for (int i = 0; i < kLength; ++i) {
        document += Gear(UuidOf(i), "G" + std::to_string(i), i, {},
                         i + 1 < kLength ? UuidOf(i + 1) : std::string());
    }
    VELFeatContainer* container = VELFeatContainer::Create("StreamContainer");
    DefineModelTypes(container);
    VELXMLStreamedImportStorage storage;
    {
        VELIContainer_var target(container);
        ASSERT_TRUE(VELXMLImportStreamedStorage(target, document.c_str(), storage));
    }
    EXPECT_EQ(container->MemberCount(), kLength);
    EXPECT_LE(storage.stackBytes, std::size_t{1600} * kLength);
    container->Release();
}

// A child edited (a value replaced, which takes heap memory) or held from outside when the next
// one is parsed: the edited child goes with what it took, the held one stays readable, and the
// children are still those of the whole element.
TEST_F(ImportStream, ChildrenOneAtATimeSurviveEditsAndHolds) {
    const std::string text = Gear(UuidOf(1), "A", 7, {UuidOf(2), UuidOf(3)}, UuidOf(4)) + "<x/>";
    VELSpecXMLNode* whole = VELCreateCompactSpecXMLTree(text.c_str());
    ASSERT_NE(whole, nullptr);
    VELSpecXMLParseSession session;
    VELSpecXMLChildCursor cursor;
    VELSpecXMLNode* element = session.ParseElementStart(text.c_str(), text.size(), 100, cursor);
    std::vector<std::string> children;
    VELSpecXMLNode* held = nullptr;
    while (VELSpecXMLNode* child =
               session.ParseNextChild(element, text.c_str(), text.size(), cursor)) {
        children.push_back(DumpElements(child));
        if (children.size() == 1) child->setAttributeValue("Name", std::string(100, 'n').c_str());
        if (children.size() == 2) {
            held = child;
            held->AddRef();
        }
    }
    ASSERT_NE(held, nullptr);
    std::vector<std::string> expected;
    void* position = whole->getFirstNodePosition();
    while (VELSpecXMLNode* child = whole->getNextNode(position)) {
        expected.push_back(DumpElements(child));
        if (expected.size() == 1) child->setAttributeValue("Name", std::string(100, 'n').c_str());
    }
    EXPECT_EQ(children, expected);
    EXPECT_EQ(DumpElements(held), expected[1]);
    element->Release();
    held->Release();
    whole->Release();
}

// One feature element of many attribute elements: its conversion holds its start tag and the
// attribute element it is in, each one taking the storage of the one before, so the stack stays
// at one chunk while the element's text is several times that; the import is the tree's.
TEST_F(ImportStream, AWideElementTakesTheStorageOfOneChildAtATime) {
    const std::string a = UuidOf(1), b = UuidOf(2);
    std::string document =
        kHeader + "<Class Uuid=\"" + a + "\" Name=\"A\" Type=\"Gear\" UpdateStamp=\"3\">\n";
    constexpr int kChildren = 40000;
    for (int i = 0; i < kChildren; ++i) {
        document +=
            "<SpecAttribute Name=\"Count\" Type=\"Integer\" MultiValuated=\"No\" > <Value "
            "Value=\"" +
            std::to_string(i) + "\" Modified=\"No\" /> </SpecAttribute>\n";
        // Now and then a reference converts the other element on top of this one.
        if (i % 9999 == 0) {
            document +=
                "<SpecAttribute Name=\"Parts\" Type=\"Composite\" MultiValuated=\"Yes\"> "
                "<Value TargetRef=\"" +
                b + "\"/> </SpecAttribute>\n";
        }
    }
    document += "</Class>\n" + Gear(b, "B", 2, {a});
    ASSERT_GT(document.size(), 4 * VELSpecXMLStackStorage::kChunkSize);
    ExpectSameImport(document, catalog_, "wide");
    VELFeatContainer* container = VELFeatContainer::Create("StreamContainer");
    DefineModelTypes(container);
    VELXMLStreamedImportStorage storage;
    {
        VELIContainer_var target(container);
        ASSERT_TRUE(VELXMLImportStreamedStorage(target, document.c_str(), storage));
    }
    EXPECT_EQ(storage.stackBytes, VELSpecXMLStackStorage::kChunkSize);
    container->Release();
}

}  // namespace

// The comparison of two feature documents: a model and the same model after one edit through
// the modeler, one row per kind of edit, gives exactly that change; and `velxml diff` as a
// program: exit codes, headers, a document against its own roundtrip.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DocumentDiff.h"
#include "ExportModel.h"
#include "ToolRun.h"
#include "VELFeatureModeler.h"

namespace {

using velxml_test::RunTool;
using velxml_test::ScratchDir;
using velxml_test::StreamContainer;
using velxml_test::StreamFeature;
using velxml_test::ToolRun;
using velxml_test::WriteFile;

// A bracket that holds a bolt and a list of holes, a nut, and a literal.
struct Model {
    // The model holds the reference that Create returns and gives it back in its destructor. The
    // feature pointers below are not released here, so use them only while the model exists.
    VELFeatContainer* container = VELFeatContainer::Create("DiffContainer");
    VELSpecObject* bracket = nullptr;
    VELSpecObject* bolt = nullptr;
    VELSpecObject* nut = nullptr;

    Model() {
        // Visible is declared but gets no value, which leaves it free for the row that adds an
        // attribute.
        container->DefineStartUp("Part", {VELAttributeSpec::Single("Count", tk_integer),
                                          VELAttributeSpec::Single("Ratio", tk_double),
                                          VELAttributeSpec::Single("Label", tk_string),
                                          VELAttributeSpec::Single("Visible", tk_boolean),
                                          VELAttributeSpec::Single("Link", tk_shared),
                                          VELAttributeSpec::List("Samples", tk_double),
                                          VELAttributeSpec::List("Holes", tk_shared)});
        // The order of creation matters to the tests: the bracket is streamed first, so text
        // searches hit it first, and the literal created last is member 3.
        bracket = container->CreateFeature("Part", "Bracket");
        bolt = container->CreateFeature("Part", "Bolt");
        nut = container->CreateFeature("Part", "Nut");
        bracket->SetAttribute("Count", VELDrxValue(3));
        bracket->SetAttribute("Ratio", VELDrxValue(0.5));
        bracket->SetAttribute("Label", VELDrxValue("plain"));
        bracket->SetAttribute("Link", VELDrxValue(bolt));
        bracket->SetAttributeList("Samples",
                                  {VELDrxValue(1.0), VELDrxValue(2.0), VELDrxValue(3.0)});
        bracket->SetAttributeList("Holes", {VELDrxValue(bolt), VELDrxValue(nut)});
        container->CreateLiteral("Depth", tk_double, VELDrxValue(2.5));
    }
    ~Model() { container->Release(); }
    // A copy would release the same container a second time.
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
};

// A failed read is recorded as a test failure, but the model is returned anyway, because a
// function with a result can't use the ASSERT macros.
DocumentModel Read(const std::string& document) {
    DocumentModel model;
    EXPECT_TRUE(ReadDocumentModel(document.c_str(), model));
    return model;
}

// The order of the arguments sets the signs: what exists in `after` alone is marked +, what exists
// in `before` alone is marked -.
std::vector<std::string> Diff(const std::string& before, const std::string& after,
                              DiffOptions options = {}) {
    return DiffDocumentModels(Read(before), Read(after), options);
}

// The key is released by hand once the values are cleared. When there is no key, the assertion
// leaves this helper but not the calling test, which then fails on its comparison as well.
void ClearAttribute(VELSpecObject* feature, const char* name) {
    VELISpecAttrAccess_var access(feature);
    VELISpecAttrKey* key = access->GetAttrKey(VELUnicodeString(name));
    ASSERT_NE(key, nullptr);
    access->ClearValues(key);
    key->Release();
}

struct Edit {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    std::function<void(Model&)> apply;
    // Compared as a whole, so the number of lines and their order count too.
    std::vector<std::string> lines;  // with stamps left out
};

// Each line starts with ~ for a change, + for an addition or - for a removal, then the feature by
// its old name and, where it applies, the attribute. Doubles are printed as bare numbers, while
// integer, string and boolean values stand in quotes.
const Edit kEdits[] = {
    {"Rename",
     [](Model& m) { m.bracket->SetName(VELUnicodeString("Holder")); },
     {"~\"Bracket\": name \"Bracket\" -> \"Holder\""}},
    {"Alias",
     [](Model& m) { m.bracket->SetAlias(VELUnicodeString("it's")); },
     {"~\"Bracket\": alias \"\" -> \"it's\""}},
    {"MustBeRebuilt",
     [](Model& m) { m.bracket->SetMustBeRebuilt(1); },
     {"~\"Bracket\": must-be-rebuilt flag 0 -> 1"}},
    {"Version",
     [](Model& m) { m.bracket->SetIsUpToDateVersion(VELDrxUpdateVersion(3)); },
     {"~\"Bracket\": version 0 -> 3"}},
    {"Father",
     [](Model& m) { m.bracket->SetFather(m.nut); },
     {"~\"Bracket\": father (none) -> \"Nut\""}},
    {"IntegerValue",
     [](Model& m) { m.bracket->SetAttribute("Count", VELDrxValue(-7)); },
     {"~\"Bracket\".\"Count\": value \"3\" -> \"-7\""}},
    {"DoubleValue",
     [](Model& m) { m.bracket->SetAttribute("Ratio", VELDrxValue(0.1)); },
     {"~\"Bracket\".\"Ratio\": value 0.5 -> 0.1"}},
    {"StringValueDecoded",
     [](Model& m) { m.bracket->SetAttribute("Label", VELDrxValue("a & b")); },
     {"~\"Bracket\".\"Label\": value \"plain\" -> \"a & b\""}},
    {"ListValue",
     [](Model& m) {
         // List positions in the output count from one: the second of three values changes and is
         // shown as [2].
         m.bracket->SetAttributeList("Samples",
                                     {VELDrxValue(1.0), VELDrxValue(9.0), VELDrxValue(3.0)});
     },
     {"~\"Bracket\".\"Samples\"[2]: value 2 -> 9"}},
    {"ListValueAdded",
     [](Model& m) {
         // The first three values stay as they were, so the longer list is reported as one added
         // value and not as a new list.
         m.bracket->SetAttributeList(
             "Samples", {VELDrxValue(1.0), VELDrxValue(2.0), VELDrxValue(3.0), VELDrxValue(4.0)});
     },
     {"+\"Bracket\".\"Samples\"[4]: value 4 added"}},
    {"ListValueRemoved",
     [](Model& m) {
         // Dropping the last value leaves positions 1 and 2 untouched, so a single removal at [3]
         // is expected.
         m.bracket->SetAttributeList("Samples", {VELDrxValue(1.0), VELDrxValue(2.0)});
     },
     {"-\"Bracket\".\"Samples\"[3]: value 3 removed"}},
    {"ReferenceRetargeted",
     [](Model& m) { m.bracket->SetAttribute("Link", VELDrxValue(m.nut)); },
     {"~\"Bracket\".\"Link\": target \"Bolt\" -> \"Nut\""}},
    {"ListReferenceRetargeted",
     [](Model& m) {
         // The second entry was the nut already, so just the first differs, although both now
         // point to the same feature.
         m.bracket->SetAttributeList("Holes", {VELDrxValue(m.nut), VELDrxValue(m.nut)});
     },
     {"~\"Bracket\".\"Holes\"[1]: target \"Bolt\" -> \"Nut\""}},
    {"Quality",
     [](Model& m) { m.bracket->SetAttributeQuality("Count", VELQualityIn); },
     {"~\"Bracket\".\"Count\": quality NEUTRAL -> IN"}},
    {"Access",
     [](Model& m) { m.bracket->SetAttributeAccessMode("Ratio", VELAccessPrivate); },
     {"~\"Bracket\".\"Ratio\": access Public -> Private"}},
    {"AttributeAdded",
     [](Model& m) { m.bracket->SetAttribute("Visible", VELDrxValue::Boolean(true)); },
     {"+\"Bracket\".\"Visible\": attribute added (Boolean): \"1\""}},
    {"AttributeRemoved",
     [](Model& m) { ClearAttribute(m.bracket, "Label"); },
     {"-\"Bracket\".\"Label\": attribute removed (String)"}},
    {"FeatureAdded",
     [](Model& m) { m.container->CreateFeature("Part", "Washer"); },
     {"+\"Washer\": feature added (type \"Part\")"}},
    {"LiteralChanged",
     [](Model& m) {
         // Members count from zero: bracket, bolt, nut, then the literal at 3. The cast is not
         // checked at run time, so a feature created before the literal in the Model constructor
         // would make it wrong.
         auto* depth = static_cast<VELSpecLiteral*>(m.container->Member(3));
         depth->SetValue(VELDrxValue(4.0));
     },
     {"~\"Depth\".\"Depth\": value 2.5 -> 4"}},
};

class DiffOfAnEdit : public ::testing::TestWithParam<Edit> {};

TEST_P(DiffOfAnEdit, ShowsExactlyThatChange) {
    // Each row builds its own model, so an edit can't carry over into the next row.
    Model model;
    // Both texts come from the same live objects, so the UUIDs agree and features pair up without
    // mapUuids. This one must be streamed before the edit is applied.
    const std::string before = StreamContainer(model.container);
    GetParam().apply(model);
    const std::string after = StreamContainer(model.container);
    DiffOptions options;
    // The expected lines say nothing of update stamps, so stamp differences have to be kept out of
    // the comparison.
    options.ignoreStamps = true;
    EXPECT_EQ(Diff(before, after, options), GetParam().lines);
}

// Names each case after its row, for example Edits/DiffOfAnEdit.ShowsExactlyThatChange/Rename,
// where the default would be a bare index.
INSTANTIATE_TEST_SUITE_P(Edits, DiffOfAnEdit, ::testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentDiff, StampsAreShownUnlessLeftOut) {
    Model model;
    const std::string before = StreamContainer(model.container);
    // Read from the model instead of written as a constant, so the test does not depend on how
    // many stamps the setup used.
    const int stamp = model.bracket->GetUpdateStamp();
    model.bracket->SetUpdateStamp(stamp + 40);
    const std::string after = StreamContainer(model.container);
    EXPECT_EQ(Diff(before, after),
              std::vector<std::string>{"~\"Bracket\": stamp " + std::to_string(stamp) + " -> " +
                                       std::to_string(stamp + 40)});
    DiffOptions options;
    options.ignoreStamps = true;
    // The stamp was the sole difference, so leaving stamps out must make the result empty.
    EXPECT_TRUE(Diff(before, after, options).empty());
}

TEST(DocumentDiff, FeatureRemovedAndTypesChangedInTheText) {
    Model model;
    const std::string before = StreamContainer(model.container);
    model.container->CreateFeature("Part", "Washer");
    const std::string after = StreamContainer(model.container);
    // The arguments are swapped: the text with the washer is taken as the older one, which turns
    // an addition into a removal.
    EXPECT_EQ(Diff(after, before),
              std::vector<std::string>{"-\"Washer\": feature removed (type \"Part\")"});
    // Types do not change through the modeler: edited in the text.
    std::string retyped = before;
    // find returns the first match, which is the bracket's own start tag because that feature is
    // streamed first. The counts 11 and 14 are the lengths of the replaced texts.
    retyped.replace(retyped.find("Type=\"Part\""), 11, "Type=\"Plate\"");
    // Count is the one integer attribute in the model. Its value text stays "3", and the expected
    // result has a line for the type but none for the value.
    retyped.replace(retyped.find("Type=\"Integer\""), 14, "Type=\"Double\"");
    EXPECT_EQ(Diff(before, retyped),
              (std::vector<std::string>{"~\"Bracket\": type \"Part\" -> \"Plate\"",
                                        "~\"Bracket\".\"Count\": type Integer -> Double"}));
}

TEST(DocumentDiff, FreshUuidsPairByOrderOnlyWhenAsked) {
    Model model;
    const std::string before = StreamContainer(model.container);
    // The same model made again: every UUID is new.
    Model again;
    const std::string after = StreamContainer(again.container);
    DiffOptions options;
    options.ignoreStamps = true;
    // The bracket, bolt, nut and literal each count once on either side; the attributes inside a
    // removed or added feature get no lines of their own.
    EXPECT_EQ(Diff(before, after, options).size(), 8u);  // four removed, four added
    // Pairing has to reach the references too: Link and Holes point to features with new UUIDs in
    // the second text, yet must compare equal.
    options.mapUuids = true;
    EXPECT_TRUE(Diff(before, after, options).empty());
}

// ---- The program ----

TEST(DiffTool, ExitsZeroWhenEqualOneWhenDifferentTwoOnTrouble) {
    const std::string dir = ScratchDir();
    Model model;
    // Written before Count changes, so the two files differ by that one edit and share their
    // UUIDs.
    WriteFile(dir + "/old.xml", StreamContainer(model.container));
    model.bracket->SetAttribute("Count", VELDrxValue(4));
    WriteFile(dir + "/new.xml", StreamContainer(model.container));

    ToolRun same = RunTool({"diff", dir + "/old.xml", dir + "/old.xml"}, dir);
    EXPECT_EQ(same.exitCode, 0) << same.err;
    // Equal documents print nothing, not even the two file headers.
    EXPECT_EQ(same.out, "");

    // Stamps are ignored so that the output can be compared as a whole: two headers and the one
    // changed value.
    ToolRun changed = RunTool({"diff", "--ignore-stamps", dir + "/old.xml", dir + "/new.xml"}, dir);
    EXPECT_EQ(changed.exitCode, 1) << changed.err;
    EXPECT_EQ(changed.out, "--- " + dir + "/old.xml\n+++ " + dir +
                               "/new.xml\n~\"Bracket\".\"Count\": value \"3\" -> \"4\"\n");

    EXPECT_EQ(RunTool({"diff", dir + "/old.xml", dir + "/missing.xml"}, dir).exitCode, 2);
    // This file can be opened but holds no document, and that counts as trouble (2), not as a
    // difference (1).
    WriteFile(dir + "/empty.xml", "no element here");
    EXPECT_EQ(RunTool({"diff", dir + "/old.xml", dir + "/empty.xml"}, dir).exitCode, 2);
    EXPECT_EQ(RunTool({"diff", dir + "/old.xml"}, dir).exitCode, 2);
    // An unknown option is refused even though both files exist and could be compared.
    EXPECT_EQ(RunTool({"diff", "--frobnicate", dir + "/old.xml", dir + "/new.xml"}, dir).exitCode,
              2);
}

TEST(DiffTool, ADocumentAndItsRoundtripAreEqualWithMappedUuids) {
    const std::string dir = ScratchDir();
    Model model;
    // The umlaut and the apostrophe here, and both kinds of quote in the label, must survive being
    // written, imported and written again.
    model.bracket->SetAlias(VELUnicodeString("Träger's"));
    model.bracket->SetAttribute("Label", VELDrxValue("it's \"quoted\""));
    WriteFile(dir + "/model.xml", StreamFeature(model.bracket));
    ToolRun roundtrip = RunTool({"roundtrip", dir + "/model.xml", "-o", dir + "/again.xml"}, dir);
    // Asserted, because the comparisons below need the file that this run writes.
    ASSERT_EQ(roundtrip.exitCode, 0) << roundtrip.err;

    // --ignore-stamps is not given, so an empty result also shows that the roundtrip kept the
    // update stamps.
    ToolRun mapped = RunTool({"diff", "--map-uuids", dir + "/model.xml", dir + "/again.xml"}, dir);
    EXPECT_EQ(mapped.exitCode, 0) << mapped.out << mapped.err;
    EXPECT_EQ(mapped.out, "");
    // Without the pairing, the fresh identities are new features.
    EXPECT_EQ(RunTool({"diff", dir + "/model.xml", dir + "/again.xml"}, dir).exitCode, 1);
}

}  // namespace

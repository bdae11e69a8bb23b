// The document buffer's growth to an expected size, and the walk's reading ahead: neither may
// change a byte of the text or anything of the model.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../bench/BenchModel.h"
#include "ExportModel.h"
#include "VELXMLServicesInternal.h"
#include "VELXMLServicesTakenFeatures.h"
#include "VELXMLStream.h"

using velxml_test::CountOf;
using velxml_test::StreamContainer;
using velxml_test::StreamFeature;
using velxml_test::StreamSpecText;
using velxml_test::UuidText;

namespace {

std::string Handed(DocumentText& text) {
    std::unique_ptr<char[]> buffer(text.Release());
    return buffer.get();
}

// Growth goes straight to the expected size once the text is near enough to it; room that
// proves too large is given back when the text is handed out, with every byte kept.
TEST(ExportBuffer, ExpectedSizesTooLargeOrRightKeepTheText) {
    for (std::size_t expected : {std::size_t{24} << 20, std::size_t{3} << 20}) {
        DocumentText text;
        text.ExpectSize(expected);
        std::string written;
        for (int i = 0; written.size() < (std::size_t{5} << 20) / 2; ++i) {
            std::string piece = "<Value Value=\"" + std::to_string(i) + "\" /> \n";
            text += piece;
            written += piece;
        }
        EXPECT_EQ(text.size(), written.size());
        EXPECT_EQ(Handed(text), written) << "expected " << expected;
        EXPECT_EQ(text.size(), 0u);
    }
}

// A feature document from the middle of a chain holds only the rest of the chain, far less than
// its container: the size expected from the container is given back, and the text is whole.
TEST(ExportBuffer, FeatureDocumentOfAChainTail) {
    constexpr int kLength = 40000;
    constexpr int kStart = 34000;
    velxml_bench::BenchModel model = velxml_bench::MakeSharedChain(kLength);
    const auto& features = model.Features();
    std::string document = StreamFeature(features[kStart]);
    ASSERT_EQ(CountOf(document, "<Class "), kLength - kStart);
    std::size_t pos = 0;
    for (int i = kStart; i < kLength; ++i) {
        pos = document.find("<Class Uuid=\"" + UuidText(features[static_cast<std::size_t>(i)]) +
                                "\" Name=\"Link." + std::to_string(i + 1) + "\"",
                            pos);
        ASSERT_NE(pos, std::string::npos) << "feature " << i;
    }
    EXPECT_EQ(document.compare(document.size() - 9, 9, "</Class>\n"), 0);
}

// A large container document gives the stream's visited list its room at once; the object
// still remembers every feature written, and a list that holds features already is kept.
TEST(ExportBuffer, LargeContainerDocumentsRememberTheirFeatures) {
    constexpr int kFeatures = 3000;
    velxml_bench::BenchModel model = velxml_bench::MakeMixedModel(kFeatures);
    VELXMLStream stream;
    std::string first = StreamSpecText(model.Features()[10], &stream);
    EXPECT_GT(CountOf(first, "<Class "), 1);
    std::string document = StreamContainer(model.Container(), &stream);
    EXPECT_EQ(CountOf(document, "<Class ") + CountOf(first, "<Class "), kFeatures);
    EXPECT_EQ(StreamSpecText(model.Features().back(), &stream), "");

    VELXMLStream fresh;
    EXPECT_EQ(CountOf(StreamContainer(model.Container(), &fresh), "<Class "), kFeatures);
    EXPECT_EQ(StreamSpecText(model.Features()[10], &fresh), "");
    EXPECT_EQ(CountOf(StreamContainer(model.Container(), &fresh), "<Class "), 0);
}

// The heads of attribute start tags are kept per walk by attribute, access mode and quality:
// features of two types whose attributes differ in those from feature to feature (more
// combinations than the walk keeps at once) each get their own.
TEST(ExportBuffer, AttributeTagsFollowEachFeaturesAccessAndQuality) {
    struct Declared {
        const char* name;
        const char* type;
        const char* multi;
    };
    const Declared mixed[] = {{"Count", "Integer", "No"},   {"Ratio", "Double", "No"},
                              {"Label", "String", "No"},    {"Visible", "Boolean", "No"},
                              {"Samples", "Double", "Yes"}, {"Link", "Shared", "No"}};
    const Declared other[] = {{"A1", "Integer", "No"}, {"A2", "Integer", "No"},
                              {"A3", "Integer", "No"}, {"A4", "Integer", "No"},
                              {"A5", "Integer", "No"}, {"A6", "Integer", "No"}};
    constexpr int kFeatures = 60;
    velxml_bench::BenchModel model =
        velxml_bench::MakeMixedModel(kFeatures, velxml_bench::LinkPattern::Previous);
    VELFeatContainer* container = model.Container();
    ASSERT_NE(container->DefineStartUp("Other", {VELAttributeSpec::Single("A1", tk_integer),
                                                 VELAttributeSpec::Single("A2", tk_integer),
                                                 VELAttributeSpec::Single("A3", tk_integer),
                                                 VELAttributeSpec::Single("A4", tk_integer),
                                                 VELAttributeSpec::Single("A5", tk_integer),
                                                 VELAttributeSpec::Single("A6", tk_integer)}),
              nullptr);
    std::vector<const Declared*> types;
    for (int i = 0; i < kFeatures; ++i) types.push_back(mixed);
    for (int i = 0; i < kFeatures; ++i) {
        VELSpecObject* feature = container->CreateFeature("Other", "Other");
        for (const Declared& attribute : other) {
            ASSERT_EQ(feature->SetAttribute(attribute.name, VELDrxValue(i)), S_OK);
        }
        model.Features().push_back(feature);
        types.push_back(other);
    }
    auto access = [](int i, int k) { return (i / 3 + k) % 2; };
    auto quality = [](int i, int k) { return (i + k) % 3; };
    for (std::size_t i = 0; i < model.Features().size(); ++i) {
        for (int k = 0; k < 6; ++k) {
            const char* name = types[i][k].name;
            VELSpecObject* feature = model.Features()[i];
            ASSERT_EQ(feature->SetAttributeQuality(name, quality(static_cast<int>(i), k)), S_OK);
            ASSERT_EQ(feature->SetAttributeAccessMode(name, access(static_cast<int>(i), k)), S_OK);
        }
    }

    std::string document = StreamContainer(container);
    const char* facets[] = {"NEUTRAL", "IN", "OUT"};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < model.Features().size(); ++i) {
        for (int k = 0; k < 6; ++k) {
            const Declared& attribute = types[i][k];
            std::string head =
                std::string("<SpecAttribute Name=\"") + attribute.name + "\" Type=\"" +
                attribute.type + "\" MultiValuated=\"" + attribute.multi + "\" Access=\"" +
                (access(static_cast<int>(i), k) == 1 ? "Public" : "Private") + "\" UpdateFacet=\"" +
                facets[quality(static_cast<int>(i), k)] + "\" UpdateStamp=\"";
            pos = document.find("<SpecAttribute ", pos);
            ASSERT_NE(pos, std::string::npos) << "feature " << i << " attribute " << k;
            EXPECT_EQ(document.compare(pos, head.size(), head), 0)
                << "feature " << i << " attribute " << k;
            ++pos;
        }
    }
    EXPECT_EQ(document.find("<SpecAttribute ", pos), std::string::npos);
}

// Reading ahead follows guesses that the walk never takes (a cycle, a literal target, a
// feature that is not the next one) and changes nothing: the visited list and the model stay
// as they were, and a wrong guess starts it again from where the walk is.
TEST(ExportBuffer, ReadingAheadChangesNothing) {
    velxml_bench::BenchModel model = velxml_bench::MakeSharedChain(8);
    auto& chain = model.Features();
    VELSpecLiteral* literal = model.Container()->CreateLiteral("Seven", tk_integer, 7);
    ASSERT_NE(literal, nullptr);
    ASSERT_EQ(chain[6]->SetAttribute("Next", VELDrxValue(literal)), S_OK);
    ASSERT_EQ(chain[7]->SetAttribute("Next", VELDrxValue(chain[0])), S_OK);  // a cycle
    std::string before = StreamFeature(chain[7]);

    VELListPtrVELSpecVirtualRoot visited;
    visited.Append(chain[3]);
    ReadAhead readAhead(visited);
    for (VELSpecObject* reached : {chain[7], chain[0], chain[5], chain[1], chain[1]}) {
        readAhead.Reached(reached);
        for (int step = 0; step < 40; ++step) readAhead.Step();
    }
    readAhead.Reached(literal);
    readAhead.Step();
    readAhead.Reached(nullptr);
    readAhead.Step();
    EXPECT_EQ(visited.Size(), 1);
    EXPECT_EQ(StreamFeature(chain[7]), before);
}

// The members of a container, with the reference that ListMembers hands out for each given
// back at the end.
class MemberList {
public:
    explicit MemberList(VELFeatContainer* container) {
        VELIContainer_var handle(container);
        members_ = handle->ListMembers(VELBaseUnknown::ClassName());
    }
    MemberList(const MemberList&) = delete;
    MemberList& operator=(const MemberList&) = delete;
    ~MemberList() { members_.ReleaseAll(); }
    operator const _SEQUENCE_VELBaseUnknown_ptr&() const { return members_; }

private:
    _SEQUENCE_VELBaseUnknown_ptr members_;
};

// A large container document answers whether a member was taken from a bitmap over the
// members' addresses; a stream whose visited list already holds a feature answers from the
// list alone. Both give the same document, and the bitmap agrees with the list for members
// taken and not, for a literal in its range and for a feature of another container.
TEST(ExportBuffer, TakenBitmapAgreesWithTheVisitedList) {
    velxml_bench::BenchModel model = velxml_bench::MakeMixedModel(3000);
    velxml_bench::BenchModel other = velxml_bench::MakeSharedChain(2);
    VELSpecLiteral* literal = model.Container()->CreateLiteral("Seven", tk_integer, 7);
    ASSERT_NE(literal, nullptr);
    ASSERT_EQ(model.Features()[5]->SetAttribute("Link", VELDrxValue(literal)), S_OK);

    const std::string withBitmap = StreamContainer(model.Container());
    VELXMLStream listOnly;
    // The chain's other container is not written into this container's document.
    ASSERT_FALSE(StreamSpecText(other.Features()[1], &listOnly).empty());
    const std::string fromList = StreamContainer(model.Container(), &listOnly);
    // The container element's "Uuid" is fresh in each document: compared from its first child.
    const std::size_t first = withBitmap.find("<Class ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_TRUE(fromList.size() > first && fromList.compare(first, std::string::npos, withBitmap,
                                                            first, std::string::npos) == 0);
    EXPECT_EQ(CountOf(withBitmap, "<Class "), 3001);

    MemberList members(model.Container());
    VELListPtrVELSpecVirtualRoot visited;
    TakenFeatures taken(visited);
    taken.CoverMembers(members);
    ASSERT_TRUE(taken.HasBitmap());
    const auto& features = model.Features();
    for (std::size_t i = 0; i < features.size(); i += 3) {
        visited.Append(features[i]);
        taken.Mark(features[i]);
    }
    visited.Append(other.Features()[0]);
    taken.Mark(other.Features()[0]);
    std::vector<VELSpecVirtualRoot*> asked(features.begin(), features.end());
    asked.push_back(literal);
    asked.push_back(other.Features()[0]);
    asked.push_back(other.Features()[1]);
    for (VELSpecVirtualRoot* feature : asked) {
        taken.PrefetchHas(feature);
        taken.PrefetchTake(feature);
        EXPECT_EQ(taken.Has(feature), visited.Locate(feature, 1) != 0);
    }
}

// No bitmap where it could not hold every feature taken, or would not pay: a list that holds
// features already, few members, or members spread over a range far wider than their count.
TEST(ExportBuffer, TakenBitmapOnlyOverAFreshDenseContainer) {
    velxml_bench::BenchModel model = velxml_bench::MakeMixedModel(1500);
    MemberList list(model.Container());
    const _SEQUENCE_VELBaseUnknown_ptr& members = list;
    {
        VELListPtrVELSpecVirtualRoot visited;
        visited.Append(model.Features()[0]);
        TakenFeatures taken(visited);
        taken.CoverMembers(members);
        EXPECT_FALSE(taken.HasBitmap()) << "list not empty";
    }
    _SEQUENCE_VELBaseUnknown_ptr few;
    _SEQUENCE_VELBaseUnknown_ptr spread;
    for (unsigned long i = 0; i < members.length(); ++i) {
        if (i < 1000) few.Append(members[i]);
        spread.Append(members[i]);
    }
    // The last of a hundred thousand features made after the members lies far from them.
    velxml_bench::BenchModel far = velxml_bench::MakeSharedChain(100000);
    spread.Append(far.Features().back());
    for (const _SEQUENCE_VELBaseUnknown_ptr* sequence : {&few, &spread}) {
        VELListPtrVELSpecVirtualRoot visited;
        TakenFeatures taken(visited);
        taken.CoverMembers(*sequence);
        EXPECT_FALSE(taken.HasBitmap()) << sequence->length() << " members";
        EXPECT_FALSE(taken.Has(model.Features()[0]));
    }
}

}  // namespace

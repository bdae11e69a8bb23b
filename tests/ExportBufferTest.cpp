// The document buffer's growth to an expected size, and the walk's reading ahead: neither may
// change a byte of the text or anything of the model.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../bench/BenchModel.h"
#include "ExportModel.h"
#include "VELXMLServices.h"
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

}  // namespace

// Deep models at the default stack: the feature walk must not recurse once per level. The
// texts are checked against what the recursive definition gives for a chain.
#include <gtest/gtest.h>

#include <string>

#include "../bench/BenchModel.h"
#include "ExportModel.h"

using velxml_test::CountOf;
using velxml_test::StreamFeature;
using velxml_test::StreamSpecText;
using velxml_test::UuidText;

namespace {

// Feature i's "Next" names feature i+1, and the elements stand in chain order.
TEST(ExportChain, MillionSharedLinksStreamInChainOrder) {
    constexpr int kLength = 1000000;
    velxml_bench::BenchModel model = velxml_bench::MakeSharedChain(kLength);
    std::string document = StreamFeature(model.Features().front());
    ASSERT_EQ(CountOf(document, "<Class "), kLength);
    ASSERT_EQ(CountOf(document, "<Target "), kLength - 1);
    const auto& features = model.Features();
    std::size_t pos = 0;
    for (int i = 0; i < kLength; ++i) {
        std::string uuid = UuidText(features[static_cast<std::size_t>(i)]);
        pos = document.find("<Class Uuid=\"" + uuid + "\"", pos);
        ASSERT_NE(pos, std::string::npos) << "feature " << i;
        if (i + 1 < kLength) {
            std::size_t target = document.find("<Target TargetRef=\"", pos);
            ASSERT_EQ(document.compare(target + 19, 36,
                                       UuidText(features[static_cast<std::size_t>(i + 1)])),
                      0)
                << "feature " << i;
        }
    }
}

// The recursive definition writes the deepest super first: the base, then each derived one,
// each naming the one before it as its super.
TEST(ExportChain, HundredThousandSupersStreamBaseFirst) {
    constexpr int kLength = 100000;
    velxml_bench::BenchModel model = velxml_bench::MakeSuperChain(kLength);
    std::string text = StreamSpecText(model.Features().back());
    ASSERT_EQ(CountOf(text, "<Class "), kLength);
    const auto& features = model.Features();
    std::size_t pos = 0;
    for (int i = 0; i < kLength; ++i) {
        std::string uuid = UuidText(features[static_cast<std::size_t>(i)]);
        pos = text.find("<Class Uuid=\"" + uuid + "\"", pos);
        ASSERT_NE(pos, std::string::npos) << "feature " << i;
        std::size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end - pos);
        bool namesSuper = line.find("SuperRef=\"") != std::string::npos;
        ASSERT_EQ(namesSuper, i > 0) << "feature " << i;
        if (i > 0) {
            ASSERT_NE(
                line.find("SuperRef=\"" + UuidText(features[static_cast<std::size_t>(i - 1)]) +
                          "\" SuperName=\"Derived\" "),
                std::string::npos)
                << "feature " << i;
        }
    }
}

TEST(ExportChain, HundredThousandReferenceFeaturesStreamFirstReferenceFirst) {
    constexpr int kLength = 100000;
    velxml_bench::BenchModel model = velxml_bench::MakeReferenceChain(kLength);
    std::string text = StreamSpecText(model.Features().back());
    ASSERT_EQ(CountOf(text, "<Class "), kLength);
    ASSERT_EQ(CountOf(text, "ReferenceRef=\""), kLength - 1);
    const auto& features = model.Features();
    std::size_t pos = 0;
    for (int i = 0; i < kLength; ++i) {
        pos = text.find("<Class Uuid=\"" + UuidText(features[static_cast<std::size_t>(i)]) + "\"",
                        pos);
        ASSERT_NE(pos, std::string::npos) << "feature " << i;
    }
}

}  // namespace

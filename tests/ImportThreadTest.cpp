// Imports on several threads at once, each into its own container, beside an export: import
// switches no process-wide locale and keeps no shared state, so every thread gets what a lone
// import gives.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../bench/BenchModel.h"
#include "DocumentCompare.h"
#include "ExportModel.h"

namespace {

// Imports document into a fresh container of the benchmark types and exports the result.
std::string ImportAndExport(const std::string& document) {
    VELFeatContainer* container = VELFeatContainer::Create("BenchContainer");
    velxml_bench::DefineBenchPartStartUp(container);
    std::string text = document;
    VELBaseUnknown* first = nullptr;
    std::string again;
    {
        VELIContainer_var target(container);
        VELXMLUnStream unstream;
        if (unstream.UnStream(target, text.data(), first) == S_OK && first) {
            again = velxml_test::StreamFeature(dynamic_cast<VELSpecObject*>(first));
            first->Release();
        }
    }
    container->Release();
    return again;
}

TEST(ImportThread, ThreadsImportIntoTheirOwnContainersAtOnce) {
    constexpr int kFeatures = 100;
    constexpr int kThreads = 4;
    constexpr int kRounds = 5;
    velxml_bench::BenchModel model = velxml_bench::MakeMixedModel(kFeatures);
    const std::string document = velxml_test::StreamFeature(model.Features().front());
    const std::string expected = ImportAndExport(document);
    ASSERT_TRUE(velxml_test::DocumentsMatch(document, expected));

    std::vector<std::vector<std::string>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                results[static_cast<std::size_t>(t)].push_back(ImportAndExport(document));
            }
        });
    }
    // An export on this thread meanwhile.
    std::string exported = velxml_test::StreamFeature(model.Features().front());
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(exported, document);
    for (const auto& documents : results) {
        ASSERT_EQ(documents.size(), static_cast<std::size_t>(kRounds));
        for (const std::string& again : documents) {
            EXPECT_TRUE(velxml_test::DocumentsMatch(expected, again));
        }
    }
}

}  // namespace

// Two threads exporting at once with their own VELXMLStream objects: the export switches no
// process-wide locale and keeps no shared state, so both get the documents a lone export gives.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../bench/BenchModel.h"
#include "DocumentCompare.h"
#include "ExportModel.h"

namespace {

TEST(ExportThread, TwoThreadsExportTheirOwnModelsAtOnce) {
    constexpr int kFeatures = 200;
    constexpr int kRounds = 20;
    velxml_bench::BenchModel models[2] = {velxml_bench::MakeMixedModel(kFeatures),
                                          velxml_bench::MakeMixedModel(kFeatures)};
    std::string expected[2];
    for (int m = 0; m < 2; ++m) {
        expected[m] = velxml_test::StreamFeature(models[m].Features().front());
    }
    std::vector<std::string> results[2];
    std::vector<std::thread> threads;
    for (int m = 0; m < 2; ++m) {
        threads.emplace_back([&, m] {
            for (int round = 0; round < kRounds; ++round) {
                VELXMLStream stream;
                VELISpecObject_var feature(models[m].Features().front());
                char* buffer = nullptr;
                if (stream.Stream(feature.get(), buffer) == S_OK) {
                    results[m].push_back(velxml_test::TakeBuffer(buffer));
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int m = 0; m < 2; ++m) {
        ASSERT_EQ(results[m].size(), static_cast<std::size_t>(kRounds));
        for (const std::string& document : results[m]) {
            EXPECT_EQ(document, expected[m]);
        }
    }
}

}  // namespace

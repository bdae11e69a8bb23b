// The document check beside one import of the same document: a 100 MB feature document of a
// mixed model (about 70k "BenchPart" features), checked by VELXMLDocumentCheck, imported by
// VELXMLUnStream into a fresh container, and parsed by CreateFromStream alone. The check must
// read the document in about the time of one import.
//
// Counters: bytes_per_second (document bytes), items_per_second (features), peak_MB (highest
// resident memory during one run above the resident memory before it), doc_MB.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "BenchMachine.h"
#include "BenchModel.h"
#include "VELSpecXMLNode.h"
#include "VELXMLCheck.h"
#include "VELXMLStream.h"

namespace {

// 1.42 KiB of text per feature: 72k features make about 100 MB.
constexpr int kFeatures = 72000;

// The header line and the feature text of every feature, written by one stream object.
const std::string& Document() {
    static const std::string document = [] {
        velxml_bench::BenchModel model = velxml_bench::MakeMixedModel(kFeatures);
        VELXMLStream stream;
        std::string text = "<? xml version=\"1.0\" ?> \n";
        for (VELSpecObject* feature : model.Features()) {
            VELISpecObject_var spec(feature);
            char* buffer = nullptr;
            if (stream.StreamSpec(spec, buffer) != S_OK) return std::string();
            text += buffer;
            delete[] buffer;
        }
        return text;
    }();
    return document;
}

template <class Run>
void Measure(benchmark::State& state, Run run) {
    const std::string& document = Document();
    double peak = 0;
    for (auto _ : state) {
        velxml_bench::PeakResident resident;
        auto start = std::chrono::steady_clock::now();
        if (!run(document)) state.SkipWithError("run failed");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        peak = std::max(peak, resident.Megabytes());
    }
    state.SetBytesProcessed(static_cast<int64_t>(document.size()) * state.iterations());
    state.SetItemsProcessed(int64_t{kFeatures} * state.iterations());
    state.counters["peak_MB"] = peak;
    state.counters["doc_MB"] = static_cast<double>(document.size()) / 1048576.0;
}

void BM_VelxmlCheck(benchmark::State& state) {
    Measure(state, [](const std::string& document) {
        VELXMLDocumentCheck check;
        return check.Check(document.data(), document.size()) && check.Records().empty();
    });
}

void BM_VelxmlImport(benchmark::State& state) {
    std::string text = Document();  // UnStream takes a writable buffer
    Measure(state, [&](const std::string&) {
        VELFeatContainer* container = VELFeatContainer::Create("BenchContainer");
        velxml_bench::DefineBenchPartStartUp(container);
        VELIContainer_var target(container);
        VELBaseUnknown* first = nullptr;
        VELXMLUnStream unstream;
        bool done = unstream.UnStream(target, text.data(), first) == S_OK &&
                    container->MemberCount() == kFeatures;
        if (first) first->Release();
        target = nullptr;
        container->Release();
        return done;
    });
}

void BM_VelxmlParse(benchmark::State& state) {
    Measure(state, [](const std::string& document) {
        VELSpecXMLNode* root = VELSpecXMLNode::CreateFromStream(document.c_str());
        if (root == nullptr) return false;
        root->Release();
        return true;
    });
}

BENCHMARK(BM_VelxmlCheck)
    ->Name("velxml_check/100MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VelxmlImport)
    ->Name("velxml_import/100MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VelxmlParse)
    ->Name("velxml_parse/100MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Whole-model load beside the feature import: the container document of a mixed model of 100k
// and 1M features, loaded with identities kept by VELXMLLoader, against VELXMLUnStream
// importing the feature document of the same features (the same elements without the
// "Package" line): written as export writes doubles by default (velxml_import), and with the
// exact doubles that the container document holds, so the same element texts
// (velxml_import_exact); and the container document of a 1M-feature "Shared" chain, which the
// load converts 1M levels deep, on the calling thread's stack.
//
// Counters: bytes_per_second (document bytes), items_per_second (features), peak_MB (highest
// resident memory during one run above the resident memory before it), doc_MB.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "BenchMachine.h"
#include "BenchModel.h"
#include "VELXMLLoad.h"
#include "VELXMLStream.h"

namespace {

enum Kind : int { kMixed = 0, kChain = 1 };

struct Fixture {
    int features = 0;
    Kind kind = kMixed;
    std::unique_ptr<velxml_bench::BenchModel> model;
    std::string featureDocument;       // header line and the feature text of every feature
    std::string exactFeatureDocument;  // the same with exact doubles
    std::string containerDocument;     // the container document of the model
};

std::string FeatureDocument(const velxml_bench::BenchModel& model, bool exactDoubles) {
    VELXMLStream stream;
    stream.SetExactDoubles(exactDoubles);
    std::string document = "<? xml version=\"1.0\" ?> \n";
    for (VELSpecObject* feature : model.Features()) {
        VELISpecObject_var spec(feature);
        char* buffer = nullptr;
        if (stream.StreamSpec(spec, buffer) != S_OK) return {};
        document += buffer;
        delete[] buffer;
    }
    return document;
}

std::string ContainerDocument(const velxml_bench::BenchModel& model) {
    VELXMLStream stream;
    stream.SetExactDoubles(true);
    VELIContainer_var container(model.Container());
    char* buffer = nullptr;
    if (stream.Stream(container.get(), buffer) != S_OK) return {};
    std::string document = buffer;
    delete[] buffer;
    return document;
}

// One fixture at a time, so that the 1M runs do not pay for the smaller ones.
Fixture& FixtureFor(int features, Kind kind) {
    static Fixture fixture;
    if (fixture.features != features || fixture.kind != kind || !fixture.model) {
        fixture = Fixture();
        fixture.features = features;
        fixture.kind = kind;
        fixture.model = std::make_unique<velxml_bench::BenchModel>(
            kind == kChain ? velxml_bench::MakeSharedChain(features)
                           : velxml_bench::MakeMixedModel(features));
        fixture.featureDocument = FeatureDocument(*fixture.model, false);
        fixture.exactFeatureDocument = FeatureDocument(*fixture.model, true);
        fixture.containerDocument = ContainerDocument(*fixture.model);
    }
    return fixture;
}

VELFeatContainer* MakeTarget() {
    VELFeatContainer* container = VELFeatContainer::Create("BenchContainer");
    velxml_bench::DefineBenchPartStartUp(container);
    container->DefineStartUp("ChainLink", {VELAttributeSpec::Single("Next", tk_shared)});
    return container;
}

void Finish(benchmark::State& state, std::size_t bytes, int features, double peak) {
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(features) * state.iterations());
    state.counters["peak_MB"] = peak;
    state.counters["doc_MB"] = static_cast<double>(bytes) / 1048576.0;
}

template <class Work>
double Timed(benchmark::State& state, double& peak, Work&& work) {
    velxml_bench::PeakResident resident;
    const auto start = std::chrono::steady_clock::now();
    work();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    peak = std::max(peak, resident.Megabytes());
    return elapsed;
}

void BM_VelxmlLoad(benchmark::State& state) {
    const int features = static_cast<int>(state.range(0));
    Fixture& fixture = FixtureFor(features, static_cast<Kind>(state.range(1)));
    double peak = 0;
    for (auto _ : state) {
        VELFeatContainer* container = MakeTarget();
        VELIContainer_var target(container);
        long result = 0;
        int created = 0;
        std::size_t problems = 0;
        Timed(state, peak, [&] {
            VELXMLLoader loader;
            loader.SetKeepUuids(true);
            result = loader.Load(target.get(), fixture.containerDocument.c_str(), created);
            problems = loader.Problems().size();
        });
        if (result != S_OK || created != features) state.SkipWithError("load failed");
        if (problems != 0) state.SkipWithError("the load met problems");
        target = nullptr;
        container->Release();
    }
    Finish(state, fixture.containerDocument.size(), features, peak);
}

void ImportFeatureDocument(benchmark::State& state, bool exactDoubles) {
    const int features = static_cast<int>(state.range(0));
    Fixture& fixture = FixtureFor(features, static_cast<Kind>(state.range(1)));
    const std::string& document =
        exactDoubles ? fixture.exactFeatureDocument : fixture.featureDocument;
    std::string text = document;
    double peak = 0;
    for (auto _ : state) {
        VELFeatContainer* container = MakeTarget();
        VELIContainer_var target(container);
        VELBaseUnknown* first = nullptr;
        long result = 0;
        Timed(state, peak, [&] {
            VELXMLUnStream unstream;
            result = unstream.UnStream(target, text.data(), first);
        });
        if (result != S_OK || container->MemberCount() != features) {
            state.SkipWithError("import failed");
        }
        if (first) first->Release();
        target = nullptr;
        container->Release();
    }
    Finish(state, document.size(), features, peak);
}

void BM_VelxmlImport(benchmark::State& state) {
    ImportFeatureDocument(state, false);
}

void BM_VelxmlImportExact(benchmark::State& state) {
    ImportFeatureDocument(state, true);
}

}  // namespace

int main(int argc, char** argv) {
    velxml_bench::RegisterBySize({{100000, kMixed, "mixed/100k"},
                                  {1000000, kMixed, "mixed/1M"},
                                  {1000000, kChain, "chain/1M"}},
                                 {{"velxml_import/", BM_VelxmlImport},
                                  {"velxml_import_exact/", BM_VelxmlImportExact},
                                  {"velxml_load/", BM_VelxmlLoad}});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

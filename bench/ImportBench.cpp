// Import speed and memory: feature documents of mixed models of 10k, 100k and 1M features and
// of a 1M-feature "Shared" chain (each element refers to the next one, so import runs 1M levels
// deep), imported into a fresh container; documents of one feature with 100k and 1M attributes
// (which import adds to it one by one) beside as many features of one attribute each; beside
// export of the same features, and the anchor:
// pugixml parsing the same text (without its header line) and resolving every "TargetRef" to
// its "Class" element through a hash map, which builds no model.
//
// Counters: bytes_per_second (document bytes), items_per_second (features), peak_MB (highest
// resident memory during one run above the resident memory before it), ratio_to_100k (time of
// 1M / time of 100k; linear is about 10), doc_MB (document size), user_s and sys_s (processor
// time of one run in user and system mode), sys_ms_per_MB. The items of the one-feature and
// one-attribute documents are their attributes. The environment sets the machine modes of
// BenchMachine.h (busy and fragmented, huge pages off).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

#include "BenchMachine.h"
#include "BenchModel.h"
#include "VELXMLStream.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Documents, made once per size

enum Kind : int { kMixed = 0, kChain = 1, kWide = 2, kSingle = 3 };

const char* KindName(Kind kind) {
    switch (kind) {
        case kChain:
            return "chain";
        case kWide:
            return "wide";
        case kSingle:
            return "single";
        default:
            return "mixed";
    }
}

// One feature of the type "Wide", which declares no attribute, with n Integer attributes added
// to it one by one.
velxml_bench::BenchModel MakeWideFeature(int n) {
    velxml_bench::BenchModel model(VELFeatContainer::Create("BenchContainer"));
    model.Container()->DefineStartUp("Wide");
    VELSpecObject* feature = model.Container()->CreateFeature("Wide", "Wide.1");
    VELISpecObject_var handle(feature);
    for (int i = 0; i < n; ++i) {
        std::string name = velxml_bench::Numbered("a", i);
        if (VELISpecAttrKey* key =
                handle->AddAttribute(name.c_str(), tk_integer, VELQualityNeutral)) {
            key->Release();
        }
        feature->SetAttribute(name.c_str(), VELDrxValue(i));
    }
    model.Features().push_back(feature);
    return model;
}

void DefineSingleStartUp(VELFeatContainer* container) {
    container->DefineStartUp("Single", {VELAttributeSpec::Single("Value", tk_integer)});
}

// n features of the type "Single", each with its one Integer attribute set.
velxml_bench::BenchModel MakeSingleAttributeFeatures(int n) {
    velxml_bench::BenchModel model(VELFeatContainer::Create("BenchContainer"));
    DefineSingleStartUp(model.Container());
    model.Features().reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::string name = velxml_bench::Numbered("Single.", i + 1);
        VELSpecObject* feature = model.Container()->CreateFeature("Single", name.c_str());
        feature->SetAttribute("Value", VELDrxValue(i));
        model.Features().push_back(feature);
    }
    return model;
}

velxml_bench::BenchModel MakeModel(int size, Kind kind) {
    switch (kind) {
        case kChain:
            return velxml_bench::MakeSharedChain(size);
        case kWide:
            return MakeWideFeature(size);
        case kSingle:
            return MakeSingleAttributeFeatures(size);
        default:
            return velxml_bench::MakeMixedModel(size);
    }
}

struct Fixture {
    int features = 0;  // the size of the row: features, or attributes of the one wide feature
    Kind kind = kMixed;
    std::unique_ptr<velxml_bench::BenchModel> model;
    std::string document;
};

// The feature document of all features of the model: the header line and the feature text of
// each feature, written by one stream object so that every feature is written once. For the
// chain this is the document of its first feature.
std::string ExportFeatures(const velxml_bench::BenchModel& model, Kind kind) {
    VELXMLStream stream;
    char* buffer = nullptr;
    if (kind == kChain) {
        std::string document;
        if (stream.Stream(model.First().get(), buffer) == S_OK) document = buffer;
        delete[] buffer;
        return document;
    }
    std::string document = "<? xml version=\"1.0\" ?> \n";
    for (VELSpecObject* feature : model.Features()) {
        VELISpecObject_var spec(feature);
        if (stream.StreamSpec(spec, buffer) != S_OK) return {};
        document += buffer;
        delete[] buffer;
        buffer = nullptr;
    }
    return document;
}

// Only one fixture is kept at a time, so the 1M runs do not pay for the smaller ones.
Fixture& FixtureFor(int features, Kind kind) {
    static Fixture fixture;
    if (fixture.features != features || fixture.kind != kind || !fixture.model) {
        fixture.model.reset();
        fixture.document = std::string();
        fixture.features = features;
        fixture.kind = kind;
        fixture.model = std::make_unique<velxml_bench::BenchModel>(MakeModel(features, kind));
        fixture.document = ExportFeatures(*fixture.model, kind);
    }
    return fixture;
}

// A container that knows the feature types of the benchmark models.
VELFeatContainer* MakeImportContainer() {
    VELFeatContainer* container = VELFeatContainer::Create("BenchContainer");
    velxml_bench::DefineBenchPartStartUp(container);
    container->DefineStartUp("ChainLink", {VELAttributeSpec::Single("Next", tk_shared)});
    container->DefineStartUp("Wide");
    DefineSingleStartUp(container);
    return container;
}

// ---------------------------------------------------------------------------------------------
// Linearity: seconds per run by benchmark family and size

void RecordSeconds(benchmark::State& state, const char* family, int features, Kind kind,
                   double seconds) {
    static std::map<std::string, double> recorded;
    std::string key = std::string(family) + "/" + KindName(kind) + "/";
    recorded[key + std::to_string(features)] = seconds;
    auto base = recorded.find(key + "100000");
    if (features == 1000000 && base != recorded.end()) {
        state.counters["ratio_to_100k"] = seconds / base->second;
    }
}

void Finish(benchmark::State& state, const char* family, const Fixture& fixture, double seconds,
            double peak) {
    auto runs = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(fixture.document.size()) * state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(fixture.features) * state.iterations());
    state.counters["peak_MB"] = peak;
    state.counters["doc_MB"] = static_cast<double>(fixture.document.size()) / 1048576.0;
    RecordSeconds(state, family, fixture.features, fixture.kind, seconds / runs);
}

// ---------------------------------------------------------------------------------------------
// Benchmarks

void BM_VelxmlImport(benchmark::State& state) {
    const int features = static_cast<int>(state.range(0));
    const Kind kind = static_cast<Kind>(state.range(1));
    Fixture& fixture = FixtureFor(features, kind);
    std::string text = fixture.document;
    double seconds = 0;
    double peak = 0;
    velxml_bench::ProcessorTimeSum processor;
    for (auto _ : state) {
        VELFeatContainer* container = MakeImportContainer();
        VELIContainer_var target(container);
        VELBaseUnknown* first = nullptr;
        long result = 0;
        {
            velxml_bench::PeakResident resident;
            velxml_bench::ProcessorTime time;
            auto start = std::chrono::steady_clock::now();
            VELXMLUnStream unstream;
            result = unstream.UnStream(target, text.data(), first);
            double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            processor.Add(time);
            state.SetIterationTime(elapsed);
            seconds += elapsed;
            peak = std::max(peak, resident.Megabytes());
        }
        const int members = kind == kWide ? 1 : features;
        if (result != S_OK || !first || container->MemberCount() != members) {
            state.SkipWithError("import failed");
        }
        if (first) first->Release();
        target = nullptr;
        container->Release();
    }
    processor.Report(state, static_cast<double>(fixture.document.size()));
    Finish(state, "import", fixture, seconds, peak);
}

void BM_VelxmlExport(benchmark::State& state) {
    const int features = static_cast<int>(state.range(0));
    const Kind kind = static_cast<Kind>(state.range(1));
    Fixture& fixture = FixtureFor(features, kind);
    double seconds = 0;
    double peak = 0;
    velxml_bench::ProcessorTimeSum processor;
    for (auto _ : state) {
        velxml_bench::PeakResident resident;
        velxml_bench::ProcessorTime time;
        auto start = std::chrono::steady_clock::now();
        std::string document = ExportFeatures(*fixture.model, kind);
        double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        processor.Add(time);
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        peak = std::max(peak, resident.Megabytes());
        if (document.size() != fixture.document.size()) state.SkipWithError("export differs");
    }
    processor.Report(state, static_cast<double>(fixture.document.size()));
    Finish(state, "export", fixture, seconds, peak);
}

// The anchor: parse, index the "Class" elements by "Uuid", resolve every "TargetRef".
void BM_PugixmlParseAndResolve(benchmark::State& state) {
    const int features = static_cast<int>(state.range(0));
    const Kind kind = static_cast<Kind>(state.range(1));
    Fixture& fixture = FixtureFor(features, kind);
    std::string_view body(fixture.document);
    body.remove_prefix(body.find('\n') + 1);
    double seconds = 0;
    double peak = 0;
    velxml_bench::ProcessorTimeSum processor;
    for (auto _ : state) {
        velxml_bench::PeakResident resident;
        velxml_bench::ProcessorTime time;
        auto start = std::chrono::steady_clock::now();
        std::size_t resolved = 0;
        {
            pugi::xml_document document;
            if (!document.load_buffer(body.data(), body.size())) state.SkipWithError("parse");
            std::unordered_map<std::string_view, pugi::xml_node> classes;
            for (pugi::xml_node c : document.children("Class")) {
                classes.try_emplace(c.attribute("Uuid").value(), c);
            }
            for (pugi::xml_node c : document.children("Class")) {
                for (pugi::xml_node a : c.children("SpecAttribute")) {
                    for (pugi::xml_node t : a.children("Target")) {
                        resolved += classes.count(t.attribute("TargetRef").value());
                    }
                }
            }
            benchmark::DoNotOptimize(resolved);
        }
        double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        processor.Add(time);
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        peak = std::max(peak, resident.Megabytes());
    }
    processor.Report(state, static_cast<double>(fixture.document.size()));
    Finish(state, "pugixml", fixture, seconds, peak);
}

}  // namespace

// Each size runs the three families one after another, so its model and document are made once.
int main(int argc, char** argv) {
    velxml_bench::RegisterBySize({{10000, kMixed, "mixed/10k"},
                                  {100000, kMixed, "mixed/100k"},
                                  {1000000, kMixed, "mixed/1M"},
                                  {1000000, kChain, "chain/1M"},
                                  {100000, kSingle, "single/100k"},
                                  {1000000, kSingle, "single/1M"},
                                  {100000, kWide, "wide/100k"},
                                  {1000000, kWide, "wide/1M"}},
                                 {{"pugixml_parse_resolve/", BM_PugixmlParseAndResolve},
                                  {"velxml_import/", BM_VelxmlImport},
                                  {"velxml_export/", BM_VelxmlExport}});
    return velxml_bench::RunOnBenchMachine(argc, argv);
}

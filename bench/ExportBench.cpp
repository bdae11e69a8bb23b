// Export speed and memory: container documents of mixed models of 10k, 100k and 1M features and
// the feature document of a 1M-feature "Shared" chain, beside pugixml saving the same
// document (parsed once, without its header line) into memory.
//
// Models (second argument): 0 mixed, links scattered (streaming the first member pulls in a long
// run of targets, far apart in memory); 1 mixed, links to the feature before (written in
// member order); 2 the "Shared" chain, streamed from its first feature.
//
// Counters: bytes_per_second (document bytes), items_per_second (features), peak_heap_MB (the
// most heap in use during one run above what was in use before it; every operator new and
// pugixml allocation is counted), ratio_to_100k (time of 1M / time of 100k: linear is about 10),
// user_s and sys_s (processor time of one run in user and system mode), sys_ms_per_MB. The
// environment sets the machine modes of BenchMachine.h (busy and fragmented, huge pages off).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <utility>

#include "BenchMachine.h"
#include "BenchModel.h"
#include "VELXMLStream.h"

// ---------------------------------------------------------------------------------------------
// Heap accounting

namespace {

std::atomic<std::size_t> g_heapInUse{0};
std::atomic<std::size_t> g_heapPeak{0};

void CountAllocation(void* p) {
    if (!p) return;
    std::size_t now = g_heapInUse.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = g_heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
}

void CountRelease(void* p) {
    if (p) g_heapInUse.fetch_sub(malloc_usable_size(p));
}

// Kept out of line: inlined into a replaced operator delete, free() would look mismatched.
[[gnu::noinline]] void* CountedMalloc(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    CountAllocation(p);
    return p;
}

[[gnu::noinline]] void CountedFree(void* p) {
    CountRelease(p);
    std::free(p);
}

void* CountedAlignedMalloc(std::size_t size, std::size_t alignment) {
    std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    void* p = std::aligned_alloc(alignment, rounded ? rounded : alignment);
    CountAllocation(p);
    return p;
}

// Heap in use above the level at the start of the measured section.
class PeakHeap {
public:
    PeakHeap() : base_(g_heapInUse.load()) { g_heapPeak.store(base_); }
    double Megabytes() const { return static_cast<double>(g_heapPeak.load() - base_) / 1048576.0; }

private:
    std::size_t base_;
};

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = CountedMalloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedMalloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedMalloc(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = CountedAlignedMalloc(size, static_cast<std::size_t>(alignment))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
void operator delete(void* p) noexcept {
    CountedFree(p);
}
void operator delete[](void* p) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    CountedFree(p);
}

// ---------------------------------------------------------------------------------------------
// Models and documents, made once per size and kept for the export and the pugixml runs

namespace {

struct Fixture {
    int features = 0;
    int kind = -1;
    std::unique_ptr<velxml_bench::BenchModel> model;
    std::string document;  // the exported document, made once outside the timing
};

// Only one model is kept at a time, so the 1M runs do not pay for the smaller ones.
enum ModelKind { kScattered = 0, kPrevious = 1, kChain = 2 };

Fixture& FixtureFor(int features, int kind) {
    static Fixture fixture;
    if (fixture.features != features || fixture.kind != kind || !fixture.model) {
        fixture.model.reset();
        fixture.document.clear();
        fixture.document.shrink_to_fit();
        fixture.features = features;
        fixture.kind = kind;
        fixture.model = std::make_unique<velxml_bench::BenchModel>(
            kind == kChain ? velxml_bench::MakeSharedChain(features)
            : kind == kPrevious
                ? velxml_bench::MakeMixedModel(features, velxml_bench::LinkPattern::Previous)
                : velxml_bench::MakeMixedModel(features, velxml_bench::LinkPattern::Scattered));
    }
    return fixture;
}

// One export of the fixture's document: the container document of a mixed model, the
// feature document of the chain's first feature.
long ExportOnce(const Fixture& fixture, char*& buffer) {
    VELXMLStream stream;
    if (fixture.kind == kChain) return stream.Stream(fixture.model->First().get(), buffer);
    return stream.Stream(fixture.model->ContainerInterface().get(), buffer);
}

const std::string& DocumentOf(Fixture& fixture) {
    if (fixture.document.empty()) {
        char* buffer = nullptr;
        if (ExportOnce(fixture, buffer) == S_OK) fixture.document = buffer;
        delete[] buffer;
    }
    return fixture.document;
}

// Mean time per iteration of the exports, by model and size, for the linearity ratio.
std::map<std::pair<int, int>, double>& ExportSeconds() {
    static std::map<std::pair<int, int>, double> seconds;
    return seconds;
}

void ReportRatio(benchmark::State& state, int kind, int features, double secondsPerRun) {
    auto& seconds = ExportSeconds();
    seconds[{kind, features}] = secondsPerRun;
    auto smaller = seconds.find({kind, features / 10});
    if (features == 1000000 && smaller != seconds.end()) {
        state.counters["ratio_to_100k"] = secondsPerRun / smaller->second;
    }
}

void BM_VelxmlExport(benchmark::State& state) {
    const int features = static_cast<int>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    Fixture& fixture = FixtureFor(features, kind);
    // One export before the timed ones: the first run of a process that grows by a document's
    // size waits for the system to hand it that memory for the first time. pugixml, run after
    // this benchmark on the same model, would otherwise be the only peer that runs warm.
    {
        char* buffer = nullptr;
        ExportOnce(fixture, buffer);
        delete[] buffer;
    }
    std::size_t bytes = 0;
    double peak = 0;
    double seconds = 0;
    velxml_bench::ProcessorTimeSum processor;
    for (auto _ : state) {
        PeakHeap heap;
        velxml_bench::ProcessorTime time;
        auto start = std::chrono::steady_clock::now();
        char* buffer = nullptr;
        if (ExportOnce(fixture, buffer) != S_OK) {
            state.SkipWithError("export failed");
            break;
        }
        // Measuring the text is the caller's business, not the export's (pugixml's writer
        // knows its size): it is left out of the time.
        auto measured = std::chrono::steady_clock::now();
        state.PauseTiming();
        bytes = std::strlen(buffer);
        state.ResumeTiming();
        auto resumed = std::chrono::steady_clock::now();
        delete[] buffer;
        seconds +=
            std::chrono::duration<double>(measured - start).count() +
            std::chrono::duration<double>(std::chrono::steady_clock::now() - resumed).count();
        processor.Add(time);
        peak = std::max(peak, heap.Megabytes());
    }
    processor.Report(state, static_cast<double>(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(features) * state.iterations());
    state.counters["document_MB"] = static_cast<double>(bytes) / 1048576.0;
    state.counters["peak_heap_MB"] = peak;
    if (state.iterations() > 0) {
        ReportRatio(state, kind, features, seconds / static_cast<double>(state.iterations()));
    }
}

// pugixml's allocations go through the same accounting as operator new.
void* PugiAllocate(std::size_t size) {
    return CountedMalloc(size);
}
void PugiDeallocate(void* p) {
    CountedFree(p);
}

class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::size_t reserve) { text_.reserve(reserve); }
    void write(const void* data, std::size_t size) override {
        text_.append(static_cast<const char*>(data), size);
    }
    std::size_t size() const { return text_.size(); }

private:
    std::string text_;
};

void BM_PugixmlSave(benchmark::State& state) {
    const int features = static_cast<int>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    pugi::set_memory_management_functions(PugiAllocate, PugiDeallocate);
    Fixture& fixture = FixtureFor(features, kind);
    const std::string& document = DocumentOf(fixture);
    std::size_t body = document.find('\n') + 1;  // the header line is not an XML declaration
    pugi::xml_document tree;
    pugi::xml_parse_result parsed =
        tree.load_buffer(document.data() + body, document.size() - body, pugi::parse_default);
    if (!parsed) {
        state.SkipWithError(parsed.description());
        return;
    }
    std::size_t bytes = 0;
    double peak = 0;
    velxml_bench::ProcessorTimeSum processor;
    for (auto _ : state) {
        PeakHeap heap;
        velxml_bench::ProcessorTime time;
        {
            // The text is given back inside the measured time, as the export's is.
            StringWriter writer(document.size());
            tree.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
            bytes = writer.size();
        }
        processor.Add(time);
        peak = std::max(peak, heap.Megabytes());
    }
    processor.Report(state, static_cast<double>(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(features) * state.iterations());
    state.counters["document_MB"] = static_cast<double>(bytes) / 1048576.0;
    state.counters["peak_heap_MB"] = peak;
}

void Configure(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"features", "model"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

// Size by size, each peer right after the other, so that each model is built once.
BENCHMARK(BM_VelxmlExport)->Apply(Configure)->Args({10000, kScattered});
BENCHMARK(BM_PugixmlSave)->Apply(Configure)->Args({10000, kScattered});
BENCHMARK(BM_VelxmlExport)->Apply(Configure)->Args({100000, kScattered});
BENCHMARK(BM_PugixmlSave)->Apply(Configure)->Args({100000, kScattered});
BENCHMARK(BM_VelxmlExport)->Apply(Configure)->Args({1000000, kScattered})->Iterations(3);
BENCHMARK(BM_PugixmlSave)->Apply(Configure)->Args({1000000, kScattered})->Iterations(3);
BENCHMARK(BM_VelxmlExport)->Apply(Configure)->Args({100000, kPrevious});
BENCHMARK(BM_PugixmlSave)->Apply(Configure)->Args({100000, kPrevious});
BENCHMARK(BM_VelxmlExport)->Apply(Configure)->Args({1000000, kPrevious})->Iterations(3);
BENCHMARK(BM_PugixmlSave)->Apply(Configure)->Args({1000000, kPrevious})->Iterations(3);
BENCHMARK(BM_VelxmlExport)->Apply(Configure)->Args({1000000, kChain})->Iterations(3);
BENCHMARK(BM_PugixmlSave)->Apply(Configure)->Args({1000000, kChain})->Iterations(3);

int main(int argc, char** argv) {
    return velxml_bench::RunOnBenchMachine(argc, argv);
}

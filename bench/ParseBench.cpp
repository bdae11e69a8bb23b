// CreateFromStream of a large feature document beside pugixml's default DOM parse and
// tinyxml2, on a cold heap (memory fresh from the system) and a warm one, with the peak of heap
// memory above the text.
//
// Run: cmake --preset bench && cmake --build --preset bench && build/bench/bench/ParseBench
// VELXML_BENCH_MB sets the document size in MB (default 100).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <string>

#include "VELSpecXMLNode.h"

// ---- Heap accounting: every allocation of the process passes through these ---------------

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
std::size_t liveBytes = 0;
std::size_t peakBytes = 0;

inline void Count(void* memory) {
    if (memory == nullptr) return;
    liveBytes += malloc_usable_size(memory);
    if (liveBytes > peakBytes) peakBytes = liveBytes;
}
inline void Uncount(void* memory) {
    if (memory != nullptr) liveBytes -= malloc_usable_size(memory);
}
}  // namespace

extern "C" {
void* malloc(std::size_t size) {
    void* memory = __libc_malloc(size);
    Count(memory);
    return memory;
}
void* calloc(std::size_t count, std::size_t size) {
    void* memory = __libc_calloc(count, size);
    Count(memory);
    return memory;
}
void* realloc(void* old, std::size_t size) {
    Uncount(old);
    void* memory = __libc_realloc(old, size);
    Count(memory != nullptr ? memory : (size != 0 ? old : nullptr));
    return memory;
}
void* memalign(std::size_t alignment, std::size_t size) {
    void* memory = __libc_memalign(alignment, size);
    Count(memory);
    return memory;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    *out = memalign(alignment, size);
    return *out != nullptr ? 0 : 12;
}
void free(void* memory) {
    Uncount(memory);
    __libc_free(memory);
}
}

namespace {

// ---- The document -------------------------------------------------------------------------

constexpr const char* kHeader = "<? xml version=\"1.0\" ?> \n";
// pugixml refuses a processing instruction whose target does not follow "<?" directly.
constexpr const char* kPugixmlHeader = "<?xml version=\"1.0\" ?> \n";

std::string Uuid(unsigned long long n) {
    char text[64];
    std::snprintf(text, sizeof text, "%08llx-%04llx-4%03llx-8%03llx-%012llx", n * 2654435761ULL,
                  n & 0xffff, n & 0xfff, (n >> 12) & 0xfff, n * 11400714819323198485ULL >> 16);
    return text;
}

void Piece(std::string& out, const char* name, const std::string& value) {
    out += name;
    out += "=\"";
    out += value;
    out += "\" ";
}

// A feature document as export writes it: features with a super reference, an integer, a
// string with its Base64 form, a list of three doubles and a list of two references.
std::string FeatureDocument(std::size_t bytes, std::size_t& elements) {
    std::string out = kHeader;
    out.reserve(bytes + 4096);
    elements = 1;
    for (unsigned long long feature = 0; out.size() < bytes; ++feature) {
        out += "<Class ";
        Piece(out, "Uuid", Uuid(feature));
        Piece(out, "Name", "Feature" + std::to_string(feature));
        Piece(out, "Type", "MechanicalPart");
        Piece(out, "Alias", "Part." + std::to_string(feature));
        Piece(out, "Base64EncodedAlias", "UGFydC4xMjM0NQ==");
        Piece(out, "UpdateStamp", std::to_string(feature % 977));
        Piece(out, "MustBeRebuilt", "0");
        Piece(out, "ReferenceRef", Uuid(feature + 7));
        Piece(out, "Father", Uuid(feature / 16));
        Piece(out, "UpdateVersion", "3");
        out += "> \n";
        auto attribute = [&out](const char* name, const char* type, const char* multi) {
            out += "<SpecAttribute ";
            Piece(out, "Name", name);
            Piece(out, "Type", type);
            Piece(out, "MultiValuated", multi);
            Piece(out, "Access", "Public");
            Piece(out, "UpdateFacet", "NEUTRAL");
            Piece(out, "UpdateStamp", "12");
            out += "> \n";
        };
        attribute("Count", "Integer", "No");
        out += "<Value ";
        Piece(out, "Value", std::to_string(feature * 37 % 100000));
        Piece(out, "Modified", "No");
        out += "/> \n</SpecAttribute>\n";
        attribute("Label", "String", "No");
        out += "<Value ";
        Piece(out, "Value", "Label of part " + std::to_string(feature));
        Piece(out, "Modified", "No");
        Piece(out, "Base64EncodedValue", "TGFiZWwgb2YgcGFydCAxMjM0NQ==");
        out += "/>\n</SpecAttribute>\n";
        attribute("Offsets", "Double", "Yes");
        for (int i = 0; i < 3; ++i) {
            out += "<Value ";
            Piece(out, "Value", "1.25000000000000e+0" + std::to_string(i));
            Piece(out, "Modified", "No");
            out += "/> \n";
        }
        out += "</SpecAttribute>\n";
        attribute("Links", "Shared", "Yes");
        for (int i = 1; i <= 2; ++i) {
            out += "<Target ";
            Piece(out, "TargetRef", Uuid(feature + 100 + i));
            Piece(out, "Modified", "No");
            Piece(out, "ValUpdateStamp", std::to_string(i));
            out += "/> \n";
        }
        out += "</SpecAttribute>\n</Class>\n";
        elements += 1 + 4 + 1 + 1 + 3 + 2;
    }
    return out;
}

struct Documents {
    std::string text;
    std::string pugixmlText;
    std::size_t elements = 0;
    Documents() {
        const char* megabytes = std::getenv("VELXML_BENCH_MB");
        std::size_t size = (megabytes != nullptr ? std::strtoul(megabytes, nullptr, 10) : 100)
                           << 20;
        text = FeatureDocument(size, elements);
        pugixmlText = kPugixmlHeader + text.substr(std::strlen(kHeader));
    }
};

const Documents& TheDocuments() {
    static const Documents documents;
    return documents;
}

// ---- Runs ---------------------------------------------------------------------------------

enum class Heap { kCold, kWarm };

// Times parse() only; the tree is destroyed with the timer stopped. A cold run gives all free
// heap memory back to the system first, so that the parse meets fresh pages.
template <typename Parse>
void Run(benchmark::State& state, Heap heap, const std::string& text, Parse parse) {
    const Documents& documents = TheDocuments();
    std::size_t peakAboveText = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (heap == Heap::kCold) malloc_trim(0);
        std::size_t before = liveBytes;
        peakBytes = liveBytes;
        state.ResumeTiming();
        auto release = parse(text);
        state.PauseTiming();
        if (peakBytes - before > peakAboveText) peakAboveText = peakBytes - before;
        release();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * documents.elements));
    state.counters["MB"] = static_cast<double>(text.size()) / (1 << 20);
    state.counters["PeakOverText"] =
        static_cast<double>(peakAboveText) / static_cast<double>(text.size());
}

void Velxml(benchmark::State& state, Heap heap) {
    Run(state, heap, TheDocuments().text, [&state](const std::string& text) {
        VELSpecXMLNode* node = VELSpecXMLNode::CreateFromStream(text.c_str());
        if (node == nullptr) state.SkipWithError("no tree");
        return [node] {
            if (node != nullptr) node->Release();
        };
    });
}

void Pugixml(benchmark::State& state, Heap heap) {
    Run(state, heap, TheDocuments().pugixmlText, [&state](const std::string& text) {
        auto* document = new pugi::xml_document();
        if (!document->load_buffer(text.data(), text.size())) state.SkipWithError("parse error");
        return [document] { delete document; };
    });
}

void Tinyxml2(benchmark::State& state, Heap heap) {
    Run(state, heap, TheDocuments().text, [&state](const std::string& text) {
        auto* document = new tinyxml2::XMLDocument();
        if (document->Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
            state.SkipWithError("parse error");
        return [document] { delete document; };
    });
}

BENCHMARK_CAPTURE(Velxml, Cold, Heap::kCold)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(Pugixml, Cold, Heap::kCold)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(Tinyxml2, Cold, Heap::kCold)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(Velxml, Warm, Heap::kWarm)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(Pugixml, Warm, Heap::kWarm)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_CAPTURE(Tinyxml2, Warm, Heap::kWarm)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

// Every block comes from the main heap and freed memory stays there (warm) until a cold run
// gives it back with malloc_trim; without this, the C library maps large blocks on their own
// and unmaps them on free, so that no run would ever meet a warm heap.
int main(int argc, char** argv) {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    TheDocuments();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

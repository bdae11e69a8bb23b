// Foundation layer costs that grow with the model: the visited-list pattern (Locate, then
// Append) over one entry per feature, beside a plain hash set doing the same work, and Base64.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "VELContainerServices.h"
#include "VELLists.h"

namespace {

// Locate each component from position 1 and append it when absent, as the feature walk does.
void BM_ListLocateThenAppend(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<VELBaseUnknown> components(count);
    for (auto _ : state) {
        VELListPtrVELBaseUnknown visited;
        for (auto& c : components) {
            if (visited.Locate(&c, 1) == 0) visited.Append(&c);
        }
        benchmark::DoNotOptimize(visited.Size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_ListLocateThenAppend)->RangeMultiplier(10)->Range(1000, 1000000);

void BM_UnorderedSetPeer(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<VELBaseUnknown> components(count);
    for (auto _ : state) {
        std::unordered_set<const void*> visited;
        std::vector<const void*> order;
        for (auto& c : components) {
            if (visited.insert(&c).second) order.push_back(&c);
        }
        benchmark::DoNotOptimize(order.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_UnorderedSetPeer)->RangeMultiplier(10)->Range(1000, 1000000);

// The "Uuid" text list of import: texts located by their bytes.
void BM_TextListLocateThenAppend(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<VELUnicodeString> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) names.push_back(BuildNameFromUuid(VELUuid()));
    for (auto _ : state) {
        VELListValVELUnicodeString seen;
        for (const auto& n : names) {
            if (seen.Locate(n, 1) == 0) seen.Append(n);
        }
        benchmark::DoNotOptimize(seen.Size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_TextListLocateThenAppend)->RangeMultiplier(10)->Range(1000, 1000000);

void BM_Base64RoundTrip(benchmark::State& state) {
    std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
    _SEQUENCE_octet sequence(static_cast<unsigned long>(bytes.size()),
                             static_cast<unsigned long>(bytes.size()),
                             reinterpret_cast<unsigned char*>(bytes.data()));
    for (auto _ : state) {
        char* text = nullptr;
        unsigned int length = 0;
        SequenceToBase64String(sequence, text, length);
        _SEQUENCE_octet back;
        Base64StringToSequence(text, static_cast<int>(length), back);
        benchmark::DoNotOptimize(back.length());
        delete[] text;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Base64RoundTrip)->Arg(64)->Arg(64 * 1024);

}  // namespace

BENCHMARK_MAIN();

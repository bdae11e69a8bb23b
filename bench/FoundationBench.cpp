// Foundation layer costs that grow with the model: the visited-list pattern (Locate, then
// Append) over one entry per feature, beside a plain hash set doing the same work, Base64, fresh
// UUIDs, and the modeler's part of an import: features made from a startup, filled by slot and
// released with their container.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "BenchModel.h"
#include "VELContainerServices.h"
#include "VELFeatureModeler.h"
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

// The decoder alone into a buffer of the caller, as import decodes a text value.
void BM_Base64Decode(benchmark::State& state) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 31);
    std::string text(VELBase64Length(bytes.size()), '\0');
    VELEncodeBase64(bytes.data(), bytes.size(), text.data());
    std::vector<unsigned char> out(text.size() / 4 * 3);
    for (auto _ : state) {
        std::size_t produced = 0;
        benchmark::DoNotOptimize(VELDecodeBase64(text.data(), text.size(), out.data(), produced));
        benchmark::DoNotOptimize(produced);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Decode)->Arg(24)->Arg(64 * 1024);

void BM_FreshUuid(benchmark::State& state) {
    for (auto _ : state) {
        VELUuid uuid;
        benchmark::DoNotOptimize(uuid.Bytes()[0]);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FreshUuid);

// Features of a startup shaped like a CAD part (eight attributes: five numbers, a text, a
// reference, a list of doubles and a list of references), each made with a fresh UUID, filled
// through its slots as import fills it, and released with the container: the modeler's part of
// an import, without the document.
void BM_ModelerFeaturesMadeFilledReleased(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        VELFeatContainer* container = VELFeatContainer::Create("CadModel");
        VELSpecObject* startUp = velxml_bench::DefineCadPartStartUp(container);
        container->ReserveMembers(static_cast<std::size_t>(count));
        const char* const names[] = {"Id",    "Mass",   "Active", "Layer",
                                     "Title", "Parent", "Points", "Links"};
        VELSpecObject* previous = nullptr;
        for (int i = 0; i < count; ++i) {
            VELSpecObject* feature = container->InstantiateStartUp(startUp, "Part");
            int slots[8];
            std::size_t hint = 0;
            for (int a = 0; a < 8; ++a) {
                slots[a] = feature->SlotOfName(names[a], hint);
                hint = static_cast<std::size_t>(slots[a]) + 1;
            }
            feature->StoreValueAt(slots[0], VELDrxValue(i));
            feature->StoreValueAt(slots[1], VELDrxValue(i * 0.5));
            feature->StoreValueAt(slots[2], VELDrxValue::Boolean(i % 2 == 0));
            feature->StoreValueAt(slots[3], VELDrxValue::Octet(static_cast<unsigned char>(i)));
            feature->StoreValueAt(slots[4], VELDrxValue(VELUnicodeString("Bracket, left side")));
            if (previous) feature->StoreValueAt(slots[5], VELDrxValue(previous));
            for (int p = 0; p < 1 + i % 8; ++p)
                feature->StoreValueAt(slots[6], VELDrxValue(p * 1.5));
            for (int l = 0; previous && l < i % 4; ++l) {
                feature->StoreValueAt(slots[7], VELDrxValue(previous));
            }
            previous = feature;
        }
        container->Release();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_ModelerFeaturesMadeFilledReleased)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

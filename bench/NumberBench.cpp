// The number texts of documents: "%.14e" formatting of doubles and the C-locale readers of
// numbers, beside the C library (snprintf, strtod) and <charconv> on the same values.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "VELUnicodeString.h"
#include "VELXMLServicesImportInternal.h"

namespace {

// Measures how fast doubles become text and how fast text becomes doubles or ints again, with each
// routine in its own benchmark working on shared data. A fixed table of 65536 doubles feeds the
// formatters directly. The readers of doubles take the texts printed from that table, and the
// readers of integers take its truncated values. Both shared tables are function-local statics,
// built on the first call and unchanged afterwards, so a routine and its peers meet the same input
// in the same order. One benchmark iteration is a full pass over the table, hence the item counts
// of iterations times the table size.
constexpr std::size_t kValues = 1 << 16;

// Values as models hold them: a third whole numbers, a third short fractions (a few binary
// places), a third arbitrary finite doubles of moderate magnitude.
const std::vector<double>& Values() {
    static const std::vector<double> values = [] {
        // The constant seed repeats the same sequence in every run, which keeps results comparable
        // between runs.
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> wide(-1e6, 1e6);
        std::vector<double> out;
        out.reserve(kValues);
        for (std::size_t i = 0; i < kValues; ++i) {
            switch (i % 3) {
                case 0:
                    // The remainder becomes a signed int before 100000 is taken off; in the
                    // generator's unsigned type a remainder of 5 would wrap to a huge number
                    // instead of giving -99995. Results span -100000 to 99999.
                    out.push_back(
                        static_cast<double>(static_cast<int>(random() % 200000) - 100000));
                    break;
                case 1:
                    // Dividing by 64 is exact in binary, so at most six binary places occur: 4095
                    // gives 63.984375, and 128 gives the whole number 2.
                    out.push_back(static_cast<double>(static_cast<int>(random() % 4096)) / 64.0);
                    break;
                default:
                    out.push_back(wide(random));
                    break;
            }
        }
        return out;
    }();
    return values;
}

// The same values as export writes them ("%.14e"), NUL-terminated one after the other.
const std::vector<std::string>& Texts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        out.reserve(kValues);
        for (double value : Values()) {
            char text[64];
            // Fourteen decimals make 15 significant digits, so 63.984375 becomes
            // "6.39843750000000e+01", while a value from the wide range may lose its last bits.
            // The readers therefore parse the rounded text, not necessarily the original double.
            std::snprintf(text, sizeof text, "%.14e", value);
            out.emplace_back(text);
        }
        return out;
    }();
    return texts;
}

void BM_FormatScientific14(benchmark::State& state) {
    char text[kVELScientific14Room];
    for (auto _ : state) {
        for (double value : Values()) {
            benchmark::DoNotOptimize(VELFormatScientific14(value, text));
            // Forces the characters written to the reused buffer to count as observed, so the
            // compiler can't drop those stores.
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
}
BENCHMARK(BM_FormatScientific14);

void BM_FormatSnprintfPeer(benchmark::State& state) {
    char text[64];
    for (auto _ : state) {
        for (double value : Values()) {
            benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.14e", value));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
}
BENCHMARK(BM_FormatSnprintfPeer);

void BM_FormatToCharsPeer(benchmark::State& state) {
    char text[64];
    for (auto _ : state) {
        for (double value : Values()) {
            // to_chars writes no terminating NUL; the end of the text is known only from the
            // returned pointer.
            benchmark::DoNotOptimize(
                std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
}
BENCHMARK(BM_FormatToCharsPeer);

// The import's reader of the document form (its exact shortcut, then the general reading).
void BM_ReadDocumentDouble(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : Texts()) {
            benchmark::DoNotOptimize(VELXMLReadDouble(text.c_str()));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
}
BENCHMARK(BM_ReadDocumentDouble);

// The string's "%le" reading of the same texts.
void BM_ConvertToNumDouble(benchmark::State& state) {
    // Converting the texts to string objects happens before the loop, so only ConvertToNum is
    // timed.
    std::vector<VELUnicodeString> strings(Texts().begin(), Texts().end());
    for (auto _ : state) {
        for (const VELUnicodeString& text : strings) {
            double value = 0.0;
            benchmark::DoNotOptimize(text.ConvertToNum(&value, "%le"));
            // The number comes back through the pointer, so it has to be kept alive separately
            // from the return value.
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
}
BENCHMARK(BM_ConvertToNumDouble);

void BM_ReadStrtodPeer(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : Texts()) {
            benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
}
BENCHMARK(BM_ReadStrtodPeer);

void BM_ReadFromCharsPeer(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : Texts()) {
            double value = 0.0;
            // from_chars accepts no leading plus sign; these texts have none, since "%.14e" marks
            // only negative numbers and puts its plus in the exponent.
            benchmark::DoNotOptimize(
                std::from_chars(text.data(), text.data() + text.size(), value));
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
}
BENCHMARK(BM_ReadFromCharsPeer);

// Integers as documents hold them (stamps, versions, integer values).
void BM_ReadDocumentInt(benchmark::State& state) {
    std::vector<std::string> texts;
    // The cast cuts toward zero, so 63.984375 becomes "63". No magnitude exceeds 1000000, so every
    // text fits an int.
    for (double value : Values()) texts.push_back(std::to_string(static_cast<long long>(value)));
    for (auto _ : state) {
        for (const std::string& text : texts) {
            benchmark::DoNotOptimize(VELXMLReadDecimalInt(text.c_str()));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
}
BENCHMARK(BM_ReadDocumentInt);

void BM_ReadAtoiPeer(benchmark::State& state) {
    std::vector<std::string> texts;
    // Builds the same texts as the document reader's benchmark. Their small range matters here,
    // because atoi has undefined behavior for values outside int.
    for (double value : Values()) texts.push_back(std::to_string(static_cast<long long>(value)));
    for (auto _ : state) {
        for (const std::string& text : texts) {
            benchmark::DoNotOptimize(std::atoi(text.c_str()));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
}
BENCHMARK(BM_ReadAtoiPeer);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which runs the benchmarks that the
// BENCHMARK lines registered during static initialization.
BENCHMARK_MAIN();

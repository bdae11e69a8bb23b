// The library's speed tricks that do not change a result: prefetches (the layer's
// VELMemoryHints.h), huge-page advice on large fresh buffers, and the SIMD block scans of the
// parser with the processor probe that picks one. With VELXML_NO_MEMORY_HINTS defined (the
// VELXML_MEMORY_HINTS option off) none of them is used: the plain paths run, and the results
// are the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "VELMemoryHints.h"

// VELXML_SIMD_SSE2: the SSE2 scans are compiled (the target has SSE2 and hints are on).
// VELXML_SIMD_AVX2: the AVX2 scans are compiled too, and taken where ProcessorHasAvx2().
#if !defined(VELXML_NO_MEMORY_HINTS)
#if defined(__SSE2__)
#define VELXML_SIMD_SSE2 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELXML_SIMD_AVX2 1
#endif
#endif

namespace velxml_hints {

#if defined(VELXML_SIMD_AVX2)
// Whether the processor running this has AVX2.
inline bool ProcessorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
#endif

// The size of a huge page on the processors this is built for.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A large buffer that is written front to back in fresh memory: asks the system to back the
// whole 2 MiB pages inside it with huge pages, which saves most of the page faults.
inline void AdviseHugePages(void* memory, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE) && !defined(VELXML_NO_MEMORY_HINTS)
    if (size < 2 * kHugePage) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t start = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (begin + size) & ~(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)size;
#endif
}

// size bytes from malloc (given back with free), or null; a large block starts on a huge page
// and fills whole ones, so that AdviseHugePages can cover all of it.
inline void* AllocateLargeBlock(std::size_t size) {
    if (kVELMemoryHints && size >= 2 * kHugePage) {
        return std::aligned_alloc(kHugePage, (size + kHugePage - 1) & ~(kHugePage - 1));
    }
    return std::malloc(size);
}

}  // namespace velxml_hints

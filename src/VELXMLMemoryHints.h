// The library's speed tricks that do not change a result: prefetches (the layer's
// VELMemoryHints.h) and the SIMD block scans of the parser with the processor probe that picks
// one. With VELXML_NO_MEMORY_HINTS defined (the VELXML_MEMORY_HINTS option off) none of them is
// used: the plain paths run, and the results are the same.
//
// No advice is given to the system about memory (huge pages, say): advice outlives the call
// that gives it and reaches memory that the host program reuses, and advised faults compact
// memory synchronously on a machine whose memory is fragmented.
#pragma once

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

}  // namespace velxml_hints

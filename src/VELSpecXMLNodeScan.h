// The byte classes of the parser's start-tag scan, one 64-byte block at a time: the portable
// or SSE2 classifier, and the AVX2 one chosen at run time where the processor has it (which
// ones are built is up to VELXMLMemoryHints.h). They live apart from the parser so that tests
// can hold the classifiers against each other.
#pragma once

#include <cstdint>

#include "VELXMLMemoryHints.h"

#if defined(VELXML_SIMD_SSE2)
#include <emmintrin.h>
#endif
#if defined(VELXML_SIMD_AVX2)
#include <immintrin.h>
#endif

namespace velxml_scan {

// Byte classes. A blank is any byte whose value read as a signed 8-bit number is at most 32:
// the control characters, the space, the NUL and every byte from 0x80 to 0xFF.
enum : unsigned char { kBlank = 1, kGreater = 2, kEquals = 4, kQuote = 8 };

struct ByteClassTable {
    unsigned char classes[256];
    constexpr ByteClassTable() : classes() {
        for (int byte = 0; byte < 256; ++byte) {
            unsigned char c = 0;
            if (byte <= 32 || byte >= 128) c |= kBlank;
            if (byte == '>') c |= kGreater;
            if (byte == '=') c |= kEquals;
            if (byte == '"') c |= kQuote;
            classes[byte] = c;
        }
    }
};
constexpr ByteClassTable kByteClasses;

// The classes of one block of 64 bytes that a start tag's steps stop at, one bit a byte.
struct BlockClasses {
    std::uint64_t plain;            // above 32 as a signed byte
    std::uint64_t equalsOrGreater;  // '=' or '>'
    std::uint64_t quoteOrGreater;   // '"' or '>'
};

// The classes by the table, one byte at a time: the classifier where SSE2 is not used.
inline BlockClasses ClassifyBlockPortable(const char* bytes) {
    BlockClasses classes{0, 0, 0};
    for (unsigned i = 0; i < 64; ++i) {
        unsigned char c = kByteClasses.classes[static_cast<unsigned char>(bytes[i])];
        std::uint64_t bit = std::uint64_t{1} << i;
        if ((c & kBlank) == 0) classes.plain |= bit;
        if ((c & (kEquals | kGreater)) != 0) classes.equalsOrGreater |= bit;
        if ((c & (kQuote | kGreater)) != 0) classes.quoteOrGreater |= bit;
    }
    return classes;
}

#if defined(VELXML_SIMD_SSE2)
inline BlockClasses ClassifyBlock(const char* bytes) {
    BlockClasses classes{0, 0, 0};
    for (unsigned i = 0; i < 4; ++i) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
        // Signed compare: the bytes from 0x80 up are negative and so blanks too.
        __m128i isPlain = _mm_cmpgt_epi8(v, _mm_set1_epi8(32));
        __m128i isGreater = _mm_cmpeq_epi8(v, _mm_set1_epi8('>'));
        __m128i isEquals = _mm_cmpeq_epi8(v, _mm_set1_epi8('='));
        __m128i isQuote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
        auto bits = [i](__m128i same) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(same)))
                   << (16 * i);
        };
        classes.plain |= bits(isPlain);
        classes.equalsOrGreater |= bits(_mm_or_si128(isEquals, isGreater));
        classes.quoteOrGreater |= bits(_mm_or_si128(isQuote, isGreater));
    }
    return classes;
}
#else
inline BlockClasses ClassifyBlock(const char* bytes) {
    return ClassifyBlockPortable(bytes);
}
#endif

#if defined(VELXML_SIMD_AVX2)
// ClassifyBlock in two steps of 32 bytes, for processors that have them.
__attribute__((target("avx2"))) inline BlockClasses ClassifyBlockAvx2(const char* bytes) {
    __m256i halves[2] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32))};
    std::uint64_t masks[2][3];
    for (unsigned i = 0; i < 2; ++i) {
        __m256i v = halves[i];
        __m256i isGreater = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('>'));
        masks[i][0] = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(32))));
        masks[i][1] = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('=')), isGreater)));
        masks[i][2] = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')), isGreater)));
    }
    return BlockClasses{masks[0][0] | masks[1][0] << 32, masks[0][1] | masks[1][1] << 32,
                        masks[0][2] | masks[1][2] << 32};
}
#endif

}  // namespace velxml_scan

// A global operator new that fails on demand, for the programs that test what happens when memory
// runs out. It replaces the global allocation functions, so include it in exactly one source of
// a test program, and that program tests nothing else.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

// ThreadSanitizer's runtime defines the global operator new itself; there the tests are skipped.
#if defined(__SANITIZE_THREAD__)
#define VELXML_TSAN_RUNTIME 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELXML_TSAN_RUNTIME 1
#endif
#endif

// Allocations left before the next one fails; negative: none fails.
inline long allocationsBeforeFailure = -1;
// Once one allocation has failed, every later one fails too (until a test sets failing back).
inline bool failFromThenOn = false;
inline bool failing = false;
// Set when a failure was injected, so that a test knows its sweep reached the end of the call.
inline bool failureInjected = false;
// Allocations larger than this fail, as under a limit on the address space.
inline std::size_t largestAllowed = static_cast<std::size_t>(-1);
inline std::size_t largestSeen = 0;
inline std::size_t bytesAllocated = 0;
// Allocations made and not yet freed: a test compares it before and after a call for leaks.
inline long liveAllocations = 0;

#ifndef VELXML_TSAN_RUNTIME
void* operator new(std::size_t size) {
    if (size > largestAllowed || failing) throw std::bad_alloc();
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        failureInjected = true;
        failing = failFromThenOn;
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (!memory) throw std::bad_alloc();
    if (size > largestSeen) largestSeen = size;
    bytesAllocated += size;
    ++liveAllocations;
    return memory;
}

// The replacement pair takes its memory from malloc and gives it back with free, which g++
// cannot see through.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void operator delete(void* memory) noexcept {
    if (!memory) return;
    --liveAllocations;
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    operator delete(memory);
}

// The array and nothrow forms as well: a sanitizer's runtime defines them itself, and would
// otherwise take those allocations past the counts and the failures, and give their memory back
// through the free above (std::stable_sort's buffer comes from the nothrow form).
void* operator new[](std::size_t size) {
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}

void operator delete[](void* memory) noexcept {
    operator delete(memory);
}

void operator delete[](void* memory, std::size_t) noexcept {
    operator delete(memory);
}
#endif

// Prefetch hints of the framework layer and the library: each asks the processor to fetch memory
// that a walk reads soon and changes nothing. Installed because the layer's inline read-ahead
// members call them; a build with VELXML_NO_MEMORY_HINTS defined (the VELXML_MEMORY_HINTS option
// off) turns every hint into nothing, so that a run can be measured or debugged without them.
#pragma once

#include <cstddef>

/// Whether the memory hints of this build are given (false when VELXML_NO_MEMORY_HINTS is set).
#if defined(VELXML_NO_MEMORY_HINTS)
inline constexpr bool kVELMemoryHints = false;
#else
inline constexpr bool kVELMemoryHints = true;
#endif

/// The unit in which the processor fetches memory.
inline constexpr std::size_t kVELCacheLine = 64;

/// Asks the processor to fetch the cache line that holds address; never waits, never faults
/// (any address may be given, null included).
inline void VELPrefetch(const void* address) noexcept {
    if constexpr (kVELMemoryHints) __builtin_prefetch(address);
}

/// Asks the processor to fetch every cache line of the size bytes from address.
inline void VELPrefetchRange(const void* address, std::size_t size) noexcept {
    if constexpr (kVELMemoryHints) {
        const char* bytes = static_cast<const char*>(address);
        for (std::size_t offset = 0; offset < size; offset += kVELCacheLine) {
            __builtin_prefetch(bytes + offset);
        }
    }
}

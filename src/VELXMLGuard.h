// Internal to the library: the guard of its entry points against running out of memory.
#pragma once

#include <new>
#include <stdexcept>

// Gives work()'s result, or failure (the entry point's documented failure code) when memory
// runs out: std::bad_alloc, or std::length_error from a container asked to grow beyond what it
// can hold. No exception of either kind leaves the library; any other exception is a fault of
// the work and passes on.
// Note: work must leave what it changed consistent when it throws; the guard undoes nothing.
template <class Result, class Work>
Result VELXMLGuardAllocation(Result failure, Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return failure;
    } catch (const std::length_error&) {
        return failure;
    }
}

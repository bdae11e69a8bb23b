// The document check when memory runs out: every allocation of a check fails once in turn; the
// check then reports the failure with no records and leaks nothing. This executable replaces
// the global operator new, so it stays a program of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "VELXMLCheck.h"

// ThreadSanitizer's runtime defines the global operator new itself; there the test is skipped.
#if defined(__SANITIZE_THREAD__)
#define VELXML_TSAN_RUNTIME 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELXML_TSAN_RUNTIME 1
#endif
#endif

#ifndef VELXML_TSAN_RUNTIME
namespace {

// Allocations left before the next one fails; negative: none fails.
// Unused where the ThreadSanitizer runtime owns operator new.
[[maybe_unused]] long allocationsBeforeFailure = -1;
[[maybe_unused]] long liveAllocations = 0;

}  // namespace

void* operator new(std::size_t size) {
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (!memory) throw std::bad_alloc();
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

// The nothrow and array forms too: the sanitizer's runtime defines them itself, and memory from
// its forms must not come back through the free above (std::stable_sort's buffer does).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size) {
    return operator new(size);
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

namespace {

// Two features with errors and warnings of each kind, so that records, messages, the identity
// table and the pending references all allocate.
const std::string kText =
    "<? xml version=\"1.0\" ?> \n"
    "<Class Uuid=\"11111111-2222-4333-8444-555555555555\" Name=\"A\" Type=\"Part\" Alias=\"x\" "
    "Base64EncodedAlias=\"eQ==\" UpdateStamp=\"1\" MustBeRebuilt=\"2\" UpdateVersion=\"0\" > \n"
    "<SpecAttribute Name=\"L\" Type=\"Shared\" MultiValuated=\"No\" Access=\"Public\" "
    "UpdateFacet=\"NEUTRAL\" UpdateStamp=\"1\" > \n"
    "<Target TargetRef=\"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee\" Modified=\"No\" /> \n"
    "</SpecAttribute>\n"
    "</Class>\n"
    "<Class Uuid=\"11111111-2222-4333-8444-555555555555\" Name=\"B\" Type=\"Part\" Alias=\"\" "
    "Base64EncodedAlias=\"\" UpdateStamp=\"1\" MustBeRebuilt=\"0\" UpdateVersion=\"0\" > \n"
    "<SpecAttribute Name=\"N\" Type=\"Integer\" MultiValuated=\"No\" Access=\"Public\" "
    "UpdateFacet=\"NEUTRAL\" UpdateStamp=\"1\" > \n"
    "<Value Value=\"1\xff\" Modified=\"No\" /> \n";

TEST(CheckAllocation, ACheckThatRunsOutOfMemoryReportsItAndLeaksNothing) {
#ifdef VELXML_TSAN_RUNTIME
    GTEST_SKIP() << "the ThreadSanitizer runtime owns operator new";
#else
    std::size_t expected = 0;
    {
        VELXMLDocumentCheck check;
        ASSERT_TRUE(check.Check(kText.data(), kText.size()));
        expected = check.Records().size();
        ASSERT_GE(expected, 5u);
    }
    bool succeeded = false;
    for (long failAt = 0; !succeeded && failAt < 100000; ++failAt) {
        const long before = liveAllocations;
        {
            VELXMLDocumentCheck check;
            allocationsBeforeFailure = failAt;
            succeeded = check.Check(kText.data(), kText.size());
            allocationsBeforeFailure = -1;
            if (succeeded)
                EXPECT_EQ(check.Records().size(), expected);
            else
                EXPECT_TRUE(check.Records().empty()) << "failing allocation " << failAt;
        }
        EXPECT_EQ(liveAllocations, before) << "failing allocation " << failAt;
    }
    EXPECT_TRUE(succeeded);
#endif
}

}  // namespace

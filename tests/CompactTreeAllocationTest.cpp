// The tree without a copy of its text when memory runs out: every allocation of a parse fails
// once in turn; the parse then gives null or the whole tree, and leaks nothing. This executable
// replaces the global operator new, so it stays a program of its own.
#include <gtest/gtest.h>

#include <string>

#include "FailingAllocator.h"
#include "VELSpecXMLNodeCompact.h"
#include "XMLTreeDump.h"

namespace {

[[maybe_unused]] std::string Document() {
    std::string text = "<? xml version=\"1.0\" ?> \n";
    // Deep enough and with enough data pieces that the open elements and pieces grow.
    for (int i = 0; i < 80; ++i) text += "<e n=\"" + std::to_string(i) + "\" v=\"No\"> x <f/>y";
    return text;
}

TEST(CompactTreeAllocation, EveryFailedAllocationGivesNullAndLeaksNothing) {
#if defined(VELXML_TSAN_RUNTIME)
    GTEST_SKIP() << "ThreadSanitizer's runtime owns operator new";
#else
    const std::string text = Document();
    VELSpecXMLNode* whole = VELCreateCompactSpecXMLTree(text.c_str());
    ASSERT_NE(whole, nullptr);
    const std::string expected = DumpTopElement(whole);
    whole->Release();
    for (long before = 0;; ++before) {
        const long live = liveAllocations;
        failureInjected = false;
        allocationsBeforeFailure = before;
        VELSpecXMLNode* tree = VELCreateCompactSpecXMLTree(text.c_str());
        allocationsBeforeFailure = -1;
        if (tree != nullptr) {
            EXPECT_EQ(DumpTopElement(tree), expected) << before;
            tree->Release();
        }
        EXPECT_EQ(liveAllocations, live) << before;
        if (!failureInjected) {
            EXPECT_NE(tree, nullptr);
            break;
        }
        EXPECT_EQ(tree, nullptr) << before;
    }
#endif
}

}  // namespace

// The document check when memory runs out: every allocation of a check fails once in turn; the
// check then reports the failure with no records and leaks nothing. This executable replaces
// the global operator new, so it stays a program of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "FailingAllocator.h"
#include "VELXMLCheck.h"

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

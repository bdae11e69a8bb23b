// The streamed import when memory runs out: every allocation of an import fails once in turn,
// and then every one from it on; the import then gives E_FAIL with the result untouched (or
// the whole import), throws nothing and leaks nothing, also while elements parsed for nested
// conversions are open. This executable replaces the global operator new, so it stays a
// program of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "FailingAllocator.h"
#include "RandomModel.h"
#include "VELFeatureModeler.h"
#include "VELSpecXMLNodeCompact.h"
#include "VELXMLServicesImportStream.h"

namespace {

std::string UuidOf(int i) {
    char text[40];
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", i + 1, i + 1);
    return text;
}

// A chain of forward references (each element parsed on top of its referrer's), references
// back, a "Uuid" met twice and a long one.
[[maybe_unused]] std::string Document() {
    std::string text = "<? xml version=\"1.0\" ?> \n";
    constexpr int kLength = 12;
    for (int i = 0; i < kLength; ++i) {
        const std::string uuid = i == 7 ? UuidOf(2) : i == 9 ? std::string(50, 'u') : UuidOf(i);
        text += "<Class Uuid=\"" + uuid + "\" Name=\"G" + std::to_string(i) +
                "\" Type=\"Gear\" UpdateStamp=\"3\" > \n<SpecAttribute Name=\"Label\" "
                "Type=\"String\" MultiValuated=\"No\" > \n<Value Value=\"a label long enough\" "
                "Modified=\"No\" /> \n</SpecAttribute>\n<SpecAttribute Name=\"Parts\" "
                "Type=\"Composite\" MultiValuated=\"Yes\" > \n";
        if (i + 1 < kLength) text += "<Value TargetRef=\"" + UuidOf(i + 1) + "\" /> \n";
        text += "<Value TargetRef=\"" + UuidOf(i / 3) + "\" /> \n<Value TargetRef=\"" +
                std::string(50, 'u') + "\" /> \n</SpecAttribute>\n</Class>\n";
    }
    return text;
}

TEST(ImportStreamAllocation, EveryFailedAllocationFailsTheImportCleanly) {
#if defined(VELXML_TSAN_RUNTIME)
    GTEST_SKIP() << "ThreadSanitizer's runtime owns operator new";
#else
    const std::string text = Document();
    static int mark = 0;
    VELBaseUnknown* const untouched = reinterpret_cast<VELBaseUnknown*>(&mark);
    auto import = [&](long& code, int& members) {
        VELFeatContainer* container = VELFeatContainer::Create("StreamAllocation");
        velxml_test::DefineModelTypes(container);
        VELBaseUnknown* result = untouched;
        {
            VELIContainer_var target(container);
            allocationsBeforeFailure = -1;
            code = VELXMLImportStreamed(target, text.c_str(), result);
        }
        members = container->MemberCount();
        if (result != untouched && result != nullptr) result->Release();
        container->Release();
        return result;
    };
    long code = 0;
    int wholeMembers = 0;
    ASSERT_NE(import(code, wholeMembers), untouched);  // also makes what lives for the process
    ASSERT_EQ(code, S_OK);
    VELErrorLog::Clear();
    int runs = 0;
    for (bool fromThenOn : {false, true}) {
        for (long before = 0;; ++before) {
            const long live = liveAllocations;
            failureInjected = false;
            failFromThenOn = fromThenOn;
            VELFeatContainer* container = VELFeatContainer::Create("StreamAllocation");
            velxml_test::DefineModelTypes(container);
            VELBaseUnknown* result = untouched;
            {
                VELIContainer_var target(container);
                allocationsBeforeFailure = before;
                code = VELXMLImportStreamed(target, text.c_str(), result);
                allocationsBeforeFailure = -1;
                failing = false;
            }
            const bool injected = failureInjected;
            ++runs;
            if (code == E_FAIL) {
                EXPECT_EQ(result, untouched) << before;
            } else {
                EXPECT_EQ(code, S_OK) << before;
                EXPECT_NE(result, untouched) << before;
            }
            if (!injected) {
                EXPECT_EQ(container->MemberCount(), wholeMembers);
            }
            if (result != untouched && result != nullptr) result->Release();
            container->Release();
            VELErrorLog::Clear();
            EXPECT_EQ(liveAllocations, live) << before << (fromThenOn ? " and on" : " alone");
            if (!injected || ::testing::Test::HasFailure()) break;
        }
    }
    failFromThenOn = false;
    EXPECT_GT(runs, 100);
#endif
}

// An element read a child at a time when memory runs out, also in the middle of a child larger
// than a chunk of the stack: the parse throws, the element holds no child and gives nothing
// more, and it goes with everything that the parses took.
TEST(ImportStreamAllocation, ChildrenOneAtATimeRunOutOfMemoryCleanly) {
#if defined(VELXML_TSAN_RUNTIME)
    GTEST_SKIP() << "ThreadSanitizer's runtime owns operator new";
#else
    std::string text =
        "<Class Uuid=\"a\"><SpecAttribute Name=\"A\"><Value Value=\"1\"/></SpecAttribute>\n"
        "<SpecAttribute Name=\"Big\">";
    for (int i = 0; i < 20000; ++i) text += "<Value Value=\"" + std::to_string(i) + "\"/>";
    text += "</SpecAttribute><SpecAttribute Name=\"C\"/></Class>";
    int runs = 0;
    for (long before = 0;; ++before) {
        const long live = liveAllocations;
        failureInjected = false;
        bool threw = false;
        int children = 0;
        {
            VELSpecXMLParseSession session;
            VELSpecXMLChildCursor cursor;
            VELSpecXMLNode* element = nullptr;
            allocationsBeforeFailure = before;
            try {
                element = session.ParseElementStart(text.c_str(), text.size(), text.size(), cursor);
                while (session.ParseNextChild(element, text.c_str(), text.size(), cursor))
                    ++children;
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            allocationsBeforeFailure = -1;
            if (element != nullptr) {
                if (threw) {
                    EXPECT_EQ(element->getFirstNodePosition(), nullptr) << before;
                    EXPECT_EQ(session.ParseNextChild(element, text.c_str(), text.size(), cursor),
                              nullptr)
                        << before;
                }
                element->Release();
            }
        }
        ++runs;
        EXPECT_EQ(threw, failureInjected) << before;
        EXPECT_EQ(liveAllocations, live) << before;
        if (!failureInjected) {
            EXPECT_EQ(children, 3);
            break;
        }
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(runs, 5);
#endif
}

}  // namespace

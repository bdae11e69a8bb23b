// The feature modeler when memory runs out: every allocation of a creation fails once in turn,
// and whatever was made before the failure is released, not leaked; the node tree's size walk
// as well. This executable replaces the global operator new, so it stays a program of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "FailingAllocator.h"
#include "VELFeatureModeler.h"
#include "VELSpecXMLNode.h"

namespace {

struct Creation {
    const char* label;
    VELSpecObject* (*create)(VELFeatContainer* model, VELSpecObject* base);
};

const Creation kCreations[] = {
    {"feature of a startup",
     [](VELFeatContainer* model, VELSpecObject*) { return model->CreateFeature("Part", "p"); }},
    {"feature of an unknown type",
     [](VELFeatContainer* model, VELSpecObject*) { return model->CreateFeature("Free", "f"); }},
    {"derived feature", [](VELFeatContainer* model,
                           VELSpecObject* base) { return model->CreateDerivedFeature(base, "d"); }},
    {"literal",
     [](VELFeatContainer* model, VELSpecObject*) -> VELSpecObject* {
         return model->CreateLiteral("l", tk_double, 2.5);
     }},
};

TEST(ModelerAllocation, CreationsThatRunOutOfMemoryLeakNothing) {
#ifdef VELXML_TSAN_RUNTIME
    GTEST_SKIP() << "the ThreadSanitizer runtime owns operator new";
#endif
    for (const Creation& creation : kCreations) {
        SCOPED_TRACE(creation.label);
        for (long failAt = 0;; ++failAt) {
            SCOPED_TRACE(failAt);
            VELFeatContainer* model = VELFeatContainer::Create("Model");
            model->DefineStartUp("Part", {VELAttributeSpec::Single("n", tk_integer),
                                          VELAttributeSpec::List("xs", tk_double)});
            VELSpecObject* base = model->CreateFeature("Part", "base");
            ASSERT_NE(base, nullptr);
            base->SetAttribute("n", 3);
            base->SetAttributeList("xs", {1.0, 2.0});
            // Defines the default literal type, which the container keeps.
            ASSERT_NE(model->CreateLiteral("first", tk_double, 1.0), nullptr);
            const int membersBefore = model->MemberCount();
            const long liveBefore = liveAllocations;

            bool failed = false;
            VELSpecObject* made = nullptr;
            allocationsBeforeFailure = failAt;
            try {
                made = creation.create(model, base);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            allocationsBeforeFailure = -1;

            if (failed) {
                EXPECT_EQ(model->MemberCount(), membersBefore);
                EXPECT_EQ(liveAllocations, liveBefore);
            } else {
                EXPECT_NE(made, nullptr);
                EXPECT_EQ(model->MemberCount(), membersBefore + 1);
            }
            model->Release();
            if (!failed) break;
        }
    }
}

// A startup definition that runs out of memory at any of its allocations frees all it made:
// the startup goes with its declarations.
TEST(ModelerAllocation, StartUpDefinitionThatRunsOutOfMemoryLeaksNothing) {
#ifdef VELXML_TSAN_RUNTIME
    GTEST_SKIP() << "the ThreadSanitizer runtime owns operator new";
#endif
    for (long failAt = 0;; ++failAt) {
        SCOPED_TRACE(failAt);
        const long liveBefore = liveAllocations;
        VELFeatContainer* model = VELFeatContainer::Create("Model");
        bool failed = false;
        allocationsBeforeFailure = failAt;
        try {
            EXPECT_NE(model->DefineStartUp("Part", {VELAttributeSpec::Single("n", tk_integer),
                                                    VELAttributeSpec::List("xs", tk_double),
                                                    VELAttributeSpec::Single("s", tk_string)}),
                      nullptr);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        allocationsBeforeFailure = -1;
        if (failed) {
            EXPECT_EQ(model->FindStartUpOf("Part"), nullptr);
        }
        model->Release();
        EXPECT_EQ(liveAllocations, liveBefore);
        if (!failed) break;
    }
}

// An attribute added to a feature that shares its startup's attribute list: every allocation
// of the addition fails once in turn, and a failed addition leaves the feature, the startup and
// the memory as they were.
TEST(ModelerAllocation, AttributeAddedToASharedListRunsOutOfMemoryCleanly) {
#ifdef VELXML_TSAN_RUNTIME
    GTEST_SKIP() << "the ThreadSanitizer runtime owns operator new";
#endif
    for (long failAt = 0;; ++failAt) {
        SCOPED_TRACE(failAt);
        VELFeatContainer* model = VELFeatContainer::Create("Model");
        VELSpecObject* startUp = model->DefineStartUp(
            "Part",
            {VELAttributeSpec::Single("n", tk_integer), VELAttributeSpec::Single("s", tk_string)});
        VELSpecObject* feature = model->CreateFeature("Part", "p");
        ASSERT_NE(feature, nullptr);
        VELISpecObject_var object(feature);
        const long liveBefore = liveAllocations;

        bool failed = false;
        VELISpecAttrKey* key = nullptr;
        allocationsBeforeFailure = failAt;
        try {
            key = object->AddAttribute("extra", tk_double, VELQualityNeutral);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        allocationsBeforeFailure = -1;

        EXPECT_EQ(startUp->Attributes().size(), 2u);
        if (failed) {
            EXPECT_EQ(feature->Attributes().size(), 2u);
            EXPECT_EQ(feature->FindAttribute("extra"), nullptr);
            EXPECT_EQ(liveAllocations, liveBefore);
        } else {
            ASSERT_NE(key, nullptr);
            key->Release();
            EXPECT_EQ(feature->Attributes().size(), 3u);
            EXPECT_EQ(feature->SetAttribute("extra", VELDrxValue(1.5)), S_OK);
        }
        // The feature still takes values in the attributes it has.
        EXPECT_EQ(feature->SetAttribute("s", VELDrxValue("text")), S_OK);
        object = nullptr;
        model->Release();
        if (!failed) break;
    }
}

TEST(NodeTreeAllocation, WrittenSizeReportsZeroWhenMemoryRunsOut) {
#ifdef VELXML_TSAN_RUNTIME
    GTEST_SKIP() << "the ThreadSanitizer runtime owns operator new";
#else
    VELSpecXMLNode* root = VELSpecXMLNode::CreateFromStream("<a x=\"1\"><b><c/></b>t</a>");
    ASSERT_NE(root, nullptr);
    const std::size_t size = root->getWrittenSize();
    EXPECT_GT(size, 0u);
    // The walk keeps its open elements in a vector: its first allocation fails.
    const long liveBefore = liveAllocations;
    allocationsBeforeFailure = 0;
    EXPECT_EQ(root->getWrittenSize(), 0u);
    allocationsBeforeFailure = -1;
    EXPECT_EQ(liveAllocations, liveBefore);
    EXPECT_EQ(root->getWrittenSize(), size);
    root->Release();
#endif
}

}  // namespace

// The modeler's one-block features when memory runs out: every allocation of an instantiation
// fails once in turn, including the container's UUID source that a container's first feature
// makes, and a failed instantiation leaves no member and no memory behind. This executable
// replaces the global operator new, so it stays a program of its own.
#include <gtest/gtest.h>

#include <new>

#include "FailingAllocator.h"
#include "VELFeatureModeler.h"

namespace {

struct Instantiation {
    const char* label;
    // Defines in catalog what the instantiation takes, and returns the startup to instantiate.
    VELSpecObject* (*define)(VELFeatContainer* catalog);
};

const Instantiation kInstantiations[] = {
    {"feature of a catalog's startup",
     [](VELFeatContainer* catalog) {
         return catalog->DefineStartUp("Part", {VELAttributeSpec::Single("n", tk_integer),
                                                VELAttributeSpec::List("xs", tk_double),
                                                VELAttributeSpec::Single("s", tk_string)});
     }},
    {"literal of a catalog's literal startup",
     [](VELFeatContainer* catalog) -> VELSpecObject* {
         return catalog->DefineLiteralStartUp("Length", tk_double);
     }},
};

TEST(PlatformAllocation, FirstInstantiationInAContainerRunsOutOfMemoryCleanly) {
#ifdef VELXML_TSAN_RUNTIME
    GTEST_SKIP() << "the ThreadSanitizer runtime owns operator new";
#endif
    for (const Instantiation& instantiation : kInstantiations) {
        SCOPED_TRACE(instantiation.label);
        VELFeatContainer* catalog = VELFeatContainer::CreateCatalog("Parts.catl");
        VELSpecObject* startUp = instantiation.define(catalog);
        ASSERT_NE(startUp, nullptr);
        for (long failAt = 0;; ++failAt) {
            SCOPED_TRACE(failAt);
            const long liveBefore = liveAllocations;
            // A container of its own: its first feature makes the container's UUID source.
            VELFeatContainer* model = VELFeatContainer::Create("Model");
            bool failed = false;
            VELSpecObject* made = nullptr;
            allocationsBeforeFailure = failAt;
            try {
                made = model->InstantiateStartUp(startUp, "p");
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            allocationsBeforeFailure = -1;
            if (failed) {
                EXPECT_EQ(model->MemberCount(), 0);
            } else {
                ASSERT_NE(made, nullptr);
                EXPECT_EQ(model->MemberCount(), 1);
                EXPECT_EQ(made->Attributes().size(), startUp->Attributes().size());
                EXPECT_FALSE(made->GetUUID()->IsNil());
                // The slots made behind the feature take values as any others.
                if (!made->IsLiteral()) {
                    EXPECT_EQ(made->SetAttribute("s", VELDrxValue("a text longer than a buffer")),
                              S_OK);
                    EXPECT_EQ(made->SetAttributeList("xs", {1.0, 2.0, 3.0}), S_OK);
                }
            }
            model->Release();
            EXPECT_EQ(liveAllocations, liveBefore);
            if (!failed) break;
        }
        catalog->Release();
    }
}

TEST(PlatformAllocation, ContainerCreationRunsOutOfMemoryCleanly) {
#ifdef VELXML_TSAN_RUNTIME
    GTEST_SKIP() << "the ThreadSanitizer runtime owns operator new";
#endif
    for (long failAt = 0;; ++failAt) {
        SCOPED_TRACE(failAt);
        const long liveBefore = liveAllocations;
        VELFeatContainer* model = nullptr;
        allocationsBeforeFailure = failAt;
        try {
            model = VELFeatContainer::Create("Model");
        } catch (const std::bad_alloc&) {
        }
        allocationsBeforeFailure = -1;
        if (model) model->Release();
        EXPECT_EQ(liveAllocations, liveBefore);
        if (model) break;
    }
}

}  // namespace

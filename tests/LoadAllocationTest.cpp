// A load when memory runs out: every allocation of a whole-model load fails once in turn, and
// each failing load reports VELXML_E_OUTOFMEMORY, leaves the container exactly as it was and
// leaks nothing. This executable replaces the global operator new, so it stays a program of
// its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "FailingAllocator.h"
#include "LoadModel.h"
#include "VELXMLLoad.h"

namespace {

TEST(LoadAllocation, EveryFailingAllocationLeavesTheContainerAsItWas) {
#ifdef VELXML_TSAN_RUNTIME
    GTEST_SKIP() << "operator new belongs to the ThreadSanitizer runtime";
#endif
    VELFeatContainer* catalog = velxml_test::MakeStandardCatalog();
    velxml_test::CatalogList catalogs;
    catalogs.Add(catalog);
    std::string document;
    // A model of a dozen features or more, of every kind.
    for (unsigned seed = 1; document.empty(); ++seed) {
        velxml_test::RandomModel model(seed, catalog, velxml_test::LoadModelOptions(16));
        if (model.Container()->MemberCount() >= 12) {
            document = velxml_test::StreamContainer(model.Container(), true);
        }
    }
    // One load first, so that what the process sets up once (caches, the error log) is there.
    {
        VELFeatContainer* target = VELFeatContainer::Create("LoadModel");
        velxml_test::DefineModelTypes(target);
        VELIContainer_var face(target);
        VELXMLLoader loader;
        int created = 0;
        EXPECT_EQ(loader.Load(face.get(), document.c_str(), created), S_OK);
        face = nullptr;
        target->Release();
    }
    int failures = 0;
    for (long failAt = 0;; ++failAt) {
        const long liveStart = liveAllocations;
        long code = S_OK;
        bool failed = false;
        {
            VELFeatContainer* target = VELFeatContainer::Create("LoadModel");
            velxml_test::DefineModelTypes(target);
            target->CreateFeature("Gear", "already here");
            const std::string before = velxml_test::Snapshot(target);
            VELIContainer_var face(target);
            int created = -1;
            {
                VELXMLLoader loader;
                loader.SetKeepUuids(true);
                loader.SetCatalogResolver(&catalogs);
                allocationsBeforeFailure = failAt;
                code = loader.Load(face.get(), document.c_str(), created);
                failed = allocationsBeforeFailure == -1;
                allocationsBeforeFailure = -1;
            }
            if (code == S_OK) {
                // No allocation failed, or the load got over it without losing anything.
                EXPECT_FALSE(failed) << "a failed allocation went unreported at " << failAt;
                EXPECT_GT(created, 0);
            } else {
                ++failures;
                EXPECT_EQ(code, VELXML_E_OUTOFMEMORY) << failAt;
                EXPECT_EQ(created, 0) << failAt;
                EXPECT_EQ(velxml_test::Snapshot(target), before) << failAt;
            }
            face = nullptr;
            target->Release();
        }
        EXPECT_EQ(liveAllocations, liveStart) << "leak at " << failAt;
        if (code == S_OK) break;
    }
    EXPECT_GT(failures, 100);
    catalog->Release();
}

}  // namespace

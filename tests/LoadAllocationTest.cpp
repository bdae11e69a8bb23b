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

// A container document of a random model of a dozen features or more, of every kind.
std::string ModelDocument(VELFeatContainer* catalog) {
    for (unsigned seed = 1;; ++seed) {
        velxml_test::RandomModel model(seed, catalog, velxml_test::LoadModelOptions(16));
        if (model.Container()->MemberCount() >= 12) {
            return velxml_test::StreamContainer(model.Container(), true);
        }
    }
}

// Fails every allocation of a load of document in turn; each failing load must report
// VELXML_E_OUTOFMEMORY, leave the container exactly as it was and leak nothing. Only the lines
// of the problems are found after the load is done: there, running out of memory leaves every
// problem at line 0 (unknown) and the load stands. withMember: the container holds a feature
// before the load (else it holds none, and the load looks no identity up).
void FailEveryAllocation(const std::string& document, velxml_test::CatalogList& catalogs,
                         bool withMember = true) {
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
        bool linesUnknown = false;
        {
            VELFeatContainer* target = VELFeatContainer::Create("LoadModel");
            velxml_test::DefineModelTypes(target);
            if (withMember) target->CreateFeature("Gear", "already here");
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
                linesUnknown = !loader.Problems().empty();
                for (const VELXMLLoadProblem& problem : loader.Problems()) {
                    linesUnknown = linesUnknown && problem.line == 0;
                }
            }
            if (code == S_OK) {
                // No allocation failed, or only one for the lines of the problems.
                EXPECT_TRUE(!failed || linesUnknown)
                    << "a failed allocation went unreported at " << failAt;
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
        if (code == S_OK && !failed) break;
    }
    EXPECT_GT(failures, 100);
}

TEST(LoadAllocation, EveryFailingAllocationLeavesTheContainerAsItWas) {
#ifdef VELXML_TSAN_RUNTIME
    GTEST_SKIP() << "operator new belongs to the ThreadSanitizer runtime";
#endif
    VELFeatContainer* catalog = velxml_test::MakeStandardCatalog();
    velxml_test::CatalogList catalogs;
    catalogs.Add(catalog);
    const std::string document = ModelDocument(catalog);
    for (bool withMember : {true, false}) {
        SCOPED_TRACE(withMember ? "a container with a member" : "an empty container");
        FailEveryAllocation(document, catalogs, withMember);
    }
    catalog->Release();
}

// The same for a document whose problems the load reports and goes on: an element that is no
// feature element (the elements are then collected one by one) and feature elements whose own
// attributes are reported after the conversions.
TEST(LoadAllocation, FailingAllocationsOfALoadThatReportsProblems) {
#ifdef VELXML_TSAN_RUNTIME
    GTEST_SKIP() << "operator new belongs to the ThreadSanitizer runtime";
#endif
    VELFeatContainer* catalog = velxml_test::MakeStandardCatalog();
    velxml_test::CatalogList catalogs;
    catalogs.Add(catalog);
    std::string document = ModelDocument(catalog);
    const std::size_t first = document.find("<Class ");
    ASSERT_NE(first, std::string::npos);
    document.insert(first, "<Note Kind=\"x\" > \n</Note>\n");
    // Every feature element's flag made unreadable.
    const std::string flag = " MustBeRebuilt=\"";
    int planted = 0;
    for (std::size_t at = document.find(flag); at != std::string::npos;
         at = document.find(flag, at + 1)) {
        document.insert(at + flag.size(), "x");
        ++planted;
    }
    ASSERT_GE(planted, 12);
    FailEveryAllocation(document, catalogs);
    catalog->Release();
}

}  // namespace

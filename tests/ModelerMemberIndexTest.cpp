// The container's member index by UUID and its member order check, each held against the plain
// form it replaces (a map, two sorts) on many random operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "VELFeatureModeler.h"
#include "VELFeatureModelerUuidIndex.h"

namespace {

// UUIDs that differ in one byte only, the kind a document may hold, and random ones.
std::vector<VELUuid> SomeUuids(std::mt19937& random) {
    std::vector<VELUuid> uuids;
    char text[40];
    // The counter fills the tail of the last group, so these differ only in their final digits: i
    // = 699 ends in 2bb.
    for (int i = 0; i < 700; ++i) {
        std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012x", i);
        uuids.emplace_back(text);
    }
    // Here the counter sits in the top twelve bits of the first group: i = 1 gives 00100000, and
    // 699 << 20 still fits an int. With i = 0 both loops give the same UUID, so one key is in the
    // list twice; that is harmless, as the index and the map are given the same keys.
    for (int i = 0; i < 700; ++i) {
        std::snprintf(text, sizeof text, "%08x-0000-4000-8000-000000000000", i << 20);
        uuids.emplace_back(text);
    }
    for (int i = 0; i < 600; ++i) uuids.emplace_back();
    std::shuffle(uuids.begin(), uuids.end(), random);
    return uuids;
}

TEST(ModelerMemberIndex, UuidIndexAnswersAsAMapThroughInsertsAndErases) {
    std::mt19937 random(7);
    const std::vector<VELUuid> uuids = SomeUuids(random);
    // Distinct addresses stand for features; the index never reads them.
    VELSpecObject* features[7];
    for (auto& feature : features) feature = reinterpret_cast<VELSpecObject*>(new char[64]);
    auto featureOf = [&](std::size_t k) { return features[k % 7]; };
    VELMemberUuidIndex index;
    std::map<std::string, VELSpecObject*> plain;
    for (int step = 0; step < 60000; ++step) {
        const std::size_t k = random() % uuids.size();
        const VELUuid& uuid = uuids[k];
        // Drawn apart from the UUID, so an erase names the recorded feature about once in seven
        // tries and the refusing path is run far more often.
        VELSpecObject* feature = featureOf(random());
        if (random() % 3 != 0) {
            index.Insert(uuid, feature);
            plain.emplace(uuid.ToString(), feature);  // keeps an earlier feature, as Insert does
        } else {
            // Only the feature recorded goes: erasing with another one changes nothing.
            index.Erase(uuid, feature);
            auto found = plain.find(uuid.ToString());
            if (found != plain.end() && found->second == feature) plain.erase(found);
        }
        // The full comparison is costly, so it runs on 61 of the 60000 steps. It asks for all the
        // UUIDs, so absent ones must give null.
        if (step % 997 == 0) {
            ASSERT_EQ(index.Size(), plain.size()) << "step " << step;
            for (const VELUuid& each : uuids) {
                auto found = plain.find(each.ToString());
                ASSERT_EQ(index.Find(each), found == plain.end() ? nullptr : found->second)
                    << each.ToString() << " at step " << step;
            }
        }
    }
    for (auto* feature : features) delete[] reinterpret_cast<char*>(feature);
}

TEST(ModelerMemberIndex, MemberOrderIsTakenExactlyWhenTwoSortsWouldTakeIt) {
    VELFeatContainer* model = VELFeatContainer::Create("Model");
    model->DefineStartUp("Part", {});
    // No variable keeps this second container; it is reached again through the feature when it is
    // released at the end.
    VELSpecObject* stranger = VELFeatContainer::Create("Other")->CreateFeature("Part", "x");
    std::vector<VELSpecVirtualRoot*> members;
    for (int i = 0; i < 300; ++i) members.push_back(model->CreateFeature("Part", "m"));
    std::mt19937 random(11);
    for (int round = 0; round < 400; ++round) {
        // At most 299, so the tail to be ordered holds at least one member.
        const int first = static_cast<int>(random() % 300);
        std::vector<VELSpecVirtualRoot*> current;
        for (int i = first; i < model->MemberCount(); ++i) current.push_back(model->Member(i));
        std::vector<VELSpecVirtualRoot*> order = current;
        std::shuffle(order.begin(), order.end(), random);
        switch (round % 4) {
            case 1:  // one member twice, another missing
                // The index drawn may be 0, which leaves the order valid. The expected result is
                // therefore computed below, not taken from the case.
                if (order.size() > 1) order[random() % order.size()] = order[0];
                break;
            case 2:
                if (!order.empty()) order[random() % order.size()] = stranger;
                break;
            case 3:
                if (!order.empty()) order[random() % order.size()] = nullptr;
                break;
            default:
                break;
        }
        // Sorted copies are equal only when both hold the same pointers equally often: {p, p}
        // against {p, q} differs.
        std::vector<VELSpecVirtualRoot*> a = current, b = order;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        const bool valid = a == b && std::adjacent_find(b.begin(), b.end()) == b.end();
        SCOPED_TRACE(round);
        ASSERT_EQ(model->ArrangeMembers(first, order), valid ? S_OK : E_INVALIDARG);
        // A refused order must leave the tail untouched; an accepted one stays and is the next
        // round's start. The order begins at first, so with first = 290 member 293 is compared
        // with element 3.
        for (int i = first; i < model->MemberCount(); ++i) {
            ASSERT_EQ(model->Member(i),
                      (valid ? order : current)[static_cast<std::size_t>(i - first)]);
        }
    }
    stranger->GetContainer()->Release();
    model->Release();
}

}  // namespace

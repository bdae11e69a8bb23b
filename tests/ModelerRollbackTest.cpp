// The feature modeler's calls for loaders: features made with a given identity, members found
// by UUID, supers set afterwards, members put in order, and a container taken back to a
// checkpoint.
#include <gtest/gtest.h>

#include <vector>

#include "VELFeatureModeler.h"

namespace {

struct ModelerRollback : ::testing::Test {
    void SetUp() override {
        model = VELFeatContainer::Create("Model");
        part = model->DefineStartUp("Part", {VELAttributeSpec::Single("n", tk_integer),
                                             VELAttributeSpec::Single("link", tk_shared)});
    }
    void TearDown() override { model->Release(); }
    VELFeatContainer* model = nullptr;
    VELSpecObject* part = nullptr;
};

TEST_F(ModelerRollback, FeatureTakesGivenIdentityAndRefusesOneThatIsTaken) {
    VELSpecObject* earlier = model->CreateFeature("Part", "earlier");
    const VELUuid wanted("0b6f7c1e-3d2a-4e5f-8a9b-0c1d2e3f4a5b");
    VELSpecObject* kept = model->InstantiateStartUp(part, "kept", wanted);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept->GetUUID(), wanted);
    EXPECT_EQ(kept->GetSuper(), part);
    EXPECT_EQ(model->FindMemberByUuid(wanted), kept);
    EXPECT_EQ(model->FindMemberByUuid(*earlier->GetUUID()), earlier);

    // A second feature of that identity, the identity of a member made before the index, and
    // the nil UUID are all refused, and nothing joins the container.
    const int count = model->MemberCount();
    EXPECT_EQ(model->InstantiateStartUp(part, "again", wanted), nullptr);
    EXPECT_EQ(model->InstantiateStartUp(part, "again", *earlier->GetUUID()), nullptr);
    EXPECT_EQ(model->InstantiateStartUp(part, "nil", VELUuid::Nil()), nullptr);
    EXPECT_EQ(model->MemberCount(), count);

    // Members made after the index was built are found; a literal that was refused is not.
    VELSpecObject* later = model->CreateFeature("Part", "later");
    EXPECT_EQ(model->FindMemberByUuid(*later->GetUUID()), later);
    EXPECT_EQ(model->CreateLiteral("bad", tk_integer, VELDrxValue("no number")), nullptr);
    EXPECT_EQ(model->MemberCount(), count + 1);
    EXPECT_EQ(model->FindMemberByUuid(VELUuid()), nullptr);
}

// Made without the look for a member of the same identity: the identity is taken, the nil
// UUID refused, and the members are found by UUID whether the index is made before or after.
TEST_F(ModelerRollback, FeatureTakesAnUnusedIdentityWithoutTheLook) {
    const VELUuid first("1b6f7c1e-3d2a-4e5f-8a9b-0c1d2e3f4a5b");
    const VELUuid second("2b6f7c1e-3d2a-4e5f-8a9b-0c1d2e3f4a5b");
    VELSpecObject* a = model->InstantiateStartUpWithUnusedUuid(part, "a", first);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(*a->GetUUID(), first);
    EXPECT_EQ(a->GetSuper(), part);
    EXPECT_EQ(model->InstantiateStartUpWithUnusedUuid(part, "nil", VELUuid::Nil()), nullptr);
    EXPECT_EQ(model->MemberCount(), 1);
    EXPECT_EQ(model->FindMemberByUuid(first), a);  // the index is made here, from the members
    VELSpecObject* b = model->InstantiateStartUpWithUnusedUuid(part, "b", second);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(model->FindMemberByUuid(second), b);  // and kept up to date
    EXPECT_EQ(model->InstantiateStartUp(part, "again", second), nullptr);
}

TEST_F(ModelerRollback, SuperIsReplacedAndHeld) {
    VELSpecObject* base = model->CreateFeature("Part", "base");
    VELSpecObject* derived = model->CreateFeature("Part", "derived");
    const long before = base->RefCount();
    EXPECT_EQ(derived->SetSuper(base), S_OK);
    EXPECT_EQ(derived->GetSuper(), base);
    EXPECT_EQ(base->RefCount(), before + 1);
    EXPECT_EQ(derived->SetSuper(nullptr), E_INVALIDARG);
    EXPECT_EQ(derived->SetSuper(derived), E_INVALIDARG);
    EXPECT_EQ(derived->GetSuper(), base);
    EXPECT_EQ(derived->SetSuper(part), S_OK);
    EXPECT_EQ(base->RefCount(), before);
}

TEST_F(ModelerRollback, MembersArePutInTheGivenOrderOnlyWhenItHoldsExactlyThem) {
    VELSpecObject* a = model->CreateFeature("Part", "a");
    VELSpecObject* b = model->CreateFeature("Part", "b");
    VELSpecObject* c = model->CreateFeature("Part", "c");
    const struct {
        const char* name;
        int first;
        std::vector<VELSpecVirtualRoot*> order;
    } refused[] = {
        {"one missing", 1, {c}},           {"one twice", 1, {c, c}},
        {"a stranger", 1, {c, part}},      {"first past the end", 4, {}},
        {"negative first", -1, {a, b, c}},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(model->ArrangeMembers(row.first, row.order), E_INVALIDARG);
        EXPECT_EQ(model->Member(0), a);
        EXPECT_EQ(model->Member(1), b);
        EXPECT_EQ(model->Member(2), c);
    }
    EXPECT_EQ(model->ArrangeMembers(1, {c, b}), S_OK);
    EXPECT_EQ(model->Member(0), a);
    EXPECT_EQ(model->Member(1), c);
    EXPECT_EQ(model->Member(2), b);
}

// Everything a load does to a container: members linked to each other and to older members,
// a literal type defined on first use, a catalog use, stamps. After the rollback the container
// is as it was, and the older features hold the references they held.
TEST_F(ModelerRollback, RollbackTakesBackMembersStartupsUsesAndStamps) {
    VELFeatContainer* catalog = VELFeatContainer::CreateCatalog("Standard.catl");
    VELSpecObject* standard = catalog->CreateFeature("Part", "standard");
    VELSpecObject* old = model->CreateFeature("Part", "old");
    const VELUuid oldUuid = *old->GetUUID();
    ASSERT_EQ(model->FindMemberByUuid(oldUuid), old);
    const long oldReferences = old->RefCount();
    const long standardReferences = standard->RefCount();
    const VELFeatContainer::Checkpoint before = model->MakeCheckpoint();
    const int stampBefore = model->NextStamp();

    const VELFeatContainer::Checkpoint checkpoint = model->MakeCheckpoint();
    ASSERT_EQ(model->UseCatalog(catalog), S_OK);
    VELSpecObject* a = model->InstantiateStartUp(part, "a", VELUuid());
    VELSpecObject* b = model->CreateFeature("Part", "b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->SetAttribute("link", VELDrxValue(b)), S_OK);
    ASSERT_EQ(b->SetAttribute("link", VELDrxValue(a)), S_OK);
    a->SetFather(old);
    b->SetReferenceFeature(standard);
    ASSERT_EQ(b->SetSuper(a), S_OK);
    ASSERT_NE(model->CreateLiteral("l", tk_integer, VELDrxValue(3)), nullptr);
    const VELUuid aUuid = *a->GetUUID();

    model->Rollback(checkpoint);
    const VELFeatContainer::Checkpoint after = model->MakeCheckpoint();
    EXPECT_EQ(after.members, before.members);
    EXPECT_EQ(after.startUps, before.startUps);
    EXPECT_EQ(after.usedCatalogs, before.usedCatalogs);
    EXPECT_EQ(model->NextStamp(), stampBefore + 1);
    EXPECT_TRUE(model->UsedCatalogs().empty());
    EXPECT_EQ(model->FindMemberByUuid(aUuid), nullptr);
    EXPECT_EQ(model->FindMemberByUuid(oldUuid), old);
    EXPECT_EQ(old->RefCount(), oldReferences);
    EXPECT_EQ(standard->RefCount(), standardReferences);
    // The literal type made on first use is gone and is made again on the next use.
    EXPECT_NE(model->CreateLiteral("l", tk_integer, VELDrxValue(3)), nullptr);
    EXPECT_EQ(model->MakeCheckpoint().startUps, before.startUps + 1);
    catalog->Release();
}

TEST_F(ModelerRollback, RollbackRestoresAnEarlierDefinitionOfARedefinedType) {
    VELSpecObject* second = nullptr;
    const VELFeatContainer::Checkpoint checkpoint = model->MakeCheckpoint();
    second = model->DefineStartUp("Part", {VELAttributeSpec::Single("other", tk_double)});
    ASSERT_EQ(model->FindStartUpOf("Part"), second);
    model->Rollback(checkpoint);
    EXPECT_EQ(model->FindStartUpOf("Part"), part);
}

}  // namespace

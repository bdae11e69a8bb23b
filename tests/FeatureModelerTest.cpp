// The in-memory feature modeler: startups, values and their stamps, lists, supers, catalogs,
// literals, links, lifetimes, refusals and the error log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "VELFeatureModeler.h"

namespace {

// Drives containers, features and interface handles the way import and export do, and checks
// values, stamps and reference counts. Containers sit in a smart pointer that releases them, so
// raw feature pointers hold only while their container, or a handle, keeps the feature alive. Most
// tests share a fixture with one startup and two features made from it; those that drop
// containers, link them or use threads build their own. One position rule runs through all of it:
// 0 means a single value or an append to a list, and 1 to n an existing element.
struct Releaser {
    void operator()(VELBaseUnknown* p) const {
        if (p) p->Release();
    }
};
using ContainerPtr = std::unique_ptr<VELFeatContainer, Releaser>;

ContainerPtr MakeContainer() {
    // Create hands out the first reference, and the smart pointer takes it over without adding
    // one. Dropping the pointer therefore releases the container, which some tests do early with
    // reset().
    return ContainerPtr(VELFeatContainer::Create());
}
// A null or empty name gives an empty pointer, which the deleter accepts, so a refused catalog
// needs no extra handling by the caller.
ContainerPtr MakeCatalog(const char* name) {
    return ContainerPtr(VELFeatContainer::CreateCatalog(name));
}

VELISpecAttrKey_var KeyOf(VELISpecAttrAccess* access, const char* name) {
    // The key comes with a reference for the caller. Adopt takes that one over; wrapping the raw
    // pointer in a handle in the ordinary way would add a second one and leave the first
    // unreleased.
    return VELISpecAttrKey_var::Adopt(access->GetAttrKey(name));
}

// A startup with one attribute of every kind, single and list.
VELSpecObject* DefinePart(VELFeatContainer& c) {
    // Quality and access mode default to neutral and public where they are left out. The order of
    // declaration matters: tests read count as the first and children as the fifteenth key, so a
    // new attribute changes the expected count and possibly the last position.
    return c.DefineStartUp(
        "Part",
        {VELAttributeSpec::Single("count", tk_integer),
         VELAttributeSpec::Single("length", tk_double, VELQualityIn),
         VELAttributeSpec::Single("visible", tk_boolean),
         VELAttributeSpec::Single("code", tk_octet),
         VELAttributeSpec::Single("label", tk_string, VELQualityOut, VELAccessPrivate),
         VELAttributeSpec::Single("owner", tk_shared),
         VELAttributeSpec::Single("child", tk_composite),
         VELAttributeSpec::Single("file", tk_external),
         VELAttributeSpec::List("counts", tk_integer), VELAttributeSpec::List("lengths", tk_double),
         VELAttributeSpec::List("flags", tk_boolean), VELAttributeSpec::List("bytes", tk_octet),
         VELAttributeSpec::List("labels", tk_string), VELAttributeSpec::List("links", tk_shared),
         VELAttributeSpec::List("children", tk_composite)});
}

class FeatureModeler : public ::testing::Test {
protected:
    // The startup has to exist before the features are created, or they would come out bare,
    // without attributes. A failed ASSERT in here also keeps the test body from running, so the
    // tests can use the members without checking them again.
    void SetUp() override {
        container = MakeContainer();
        ASSERT_NE(DefinePart(*container), nullptr);
        part = container->CreateFeature("Part", "p1");
        other = container->CreateFeature("Part", "p2");
        ASSERT_NE(part, nullptr);
        ASSERT_NE(other, nullptr);
        access = VELISpecAttrAccess_var(part);
        ASSERT_TRUE(access);
    }

    // Declared before the access handle and so destroyed after it: the handle gives back its
    // reference to the feature while the container is still there.
    ContainerPtr container;
    // Borrowed pointers. The container holds the references, so the fixture does not release them.
    VELSpecObject* part = nullptr;
    VELSpecObject* other = nullptr;
    VELISpecAttrAccess_var access;
};

// ---------------------------------------------------------------------------------------------
// Startups and features

TEST_F(FeatureModeler, StartUpDeclaresEveryKindWithDefaults) {
    struct Row {
        const char* name;
        TCKind type;
        TCKind element;
        int quality;
        int access;
    };
    const Row rows[] = {
        {"count", tk_integer, tk_null, VELQualityNeutral, VELAccessPublic},
        {"length", tk_double, tk_null, VELQualityIn, VELAccessPublic},
        {"label", tk_string, tk_null, VELQualityOut, VELAccessPrivate},
        {"owner", tk_shared, tk_null, VELQualityNeutral, VELAccessPublic},
        {"file", tk_external, tk_null, VELQualityNeutral, VELAccessPublic},
        {"labels", tk_list, tk_string, VELQualityNeutral, VELAccessPublic},
        {"children", tk_list, tk_composite, VELQualityNeutral, VELAccessPublic},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VELISpecAttrKey_var key = KeyOf(access, row.name);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->GetName(), row.name);
        EXPECT_EQ(key->GetType(), row.type);
        EXPECT_EQ(key->GetElementType(), row.element);
        EXPECT_EQ(access->GetQuality(key), row.quality);
        EXPECT_EQ(access->GetAccessMode(key), row.access);
        // Declaring an attribute gives it a kind, a quality and an access mode but no value. This
        // holds for lists too, where no value differs from an empty list.
        EXPECT_FALSE(access->HasValue(key));
    }
    // The caller owns the returned list and deletes it; the list in turn holds one reference to
    // each key.
    std::unique_ptr<VELListValVELISpecAttrKey_var> keys(access->ListAttributeKeys());
    ASSERT_NE(keys, nullptr);
    // The keys come in the order of declaration, and the list counts from 1, so 15 is the last
    // valid position.
    ASSERT_EQ(keys->Size(), 15);
    EXPECT_EQ((*keys)[1]->GetName(), "count");
    EXPECT_EQ((*keys)[15]->GetName(), "children");
}

TEST_F(FeatureModeler, FeatureOfStartUpHasItAsSuperAndTypeAsClassName) {
    EXPECT_STREQ(part->IsA(), "Part");
    EXPECT_EQ(VELISpecObject_var(part)->GetType(), "Part");
    EXPECT_EQ(VELISpecObject_var(part)->GetName(), "p1");
    ASSERT_TRUE(part->HasSuper());
    // GetSuper returns a more general type, so the cast is needed before asking whether the super
    // is a startup.
    auto* super = dynamic_cast<VELSpecObject*>(part->GetSuper());
    ASSERT_NE(super, nullptr);
    EXPECT_TRUE(super->IsStartUp());
    EXPECT_EQ(super, container->FindStartUpOf("Part"));
    // Startups are not members and belong to no container's member list.
    EXPECT_EQ(container->MemberCount(), 2);
    EXPECT_FALSE(super->GetFeatContainer());
    EXPECT_NE(part->GetUUID(), nullptr);
    // Compares the UUID values and not the pointers, since two different addresses could still
    // hold equal UUIDs.
    EXPECT_NE(*part->GetUUID(), *other->GetUUID());
}

TEST_F(FeatureModeler, StartUpHoldsNoValuesSoListsStartEmpty) {
    VELSpecObject* startUp = container->FindStartUpOf("Part");
    VELISpecAttrAccess_var startUpAccess(startUp);
    // A startup refuses values on all four routes tried here: through the feature, through the
    // access interface, as a whole list and as an empty list. A value kept there could reach the
    // new features, and an append to their lists would then land behind it instead of at position
    // 1.
    EXPECT_EQ(startUp->SetAttribute("counts", 1, 0), E_INVALIDARG);
    EXPECT_EQ(startUpAccess->SetInteger(KeyOf(startUpAccess, "count"), 1), E_INVALIDARG);
    EXPECT_EQ(startUp->SetAttributeList("labels", {"x"}), E_INVALIDARG);
    EXPECT_EQ(startUpAccess->SetEmptyList(KeyOf(startUpAccess, "labels")), E_INVALIDARG);
    VELSpecObject* fresh = container->InstantiateStartUp(startUp, "fresh");
    ASSERT_NE(fresh, nullptr);
    VELISpecAttrAccess_var freshAccess(fresh);
    // Goes through all attributes of the new feature, so an attribute added to the startup later
    // is covered without a change here.
    for (VELSpecAttribute* attribute : fresh->Attributes()) {
        EXPECT_FALSE(
            freshAccess->HasValue(KeyOf(freshAccess, attribute->GetName().ConvertToChar())))
            << attribute->GetName().ConvertToChar();
    }
    // Values appended as a document is read are the first ones of the list.
    ASSERT_EQ(fresh->SetAttribute("counts", 5, 0), S_OK);
    EXPECT_EQ(fresh->GetAttribute("counts", 1).GetInteger(), 5);
    EXPECT_EQ(container->InstantiateStartUp(fresh, "x"), nullptr);  // no startup
    EXPECT_EQ(container->InstantiateStartUp(nullptr, "x"), nullptr);
    VELSpecLiteral* literalType = container->DefineLiteralStartUp("Ratio", tk_double);
    // The startup of a literal type follows the same rule and takes no value.
    EXPECT_EQ(literalType->SetValue(VELDrxValue(1.0)), E_INVALIDARG);
}

TEST(FeatureModelerStartUp, RefusedDeclarations) {
    struct Row {
        const char* what;
        std::vector<VELAttributeSpec> specs;
    };
    // Each row breaks one rule: names must be present, not empty and unique in the declaration,
    // the kind must be one that attributes support, a list may not hold lists or the null kind,
    // and quality and access mode must be known numbers.
    const Row rows[] = {
        {"null name", {VELAttributeSpec::Single(nullptr, tk_integer)}},
        {"empty name", {VELAttributeSpec::Single("", tk_integer)}},
        {"repeated name",
         {VELAttributeSpec::Single("a", tk_integer), VELAttributeSpec::Single("a", tk_double)}},
        {"list element null", {VELAttributeSpec::List("a", tk_null)}},
        {"list of lists", {VELAttributeSpec::List("a", tk_list)}},
        {"unknown kind", {VELAttributeSpec::Single("a", tk_char)}},
        {"bad quality", {VELAttributeSpec::Single("a", tk_integer, 7)}},
        {"bad access", {VELAttributeSpec::Single("a", tk_integer, VELQualityNeutral, 5)}},
    };
    ContainerPtr c = MakeContainer();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(c->DefineStartUp("T", row.specs), nullptr);
    }
    EXPECT_EQ(c->DefineStartUp(nullptr), nullptr);
    EXPECT_EQ(c->DefineStartUp(""), nullptr);
    // All rows used the same type name, so finding nothing here shows that no refused declaration
    // left a partly built startup behind.
    EXPECT_EQ(c->FindStartUpOf("T"), nullptr);
}

TEST(FeatureModelerStartUp, FoundThroughInterfacesPerContainerAndRedefinable) {
    ContainerPtr c = MakeContainer();
    ContainerPtr stranger = MakeContainer();
    VELSpecObject* first = c->DefineStartUp("Bolt", {VELAttributeSpec::Single("d", tk_double)});
    VELIContainer_var ic(c.get());
    VELIContainer_var istranger(stranger.get());

    // The found startup comes with a reference for the caller, which is released below once its
    // identity has been checked. The raw pointer from DefineStartUp stays valid because the
    // container keeps the startup.
    VELBaseUnknown* found = FindStartUp(VELISpecObject::ClassName(), "Bolt", "Bolt", ic);
    ASSERT_NE(found, nullptr);
    // Interface pointers can differ from the object behind them, so identity is checked through
    // GetImpl, which leads back to the implementation object.
    EXPECT_EQ(found->GetImpl(0), first);
    found->Release();
    // Startups belong to their container: another one does not see them.
    EXPECT_EQ(FindStartUp(VELISpecObject::ClassName(), "Bolt", "Bolt", istranger), nullptr);
    EXPECT_EQ(FindStartUp(VELISpecObject::ClassName(), "Nut", "Nut", ic), nullptr);
    EXPECT_EQ(FindStartUp(VELISpecObject::ClassName(), "Bolt", "Bolt", nullptr), nullptr);
    // An interface name that nothing answers gives null even though the startup exists, so the
    // caller cannot tell this from a missing type.
    EXPECT_EQ(FindStartUp("VELINoSuchInterface", "Bolt", "Bolt", ic), nullptr);

    // Instantiate through the interface, as import does.
    VELISpecObject_var startUp(first);
    VELISpecObject_var made = VELISpecObject_var::Adopt(startUp->Instantiate("b1", ic, 0));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetName(), "b1");
    EXPECT_EQ(c->MemberCount(), 1);
    // Without a container there is nobody to hold the new feature, so nothing is made. The member
    // count below stays at 1 after this refusal and the next.
    EXPECT_EQ(startUp->Instantiate("b2", nullptr, 0), nullptr);
    // A feature that is not a startup instantiates nothing.
    EXPECT_EQ(made->Instantiate("b3", ic, 0), nullptr);
    EXPECT_EQ(c->MemberCount(), 1);

    // Defining a type again replaces the startup for later lookups. The next feature gets the new
    // attribute n and not the old d, so the two declarations are not merged.
    VELSpecObject* second = c->DefineStartUp("Bolt", {VELAttributeSpec::Single("n", tk_integer)});
    EXPECT_EQ(c->FindStartUpOf("Bolt"), second);
    VELSpecObject* b4 = c->CreateFeature("Bolt", "b4");
    EXPECT_NE(b4->FindAttribute("n"), nullptr);
    EXPECT_EQ(b4->FindAttribute("d"), nullptr);
}

TEST(FeatureModelerStartUp, TypeWithoutStartUpGivesBareFeature) {
    ContainerPtr c = MakeContainer();
    VELSpecObject* bare = c->CreateFeature("Unknown", "u");
    ASSERT_NE(bare, nullptr);
    // A type without a startup is no error: the feature has its type name but no super and no
    // attributes. Only a null type or a null name is refused.
    EXPECT_FALSE(bare->HasSuper());
    EXPECT_TRUE(bare->Attributes().empty());
    EXPECT_STREQ(bare->IsA(), "Unknown");
    EXPECT_EQ(c->CreateFeature(nullptr, "x"), nullptr);
    EXPECT_EQ(c->CreateFeature("Unknown", nullptr), nullptr);
}

TEST_F(FeatureModeler, AttributesAddedThroughInterfaceBelongToThatFeatureAlone) {
    VELISpecObject_var object(part);
    // Adds attributes to one feature after its creation. The startup and the other features stay
    // as they were, which the lookup on the second feature checks.
    VELISpecAttrKey_var added =
        VELISpecAttrKey_var::Adopt(object->AddAttribute("extra", tk_integer, VELQualityIn));
    ASSERT_TRUE(added);
    EXPECT_EQ(access->GetQuality(added), VELQualityIn);
    VELISpecAttrKey_var list = VELISpecAttrKey_var::Adopt(
        object->AddListAttribute("extras", tk_list, tk_string, VELQualityNeutral));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetElementType(), tk_string);
    EXPECT_EQ(other->FindAttribute("extra"), nullptr);

    struct Row {
        const char* what;
        VELISpecAttrKey* key;
    };
    // All five calls run while the table is being built, before the first row is checked. None of
    // them may add an attribute or hand out a key.
    const Row refused[] = {
        {"taken name", object->AddAttribute("count", tk_integer, 0)},
        {"empty name", object->AddAttribute("", tk_integer, 0)},
        {"list kind as single", object->AddAttribute("x", tk_list, 0)},
        {"list without kind 25", object->AddListAttribute("y", tk_integer, tk_integer, 0)},
        {"bad quality", object->AddAttribute("z", tk_integer, 3)},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.key, nullptr);
        // Reached only when a call wrongly succeeds. Releasing the key then keeps a leak report
        // from covering up the real failure.
        if (row.key) row.key->Release();
    }
}

// Writers that meet attributes in declaration order name the slot to try first; any first slot
// finds the same slot, and names that only start or end like an attribute's find none.
TEST_F(FeatureModeler, SlotOfNameGivesTheSameSlotFromAnyFirstSlot) {
    const std::vector<VELSpecAttribute*>& attributes = part->Attributes();
    ASSERT_GT(attributes.size(), 2u);
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const std::string name = attributes[i]->GetName().str();
        EXPECT_EQ(part->SlotOfName(name.c_str()), static_cast<int>(i));
        // The first slot is only a hint and may lie past the end, which is why the loop runs up to
        // size + 1. The search must find the slot from a wrong hint as well as from the right one.
        for (std::size_t first = 0; first <= attributes.size() + 1; ++first) {
            EXPECT_EQ(part->SlotOfName(name.c_str(), first), static_cast<int>(i))
                << name << " from " << first;
        }
    }
    // Near misses: a name that is cut short, one that is too long, one in another case, the empty
    // text and one with a blank at the end. Comparing only a common beginning or only the length
    // would let some of them through.
    for (const char* none : {"coun", "countss", "Count", "", "count "}) {
        for (std::size_t first = 0; first <= attributes.size(); ++first) {
            EXPECT_EQ(part->SlotOfName(none, first), -1) << '"' << none << "\" from " << first;
        }
    }
    EXPECT_EQ(part->SlotOfName(nullptr, 0), -1);
}

// Features take their UUIDs from their container's block of entropy: fresh version-4 UUIDs,
// distinct across containers and blocks, and none that a forked child makes repeats the ones its
// parent makes next from the same container.
TEST(FeatureModelerUuid, FeaturesOfEveryContainerGetDistinctFreshUuidsAlsoAfterAFork) {
    ContainerPtr first = MakeContainer();
    ContainerPtr second = MakeContainer();
    std::unordered_set<std::string> seen;
    auto make = [&seen](VELFeatContainer& c) {
        const VELUuid* uuid = c.CreateFeature("Part", "p")->GetUUID();
        // In a version-4 UUID the upper four bits of byte 6 hold the version number 4.
        EXPECT_EQ(uuid->Bytes()[6] >> 4, 4);
        // The upper two bits of byte 8 are binary 10, read here as 2, which marks the standard
        // variant.
        EXPECT_EQ(uuid->Bytes()[8] >> 6, 2);
        // insert reports false when the text is already in the set, so this one line checks
        // against all UUIDs made so far in both containers.
        EXPECT_TRUE(seen.insert(uuid->ToString()).second) << uuid->ToString();
        return uuid->ToString();
    };
    // More than one block of each container's entropy, taken in turns.
    for (int i = 0; i < 600; ++i) {
        make(*first);
        make(*second);
    }
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The child gets a copy of the container, including entropy not used yet. If it went on from
    // that copy, its next UUID would equal the one the parent makes next.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string text = first->CreateFeature("Part", "c")->GetUUID()->ToString();
        const ssize_t written = write(pipeEnds[1], text.data(), text.size());
        // _exit leaves without running destructors or the rest of the test run, which belong to
        // the parent. The exit code tells the parent whether the whole text went through the pipe.
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // The parent has to close its own write end. Otherwise the read below would wait forever if
    // the child ended without writing, because the pipe would still have an open writer.
    close(pipeEnds[1]);
    // Room for the 36 characters of a UUID text and no final zero, so the string further down is
    // built with an explicit length.
    char childText[36] = {};
    const ssize_t got = read(pipeEnds[0], childText, sizeof childText);
    close(pipeEnds[0]);
    int status = 0;
    // The child is collected before the first ASSERT that could leave the test, so it does not
    // stay behind as a finished but unclaimed process.
    waitpid(child, &status, 0);
    ASSERT_EQ(got, 36);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent makes its next UUID only now, from the same container and the same point at which
    // the child went on. It is also checked against all the earlier ones.
    EXPECT_NE(std::string(childText, 36), make(*first));
}

// ---------------------------------------------------------------------------------------------
// Values

TEST_F(FeatureModeler, SingleValuesOfEveryKindReadBack) {
    EXPECT_EQ(access->SetInteger(KeyOf(access, "count"), -42), S_OK);
    EXPECT_EQ(access->SetDouble(KeyOf(access, "length"), 2.5), S_OK);
    EXPECT_EQ(access->SetBoolean(KeyOf(access, "visible"), 1), S_OK);
    EXPECT_EQ(access->SetOctet(KeyOf(access, "code"), 200), S_OK);
    // The text holds a two-byte UTF-8 character and must come back byte for byte.
    EXPECT_EQ(access->SetString(KeyOf(access, "label"), "h\xC3\xA9llo"), S_OK);
    EXPECT_EQ(access->SetSpecObject(KeyOf(access, "owner"), VELISpecObject_var(other)), S_OK);
    // An attribute of the external kind takes a text as its value. It is set and read through the
    // feature itself here, not through the access interface.
    EXPECT_EQ(part->SetAttribute("file", "model.dat"), S_OK);

    EXPECT_EQ(access->GetInteger(KeyOf(access, "count")), -42);
    EXPECT_DOUBLE_EQ(access->GetDouble(KeyOf(access, "length")), 2.5);
    EXPECT_EQ(access->GetBoolean(KeyOf(access, "visible")), 1);
    EXPECT_EQ(access->GetOctet(KeyOf(access, "code")), 200);
    EXPECT_EQ(access->GetString(KeyOf(access, "label")), "h\xC3\xA9llo");
    EXPECT_EQ(part->GetAttribute("file").GetString(), "model.dat");
    // The reference read back belongs to the caller, so the handle adopts it. The comparison then
    // goes through GetImpl, as interface pointers are not the object itself.
    VELISpecObject_var owner =
        VELISpecObject_var::Adopt(access->GetSpecObject(KeyOf(access, "owner")));
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->GetImpl(0), other);
    for (const char* name : {"count", "length", "visible", "code", "label", "owner", "file"}) {
        EXPECT_TRUE(access->HasValue(KeyOf(access, name))) << name;
    }
    EXPECT_FALSE(access->HasValue(KeyOf(access, "child")));
    // A single value that is set counts as a list of size 1. It stays at 1 after the second set,
    // which shows that position 0 replaces here and does not append as it does for a list.
    EXPECT_EQ(access->GetListSize(KeyOf(access, "count")), 1);
    // A second set replaces the single value.
    EXPECT_EQ(part->SetAttribute("count", 7), S_OK);
    EXPECT_EQ(part->GetAttribute("count").GetInteger(), 7);
    EXPECT_EQ(access->GetListSize(KeyOf(access, "count")), 1);
}

TEST_F(FeatureModeler, BuilderValuesTakeTheKindOfTheirCppType) {
    struct Row {
        const char* what;
        VELDrxValue value;
        TCKind kind;
    };
    const std::string text = "from std::string";
    // The values are converted implicitly, so each row shows which kind a plain C++ value chooses.
    // A char becomes an integer, only unsigned char gives an octet, and a float is widened to
    // double. A null feature pointer gives the empty holder and not a reference to nothing.
    const Row rows[] = {
        {"int", 3, tk_integer},
        {"double", 2.5, tk_double},
        {"float widens", 1.5f, tk_double},
        {"bool", true, tk_boolean},
        {"unsigned char", static_cast<unsigned char>(7), tk_octet},
        {"char promotes to int", 'c', tk_integer},
        {"text", "t", tk_string},
        {"std::string", text, tk_string},
        {"VELUnicodeString", VELUnicodeString("u"), tk_string},
        {"feature", other, tk_shared},
        {"null feature", static_cast<VELSpecObject*>(nullptr), tk_null},
    };
    for (const Row& row : rows) EXPECT_EQ(row.value.GetKind(), row.kind) << row.what;
    // These sets succeed only if the argument arrives with the exact kind of the attribute: true
    // must come in as a boolean and not as the integer 1.
    EXPECT_EQ(part->SetAttribute("visible", true), S_OK);
    EXPECT_EQ(part->SetAttribute("code", static_cast<unsigned char>(9)), S_OK);
    EXPECT_EQ(part->SetAttribute("label", text), S_OK);
    EXPECT_EQ(part->GetAttribute("visible").GetBoolean(), 1);
    EXPECT_EQ(part->GetAttribute("code").GetOctet(), 9);
    EXPECT_EQ(part->GetAttribute("label").GetString(), "from std::string");
    // Getters of another kind give the empty answer.
    const VELDrxValue number(5);
    EXPECT_EQ(number.GetDouble(), 0.0);
    EXPECT_EQ(number.GetString(), "");
    EXPECT_EQ(number.GetSpecObject(), nullptr);
}

TEST_F(FeatureModeler, ListsAppendAtPositionZeroAndReplaceAtOneToN) {
    struct Row {
        const char* attribute;
        std::vector<VELDrxValue> values;
        VELDrxValue replacement;
    };
    const Row rows[] = {
        {"counts", {1, 2, 3}, 20},
        {"lengths", {0.5, 1.5, 2.5}, 9.25},
        {"flags",
         {VELDrxValue::Boolean(true), VELDrxValue::Boolean(false), VELDrxValue::Boolean(true)},
         VELDrxValue::Boolean(false)},
        {"bytes",
         {VELDrxValue::Octet(1), VELDrxValue::Octet(2), VELDrxValue::Octet(255)},
         VELDrxValue::Octet(9)},
        {"labels", {"a", "b", "c"}, "z"},
        {"links", {part, other, part}, other},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.attribute);
        // Position 0 appends, so after three rounds the list holds the values in the given order
        // at positions 1 to 3.
        for (const VELDrxValue& value : row.values) {
            ASSERT_EQ(part->SetAttribute(row.attribute, value, 0), S_OK);
        }
        VELISpecAttrKey_var key = KeyOf(access, row.attribute);
        ASSERT_EQ(access->GetListSize(key), 3);
        // With three elements, position 2 replaces the middle one. Position 4, one past the end,
        // is refused and not treated as an append, so a list grows only through position 0.
        EXPECT_EQ(part->SetAttribute(row.attribute, row.replacement, 2), S_OK);
        EXPECT_EQ(part->SetAttribute(row.attribute, row.replacement, 4), E_INVALIDARG);
        EXPECT_EQ(part->SetAttribute(row.attribute, row.replacement, -1), E_INVALIDARG);
        ASSERT_EQ(access->GetListSize(key), 3);
        // Only the middle element changes; its neighbours and the length must stay as they were.
        const std::vector<VELDrxValue> expected = {row.values[0], row.replacement, row.values[2]};
        for (int p = 1; p <= 3; ++p) {
            const VELDrxValue got = part->GetAttribute(row.attribute, p);
            const VELDrxValue& want = expected[static_cast<std::size_t>(p - 1)];
            // All getters are compared for each row. A getter of the wrong kind gives its empty
            // answer on both sides, so one set of checks serves every kind, and a value stored
            // under a wrong kind still shows.
            EXPECT_EQ(got.GetInteger(), want.GetInteger()) << p;
            EXPECT_EQ(got.GetDouble(), want.GetDouble()) << p;
            EXPECT_EQ(got.GetBoolean(), want.GetBoolean()) << p;
            EXPECT_EQ(got.GetOctet(), want.GetOctet()) << p;
            EXPECT_EQ(got.GetString(), want.GetString()) << p;
            EXPECT_EQ(got.GetSpecObject(), want.GetSpecObject()) << p;
        }
        // Position 0 of a list and positions past its end hold nothing.
        EXPECT_EQ(part->GetAttribute(row.attribute, 0).GetKind(), tk_null);
        EXPECT_EQ(part->GetAttribute(row.attribute, 4).GetKind(), tk_null);
    }
}

TEST_F(FeatureModeler, GivenEmptyListHasValueAndClearingRemovesIt) {
    VELISpecAttrKey_var key = KeyOf(access, "labels");
    EXPECT_FALSE(access->HasValue(key));
    EXPECT_EQ(access->SetEmptyList(key), S_OK);
    // An empty list that was set on purpose counts as a value, unlike a list nobody has touched.
    // Size alone cannot tell them apart, since both have no elements.
    EXPECT_TRUE(access->HasValue(key));
    EXPECT_EQ(access->GetListSize(key), 0);
    EXPECT_EQ(part->SetAttributeList("labels", {"x", "y"}), S_OK);
    EXPECT_EQ(access->GetListSize(key), 2);
    // Replacing a list by no values has the same effect as SetEmptyList: the attribute keeps a
    // value. Only ClearValues takes it away.
    EXPECT_EQ(part->SetAttributeList("labels", {}), S_OK);
    EXPECT_TRUE(access->HasValue(key));
    EXPECT_EQ(access->ClearValues(key), S_OK);
    EXPECT_FALSE(access->HasValue(key));
    // A single-valued attribute has no empty list; a list is replaced only whole and valid.
    EXPECT_EQ(access->SetEmptyList(KeyOf(access, "count")), E_INVALIDARG);
    EXPECT_EQ(part->SetAttributeList("count", {1}), E_INVALIDARG);
    // The first element would fit, but the second has the wrong kind. The whole list is refused
    // before anything is stored, so the attribute still has no value afterwards.
    EXPECT_EQ(part->SetAttributeList("labels", {"x", 1}), E_INVALIDARG);
    EXPECT_FALSE(access->HasValue(key));
}

TEST_F(FeatureModeler, SettersRefuseWithoutChangingAnything) {
    ContainerPtr elsewhere = MakeContainer();
    elsewhere->DefineStartUp("Part", {VELAttributeSpec::Single("count", tk_integer)});
    VELSpecObject* stranger = elsewhere->CreateFeature("Part", "s");
    // This key has the same name and kind as the feature's own attribute but belongs to the
    // startup of another container. Keys are matched by the attribute object and not by its name,
    // so it must be refused.
    VELISpecAttrKey_var foreignKey = KeyOf(VELISpecAttrAccess_var(stranger), "count");
    VELISpecAttrKey_var count = KeyOf(access, "count");
    VELISpecAttrKey_var label = KeyOf(access, "label");
    VELISpecAttrKey_var owner = KeyOf(access, "owner");
    // Taken before the refused calls. If one of them changed something, the feature would get a
    // new stamp, and the comparison after the table would show it.
    const int stampBefore = part->GetUpdateStamp();

    struct Row {
        const char* what;
        long result;
    };
    // The calls run in order while the table is built, and their results are checked afterwards.
    // The refusals cover wrong keys, a kind that does not match exactly, positions that a single
    // value does not have, null texts and references, and numbers outside the known qualities and
    // modes. No conversion is attempted: 1.0 does not go into an integer.
    const Row rows[] = {
        {"null key", access->SetInteger(nullptr, 1)},
        {"key of another feature type", access->SetInteger(foreignKey, 1)},
        {"integer into a text", access->SetInteger(label, 1)},
        {"text into an integer", access->SetString(count, "1")},
        {"double into an integer", access->SetDouble(count, 1.0)},
        {"boolean into an octet", part->SetAttribute("code", VELDrxValue::Boolean(true))},
        {"position 1 of a single value", access->SetInteger(count, 1, 1)},
        {"negative position", access->SetInteger(count, 1, -3)},
        {"null reference", access->SetSpecObject(owner, nullptr)},
        {"reference into a text", part->SetAttribute("label", VELDrxValue(other))},
        {"text into a reference", access->SetString(owner, "x")},
        {"empty holder", part->SetAttribute("count", VELDrxValue())},
        {"null text holder",
         part->SetAttribute("label", VELDrxValue(static_cast<const char*>(nullptr)))},
        {"unknown name", part->SetAttribute("nothing", 1)},
        {"null name", part->SetAttribute(nullptr, 1)},
        {"bad quality", access->SetQuality(count, 9)},
        {"bad access mode", access->SetAccessMode(count, 4)},
        {"quality of a foreign key", access->SetQuality(foreignKey, VELQualityIn)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.result, E_INVALIDARG) << row.what;
    }
    EXPECT_EQ(part->GetUpdateStamp(), stampBefore);
    EXPECT_FALSE(access->HasValue(count));
    EXPECT_FALSE(access->HasValue(label));
    EXPECT_EQ(access->GetQuality(count), VELQualityNeutral);
    EXPECT_EQ(access->GetAccessMode(count), VELAccessPublic);
    // Getters with a bad key or position give the empty answer.
    EXPECT_EQ(access->GetInteger(nullptr), 0);
    // The getters raise no error for a bad key or position: they give 0, an empty text or null. A
    // caller who needs to tell this from a real 0 has to ask HasValue.
    EXPECT_EQ(access->GetString(foreignKey), "");
    EXPECT_EQ(access->GetSpecObject(owner, 5), nullptr);
    EXPECT_EQ(access->GetListSize(nullptr), 0);
    EXPECT_FALSE(access->HasValue(foreignKey));
}

TEST_F(FeatureModeler, NullTextsAndHandlesGiveNothing) {
    const int members = container->MemberCount();
    EXPECT_EQ(container->CreateDerivedFeature(part, nullptr), nullptr);
    EXPECT_EQ(container->CreateProxy(nullptr), nullptr);
    EXPECT_EQ(container->DefineLiteralStartUp(nullptr, tk_integer), nullptr);
    EXPECT_EQ(container->FindStartUpOf(VELUnicodeString()), nullptr);
    EXPECT_EQ(part->FindAttribute(nullptr), nullptr);
    EXPECT_EQ(part->GetAttribute(nullptr).GetKind(), tk_null);
    EXPECT_EQ(part->SetAttributeList(nullptr, {1}), E_INVALIDARG);
    EXPECT_EQ(part->SetAttributeQuality(nullptr, VELQualityIn), E_INVALIDARG);
    EXPECT_EQ(part->SetAttributeAccessMode(nullptr, VELAccessPublic), E_INVALIDARG);
    // A null event is accepted, unlike the null names above. It is recorded as an empty text, so
    // the list of notifications still grows by one.
    EXPECT_EQ(part->NotifyImpact(nullptr, nullptr), S_OK);
    EXPECT_EQ(part->Notifications().back(), "");
    // Starts out with an address that is not null, so the check for null below proves that a
    // failed query clears the result and does not leave the old pointer in place.
    void* out = &out;
    EXPECT_EQ(part->QueryInterface(nullptr, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // Without a place for the result, the call is refused as a bad argument even though the
    // interface is supported. The container answers in the same way.
    EXPECT_EQ(part->QueryInterface(VELISpecObject::ClassName(), nullptr), E_INVALIDARG);
    EXPECT_EQ(container->QueryInterface(VELIContainer::ClassName(), nullptr), E_INVALIDARG);
    EXPECT_FALSE(VELISpecAttrKey_var(container.get()));  // a container is not an attribute key
    // None of the refused creations above may have left a member behind.
    EXPECT_EQ(container->MemberCount(), members);
}

TEST_F(FeatureModeler, AccessModeAndQualityAreSetPerFeature) {
    // Features made from the same startup share its attributes, so the key taken from the first
    // feature also works on the second one and on the startup itself. Quality and mode, however,
    // are kept for each feature.
    VELISpecAttrKey_var key = KeyOf(access, "count");
    EXPECT_EQ(access->SetQuality(key, VELQualityOut), S_OK);
    EXPECT_EQ(access->SetAccessMode(key, VELAccessPrivate), S_OK);
    EXPECT_EQ(access->GetQuality(key), VELQualityOut);
    EXPECT_EQ(access->GetAccessMode(key), VELAccessPrivate);
    EXPECT_EQ(other->SetAttributeQuality("count", VELQualityIn), S_OK);
    EXPECT_EQ(other->SetAttributeAccessMode("count", VELAccessPublic), S_OK);
    VELISpecAttrAccess_var otherAccess(other);
    EXPECT_EQ(otherAccess->GetQuality(key), VELQualityIn);
    EXPECT_EQ(otherAccess->GetAccessMode(key), VELAccessPublic);
    // The startup's defaults stay as declared.
    VELISpecAttrAccess_var startUp(container->FindStartUpOf("Part"));
    EXPECT_EQ(startUp->GetQuality(key), VELQualityNeutral);
}

// ---------------------------------------------------------------------------------------------
// Stamps

TEST_F(FeatureModeler, EverySetStampsAttributeValueAndFeatureFromTheCounter) {
    VELISpecAttrKey_var counts = KeyOf(access, "counts");
    // The value root holds the values and stamps of one attribute on one feature. It is reached
    // here from the implementation object; the lookups below must lead to the same root, whichever
    // interface they start from.
    VELValRoot* root = part->GetValRoot(VELDrxAttrKey(counts->GetImpl(0)), 0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, part->FindValRoot(counts->GetImpl(0), 1));
    EXPECT_EQ(root, part->FindValRoot(counts, 0));  // any interface of the attribute will do

    int last = part->GetUpdateStamp();
    // Each append draws one stamp and writes it to the attribute, to the new value and to the
    // feature, so all of them are equal after the call and higher than before.
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(access->SetInteger(counts, i * 10, 0), S_OK);
        const int stamp = part->GetUpdateStamp();
        EXPECT_GT(stamp, last);
        EXPECT_EQ(root->GetUpdateStamp(), stamp);
        EXPECT_EQ(root->GetValueUpdateStamp(i), stamp);
        EXPECT_EQ(VELISpecObject_var(part)->GetUpdateStamp(), stamp);
        last = stamp;
    }
    // A change of one position leaves the stamps of the others.
    const int second = root->GetValueUpdateStamp(2);
    // Replacing position 3 gives that value the feature's new stamp, while position 2 keeps its
    // old one. The stamp of a value therefore tells when that very position was last changed.
    ASSERT_EQ(access->SetInteger(counts, 99, 3), S_OK);
    EXPECT_EQ(root->GetValueUpdateStamp(2), second);
    EXPECT_EQ(root->GetValueUpdateStamp(3), part->GetUpdateStamp());
    // Stamps of one container's features come from one counter.
    ASSERT_EQ(other->SetAttribute("count", 1), S_OK);
    EXPECT_GT(other->GetUpdateStamp(), part->GetUpdateStamp());

    // Stamps set back as import does.
    EXPECT_EQ(root->SetValueUpdateStamp(77, 2), S_OK);
    EXPECT_EQ(root->GetValueUpdateStamp(2), 77);
    root->SetUpdateStamp(5);
    EXPECT_EQ(root->GetUpdateStamp(), 5);
    // The list has three values, so 4 lies past the end; 0 names no element of a list. Both are
    // refused when setting, and reading past the end gives 0.
    EXPECT_EQ(root->SetValueUpdateStamp(1, 4), E_INVALIDARG);
    EXPECT_EQ(root->SetValueUpdateStamp(1, 0), E_INVALIDARG);
    EXPECT_EQ(root->GetValueUpdateStamp(4), 0);

    VELValRoot* single = part->FindValRoot(KeyOf(access, "count"), 0);
    ASSERT_NE(single, nullptr);
    // A single value has its stamp at position 0 and none at 1, the reverse of a list. Before the
    // first set the answer is 0.
    EXPECT_EQ(single->GetValueUpdateStamp(0), 0);  // no value yet
    ASSERT_EQ(part->SetAttribute("count", 3), S_OK);
    EXPECT_EQ(single->GetValueUpdateStamp(0), part->GetUpdateStamp());
    EXPECT_EQ(single->GetValueUpdateStamp(1), 0);

    // An attribute of another feature type has no value root here.
    ContainerPtr elsewhere = MakeContainer();
    elsewhere->DefineStartUp("Part", {VELAttributeSpec::Single("count", tk_integer)});
    VELSpecObject* stranger = elsewhere->CreateFeature("Part", "s");
    // Same name and kind, but an attribute of another container's startup, so this feature has no
    // root for it. Callers have to expect null here.
    EXPECT_EQ(part->GetValRoot(VELDrxAttrKey(stranger->FindAttribute("count")), 1), nullptr);
    EXPECT_EQ(part->FindValRoot(nullptr, 1), nullptr);
    // Wrapping something that is not an attribute gives a key without an attribute, so the mistake
    // shows up as null.
    EXPECT_EQ(VELDrxAttrKey(part).GetAttribute(), nullptr);
}

TEST_F(FeatureModeler, UpdateVersionMustBeRebuiltAndNotifications) {
    EXPECT_EQ(part->GetUpdateVersion().AsInteger(), 0);
    // The version is one byte wide: 300 cut to eight bits is 300 - 256 = 44, and that is the
    // number read back.
    part->SetIsUpToDateVersion(VELDrxUpdateVersion(static_cast<unsigned char>(300 & 0xFF)));
    EXPECT_EQ(part->GetUpdateVersion().AsInteger(), 44);
    part->SetMustBeRebuilt(1);
    EXPECT_EQ(part->MustBeRebuilt(), 1);
    // Sets the feature's stamp directly; the interface must show the same number, so both read one
    // stored stamp.
    part->SetUpdateStamp(1234);
    EXPECT_EQ(VELISpecObject_var(part)->GetUpdateStamp(), 1234);
    EXPECT_EQ(part->NotifyImpact(VELSpecRoot::UpdateEvent(), nullptr), S_OK);
    ASSERT_EQ(part->Notifications().size(), 1u);
    EXPECT_EQ(part->Notifications()[0], "VELSpecRoot::UpdateEvent");
    part->ClearNotifications();
    EXPECT_TRUE(part->Notifications().empty());
}

// ---------------------------------------------------------------------------------------------
// Supers, links, members

TEST_F(FeatureModeler, DerivedFeatureCopiesValuesAndHasFeatureAsSuper) {
    ASSERT_EQ(part->SetAttribute("count", 5), S_OK);
    // The position is left out, and on a list that means an append, so the reference sits at
    // position 1 when it is read from the copy.
    ASSERT_EQ(part->SetAttribute("links", VELDrxValue(other)), S_OK);
    // Set on the feature and not in the startup, to show that the copy takes its super's quality
    // and not the declared default.
    ASSERT_EQ(part->SetAttributeQuality("count", VELQualityOut), S_OK);
    VELSpecObject* derived = container->CreateDerivedFeature(part, "d");
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(derived->GetSuper(), part);
    EXPECT_STREQ(derived->IsA(), "Part");
    EXPECT_EQ(derived->GetAttribute("count").GetInteger(), 5);
    EXPECT_EQ(derived->GetAttribute("links", 1).GetSpecObject(), other);
    VELISpecAttrAccess_var derivedAccess(derived);
    EXPECT_EQ(derivedAccess->GetQuality(KeyOf(derivedAccess, "count")), VELQualityOut);
    // The copy is its own: changing it leaves the super alone.
    ASSERT_EQ(derived->SetAttribute("count", 6), S_OK);
    EXPECT_EQ(part->GetAttribute("count").GetInteger(), 5);

    ContainerPtr elsewhere = MakeContainer();
    // A derived feature must live in the container of its super. A startup is refused as well,
    // because features are made from it by CreateFeature or InstantiateStartUp.
    EXPECT_EQ(elsewhere->CreateDerivedFeature(part, "x"), nullptr);
    EXPECT_EQ(container->CreateDerivedFeature(container->FindStartUpOf("Part"), "x"), nullptr);
    EXPECT_EQ(container->CreateDerivedFeature(nullptr, "x"), nullptr);
}

TEST_F(FeatureModeler, ReferenceFeatureFatherAndContainerIdentity) {
    EXPECT_EQ(part->GetLinkedObject(VELLinkReferenceFeature), nullptr);
    part->SetReferenceFeature(other);
    VELSpecVirtualRoot* linked = part->GetLinkedObject(VELLinkReferenceFeature);
    ASSERT_EQ(linked, other);
    // GetLinkedObject adds a reference for the caller, which is given back here. GetFather and
    // GetSuper are used in these tests without a release.
    linked->Release();
    EXPECT_EQ(part->GetLinkedObject(48), nullptr);

    part->SetFather(other);
    EXPECT_EQ(part->GetFather(), other);
    part->SetFather(nullptr);
    EXPECT_EQ(part->GetFather(), nullptr);

    VELIContainer_var a = part->GetFeatContainer();
    VELIContainer_var b = other->GetFeatContainer();
    ASSERT_TRUE(a);
    // Both features must answer with the same interface pointer, so code may compare containers by
    // address.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->GetImpl(0), container.get());
    // Leads from an interface back to the feature behind it. The cast code used here is the one
    // for features; the other code tried, 3, and a null object both give null.
    EXPECT_EQ(VELDrxMainCastTo(VELISpecObject_var(part), VELCastSpecObject), part);
    EXPECT_EQ(VELDrxMainCastTo(part, 3), nullptr);
    EXPECT_EQ(VELDrxMainCastTo(nullptr, VELCastSpecObject), nullptr);
}

TEST_F(FeatureModeler, ListMembersAnswersByInterfaceInCreationOrder) {
    VELSpecProxy* proxy = container->CreateProxy(other);
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->IsAProxy());
    EXPECT_EQ(proxy->GetSpecObject(), other);
    other->SetEarly(1);
    VELIContainer_var ic(container.get());

    // Asking for the base interface returns every member, the proxy included. Asking for the
    // feature interface, further down, leaves the proxy out.
    _SEQUENCE_VELBaseUnknown_ptr all = ic->ListMembers(VELBaseUnknown::ClassName());
    ASSERT_EQ(all.length(), 3u);
    EXPECT_EQ(all[0]->GetImpl(0), part);
    EXPECT_EQ(all[1]->GetImpl(0), other);
    EXPECT_EQ(all[2]->GetImpl(0), proxy);
    // Each entry of the sequence carries a reference of its own. They are given back by this call,
    // so the entries must not be used after it.
    all.ReleaseAll();

    _SEQUENCE_VELBaseUnknown_ptr features = ic->ListMembers(VELISpecObject::ClassName());
    ASSERT_EQ(features.length(), 2u);
    EXPECT_EQ(VELIUuid_var(features[0])->GetUuid(), part->GetUUID());
    features.ReleaseAll();
    EXPECT_EQ(other->IsEarly(), 1);

    // Only a proxy that no container holds may be added.
    auto* loose = new VELSpecProxy(part);
    // After this succeeds the test does not release the proxy itself. A second add of the same
    // proxy, a feature that is already a member, and null are refused without changing the count.
    EXPECT_EQ(container->AddMember(loose), S_OK);
    EXPECT_EQ(container->AddMember(loose), E_INVALIDARG);
    EXPECT_EQ(container->AddMember(part), E_INVALIDARG);
    EXPECT_EQ(container->AddMember(nullptr), E_INVALIDARG);
    // Two features and two proxies. Members are counted from 0, unlike attribute keys and list
    // values, so the added proxy is number 3 and number 4 is already out of range.
    EXPECT_EQ(container->MemberCount(), 4);
    EXPECT_EQ(container->Member(3), loose);
    EXPECT_EQ(container->Member(4), nullptr);
    EXPECT_EQ(container->Member(-1), nullptr);
}

TEST(FeatureModelerLifetime, ContainerDetachesMembersAndBreaksCycles) {
    ContainerPtr c = MakeContainer();
    DefinePart(*c);
    VELSpecObject* a = c->CreateFeature("Part", "a");
    VELSpecObject* b = c->CreateFeature("Part", "b");
    // The two features refer to each other through values, the father and the reference link.
    // Counting alone would keep them alive for good, so the container has to cut these links when
    // it goes.
    ASSERT_EQ(a->SetAttribute("owner", VELDrxValue(b)), S_OK);
    ASSERT_EQ(b->SetAttribute("links", VELDrxValue(a)), S_OK);
    a->SetFather(b);
    b->SetReferenceFeature(a);
    // This handle keeps one of the features alive beyond its container, so that its state after
    // the detachment can be looked at.
    VELISpecObject_var kept(a);
    const long before = a->RefCount();
    EXPECT_GT(before, 2);  // the container, the handle, b's value and b's reference link

    c.reset();  // the leak checker sees whether the cycle was broken
    // Only the handle is left: the container's reference, the value in the other feature and its
    // reference link are all gone.
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_FALSE(a->GetFeatContainer());
    EXPECT_EQ(a->GetAttribute("owner").GetKind(), tk_null);  // values dropped
    EXPECT_EQ(a->GetFather(), nullptr);
    EXPECT_FALSE(a->HasSuper());
    // A detached feature takes no more values or links.
    EXPECT_EQ(a->SetAttribute("count", 1), E_FAIL);
    a->SetFather(a);
    EXPECT_EQ(a->GetFather(), nullptr);
    // The name belongs to the feature itself and can still be read, while values and links are
    // gone.
    EXPECT_EQ(kept->GetName(), "a");
}

TEST(FeatureModelerLifetime, LongChainsOfSupersAndReferencesGoWithoutDeepRecursion) {
    ContainerPtr c = MakeContainer();
    c->DefineStartUp("Part", {VELAttributeSpec::Single("owner", tk_shared)});
    VELSpecObject* previous = c->CreateFeature("Part", "f");
    // Each feature holds the one before it as super, as reference and as a value. If releasing one
    // released the next from within the same call, a chain of 100000 would need that many nested
    // calls and could run out of stack.
    constexpr int kDepth = 100000;
    for (int i = 1; i < kDepth; ++i) {
        VELSpecObject* next = c->CreateDerivedFeature(previous, "f");
        ASSERT_NE(next, nullptr);
        next->SetReferenceFeature(previous);
        ASSERT_EQ(next->SetAttribute("owner", VELDrxValue(previous)), S_OK);
        previous = next;
    }
    EXPECT_EQ(c->MemberCount(), kDepth);
    // Holds the end of the chain. Had its links not been cut, the feature would keep the whole
    // chain alive after the container is gone.
    VELISpecObject_var last(previous);
    c.reset();  // each member lets go of its links before any is released
    EXPECT_EQ(previous->RefCount(), 1);
    EXPECT_FALSE(previous->HasSuper());
}

TEST_F(FeatureModeler, InterfacesHandOutOneReferenceEach) {
    // All checks below are relative to this count, so they do not depend on how many references
    // the container and the fixture hold.
    const long base = other->RefCount();
    ASSERT_EQ(part->SetAttribute("owner", VELDrxValue(other)), S_OK);
    EXPECT_EQ(other->RefCount(), base + 1);  // the stored reference
    // Received as a raw pointer on purpose, so that the added reference can be seen in the count
    // before it is given back by hand.
    VELISpecObject* got = access->GetSpecObject(KeyOf(access, "owner"));
    EXPECT_EQ(other->RefCount(), base + 2);
    got->Release();
    // Counts live on the implementation object: every interface of it shares one.
    VELSpecAttribute* count = part->FindAttribute("count");
    const long held = count->RefCount();
    {
        // The list lives in a block of its own. When the block ends, the list gives back its
        // references, and the check behind it finds the old count.
        std::unique_ptr<VELListValVELISpecAttrKey_var> keys(access->ListAttributeKeys());
        EXPECT_EQ((*keys)[1]->GetImpl(0), count);
        EXPECT_EQ(count->RefCount(), held + 1);
    }
    EXPECT_EQ(count->RefCount(), held);
    ASSERT_EQ(access->ClearValues(KeyOf(access, "owner")), S_OK);
    EXPECT_EQ(other->RefCount(), base);
    // Replacing a stored reference by the same target keeps one reference.
    ASSERT_EQ(part->SetAttribute("links", VELDrxValue(other)), S_OK);
    // Old and new target are the same feature. The count must end where it was: one reference is
    // taken for the new value and one is given back for the old.
    ASSERT_EQ(part->SetAttribute("links", VELDrxValue(other), 1), S_OK);
    EXPECT_EQ(other->RefCount(), base + 1);
}

TEST(FeatureModelerLifetime, ReferencesAcrossContainersKeepTargetsAlive) {
    ContainerPtr home = MakeContainer();
    ContainerPtr away = MakeContainer();
    DefinePart(*home);
    DefinePart(*away);
    VELSpecObject* local = home->CreateFeature("Part", "local");
    VELSpecObject* target = away->CreateFeature("Part", "target");
    ASSERT_EQ(local->SetAttribute("owner", VELDrxValue(target)), S_OK);
    // The container of the target goes while a value in the other container still refers to the
    // target. That value's reference keeps the target alive, so its name can be read afterwards.
    away.reset();
    VELISpecObject_var still =
        VELISpecObject_var::Adopt(VELISpecAttrAccess_var(local)->GetSpecObject(
            KeyOf(VELISpecAttrAccess_var(local), "owner")));
    ASSERT_TRUE(still);
    EXPECT_EQ(still->GetName(), "target");
}

// ---------------------------------------------------------------------------------------------
// Catalogs

TEST(FeatureModelerCatalog, ContainerUsesCatalogByName) {
    ContainerPtr catalog = MakeCatalog("Standard");
    ContainerPtr c = MakeContainer();
    VELSpecObject* screwType =
        catalog->DefineStartUp("Screw", {VELAttributeSpec::Single("d", tk_double)});
    VELSpecObject* m6 = catalog->CreateFeature("Screw", "M6");
    ASSERT_NE(m6, nullptr);
    // The answer is 0 for a feature in a catalog and -1 for any other, null included. Used
    // directly as a condition it would read the wrong way round.
    EXPECT_EQ(VELSpecIsInCatalog(VELISpecObject_var(m6)), 0);
    ASSERT_EQ(c->UseCatalog(catalog.get()), S_OK);
    // Using the same catalog again is accepted but adds nothing, so the list still has one entry.
    EXPECT_EQ(c->UseCatalog(catalog.get()), S_OK);  // once only
    ASSERT_EQ(c->UsedCatalogs().size(), 1u);

    VELICatalogManager_var manager(c.get());
    ASSERT_TRUE(manager);
    std::unique_ptr<VELListValVELUnicodeString> names(manager->ListUseNames());
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->Size(), 1);
    EXPECT_EQ((*names)[1], "Standard");
    VELBaseUnknown* used = manager->GetUsedCatalog("Standard", VELIContainer::ClassName());
    ASSERT_NE(used, nullptr);
    VELIContainer_var usedContainer(used);
    // The handle has taken its own reference by now, so the one that GetUsedCatalog handed out can
    // go.
    used->Release();
    ASSERT_TRUE(usedContainer);
    _SEQUENCE_VELBaseUnknown_ptr members = usedContainer->ListMembers(VELISpecObject::ClassName());
    ASSERT_EQ(members.length(), 1u);
    EXPECT_EQ(*VELIUuid_var(members[0])->GetUuid(), *m6->GetUUID());
    members.ReleaseAll();
    EXPECT_EQ(manager->GetUsedCatalog("Other", VELIContainer::ClassName()), nullptr);

    // The catalog's startups serve the container; its features stay in the catalog.
    EXPECT_EQ(c->FindStartUpOf("Screw"), screwType);
    // The feature belongs to the container that made it, even though its super lies in the
    // catalog. That is why the catalog check below answers -1.
    VELSpecObject* mine = c->CreateFeature("Screw", "mine");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->GetSuper(), screwType);
    EXPECT_EQ(VELSpecIsInCatalog(VELISpecObject_var(mine)), -1);
    EXPECT_EQ(VELSpecIsInCatalog(nullptr), -1);
    EXPECT_NE(mine->GetFeatContainer().get(), screwType->GetFeatContainer().get());
}

TEST(FeatureModelerCatalog, UsesNeverFormCyclesOrHideNames) {
    ContainerPtr a = MakeCatalog("A");
    ContainerPtr b = MakeCatalog("B");
    ContainerPtr twin = MakeCatalog("A");
    ContainerPtr plain = MakeContainer();
    EXPECT_EQ(MakeCatalog("").get(), nullptr);
    EXPECT_EQ(MakeCatalog(nullptr).get(), nullptr);
    // This use is the starting point for the table: with A using B, the opposite use in the first
    // row would close a cycle.
    ASSERT_EQ(a->UseCatalog(b.get()), S_OK);
    struct Row {
        const char* what;
        long result;
    };
    // The calls run in the order of the rows. In the last one the container first uses one catalog
    // named A and then tries a second of the same name, which is refused because names are how
    // catalogs are found. If the first use failed, the row gives S_OK, so the test fails and does
    // not pass by accident.
    const Row rows[] = {
        {"a cycle", b->UseCatalog(a.get())},
        {"itself", a->UseCatalog(a.get())},
        {"no catalog", a->UseCatalog(plain.get())},
        {"null", a->UseCatalog(nullptr)},
        {"a second catalog of one name",
         plain->UseCatalog(twin.get()) == S_OK ? plain->UseCatalog(a.get()) : S_OK},
    };
    for (const Row& row : rows) EXPECT_EQ(row.result, E_INVALIDARG) << row.what;
    VELICatalogManager_var none(b.get());
    // A catalog that uses no other gives a null list and not an empty one, so callers must check
    // the pointer before reading from it.
    EXPECT_EQ(none->ListUseNames(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Literals

TEST(FeatureModelerLiteral, KindsTypesAndConversions) {
    ContainerPtr c = MakeContainer();
    struct Row {
        const char* what;
        TCKind kind;
        VELDrxValue value;
        const char* type;
        int integer;
        double real;
        const char* text;
    };
    // The requested kind decides the type and which getter has the value; the other getters give
    // their empty answers. Conversions cut toward zero (-3.9 gives -3), stop at the largest
    // integer (1e300 gives 2147483647) and read the leading number of a text (12abc gives 12). An
    // empty value leaves the literal at 0.
    const Row rows[] = {
        {"integer", tk_integer, 42, "IntegerLiteral", 42, 0.0, ""},
        {"long", tk_long, -7, "IntegerLiteral", -7, 0.0, ""},
        {"double", tk_double, 2.5, "DoubleLiteral", 0, 2.5, ""},
        {"float", tk_float, 1.25, "DoubleLiteral", 0, 1.25, ""},
        {"string", tk_string, "abc", "StringLiteral", 0, 0.0, "abc"},
        {"double cut into integer", tk_integer, -3.9, "IntegerLiteral", -3, 0.0, ""},
        {"huge double saturates", tk_integer, 1e300, "IntegerLiteral", 2147483647, 0.0, ""},
        {"number text into integer", tk_integer, "12abc", "IntegerLiteral", 12, 0.0, ""},
        {"number text into double", tk_double, "1.5e2", "DoubleLiteral", 0, 150.0, ""},
        {"integer into string", tk_string, 17, "StringLiteral", 0, 0.0, "17"},
        {"empty value", tk_double, VELDrxValue(), "DoubleLiteral", 0, 0.0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VELSpecLiteral* literal = c->CreateLiteral(row.what, row.kind, row.value);
        ASSERT_NE(literal, nullptr);
        EXPECT_TRUE(literal->IsLiteral());
        EXPECT_EQ(literal->GetType(), row.kind);
        EXPECT_STREQ(literal->IsA(), row.type);
        VELDrxValue value;
        EXPECT_EQ(literal->GetValue(value), S_OK);
        EXPECT_EQ(value.GetInteger(), row.integer);
        EXPECT_DOUBLE_EQ(value.GetDouble(), row.real);
        EXPECT_EQ(value.GetString(), row.text);
    }
    // Booleans are no literal kind, and the next call tries to turn a feature reference into a
    // number. Both are refused.
    EXPECT_EQ(c->CreateLiteral("bool", tk_boolean, 1), nullptr);
    EXPECT_EQ(c->CreateLiteral("ref", tk_integer, VELDrxValue(c->Member(0)->GetSpecObject())),
              nullptr);
    // This text has no leading number at all, so it is refused and not read as 0.
    EXPECT_EQ(c->CreateLiteral("word", tk_integer, "word"), nullptr);
    EXPECT_EQ(c->CreateLiteral(nullptr, tk_integer, 1), nullptr);
    // One literal for each of the 11 rows; the refused calls have added none.
    EXPECT_EQ(c->MemberCount(), 11);
}

TEST(FeatureModelerLiteral, SetValueStampsAndLiteralStartUpsInstantiateLiterals) {
    ContainerPtr c = MakeContainer();
    // Defining a literal type for a kind replaces the default one: the next double literal has the
    // type Angle and this startup as its super.
    VELSpecLiteral* custom = c->DefineLiteralStartUp("Angle", tk_double);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(c->DefineLiteralStartUp("Bad", tk_shared), nullptr);
    VELSpecLiteral* angle = c->CreateLiteral("a", tk_double, 90.0);
    EXPECT_STREQ(angle->IsA(), "Angle");
    EXPECT_EQ(angle->GetSuper(), custom);

    const int before = angle->GetUpdateStamp();
    EXPECT_EQ(angle->SetValue(VELDrxValue(45.0)), S_OK);
    EXPECT_GT(angle->GetUpdateStamp(), before);
    // An existing literal refuses an empty value, although CreateLiteral accepts one and starts at
    // 0. The refused calls leave 45.0 in place, as the read below shows.
    EXPECT_EQ(angle->SetValue(VELDrxValue()), E_INVALIDARG);
    EXPECT_EQ(angle->SetValue(VELDrxValue(static_cast<VELSpecObject*>(angle))), E_INVALIDARG);
    VELDrxValue value;
    angle->GetValue(value);
    EXPECT_DOUBLE_EQ(value.GetDouble(), 45.0);

    // Import finds the default literal types through FindStartUp and instantiates them.
    VELIContainer_var ic(c.get());
    // Nobody has defined this type in the container; the lookup provides the default literal types
    // itself.
    VELBaseUnknown* found =
        FindStartUp(VELISpecObject::ClassName(), "IntegerLiteral", "IntegerLiteral", ic);
    ASSERT_NE(found, nullptr);
    VELISpecObject_var startUp(found);
    found->Release();
    VELISpecObject_var made = VELISpecObject_var::Adopt(startUp->Instantiate("n", ic, 0));
    ASSERT_TRUE(made);
    // Instantiate returns the general feature interface, so the cast proves that a literal startup
    // makes a literal and not a plain feature.
    auto* literal = dynamic_cast<VELSpecLiteral*>(made->GetImpl(0));
    ASSERT_NE(literal, nullptr);
    EXPECT_EQ(literal->GetType(), tk_integer);
    EXPECT_EQ(literal->SetValue(VELDrxValue(12)), S_OK);
    literal->GetValue(value);
    EXPECT_EQ(value.GetInteger(), 12);
    // A literal answers the attribute interfaces like any feature.
    VELISpecAttrKey_var key = VELISpecAttrKey_var::Adopt(made->AddAttribute("n", tk_integer, 0));
    EXPECT_TRUE(key);
}

// ---------------------------------------------------------------------------------------------
// Error log

TEST(FeatureModelerErrorLog, RecordsKeepParametersInOrder) {
    // All tests of the program share one log, so it is emptied first and again at the end.
    VELErrorLog::Clear();
    logerr('E', "DRX-XML", "Invalid attribute type", 0).parm("type", "integer").end();
    {
        // The record is left without a call to end(). Its destructor adds it to the log when the
        // block closes, so a forgotten end() loses nothing.
        VELErrorRecord open = logerr('W', "T", "unfinished", 3);
        open.parm("k", VELUnicodeString("v"));
    }  // added when destroyed without end
    VELErrorRecord twice = logerr('E', "T", "twice", 0);
    // The first end() closes the record. The parameter after it is dropped and the second end()
    // adds nothing, and neither does the destructor; the log gains exactly one entry from it.
    twice.end();
    twice.parm("late", "ignored");
    twice.end();

    const std::vector<VELErrorLogRecord> records = VELErrorLog::Records();
    // One entry each from the chained call, the unfinished record and the record that was ended
    // twice, in the order in which they were added.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].severity, 'E');
    EXPECT_EQ(records[0].tag, "DRX-XML");
    EXPECT_EQ(records[0].message, "Invalid attribute type");
    ASSERT_EQ(records[0].parameters.size(), 1u);
    EXPECT_EQ(records[0].parameters[0].first, "type");
    EXPECT_EQ(records[0].parameters[0].second, "integer");
    EXPECT_EQ(records[1].number, 3);
    EXPECT_EQ(records[1].parameters[0].second, "v");
    EXPECT_TRUE(records[2].parameters.empty());
    // Null texts are accepted in all places, and the record still counts, so logging does not fail
    // on a missing text.
    logerr('E', nullptr, nullptr, 0).parm(nullptr, static_cast<const char*>(nullptr)).end();
    EXPECT_EQ(VELErrorLog::Count(), 4u);
    VELErrorLog::Clear();
    EXPECT_EQ(VELErrorLog::Count(), 0u);
}

TEST(FeatureModelerThread, TwoThreadsOnTwoContainersAndOneLog) {
    VELErrorLog::Clear();
    constexpr int kFeatures = 200;
    // Both containers use one catalog: its startup and its feature are shared read-only.
    ContainerPtr catalog = MakeCatalog("Shared.catl");
    DefinePart(*catalog);
    VELSpecObject* common = catalog->CreateFeature("Part", "common");
    // Each thread works on a container of its own and shares only the catalog and the log. The
    // feature from the catalog is stored as a value by both, so its reference count is changed
    // from two threads at once.
    auto work = [&](int* lastStamp) {
        ContainerPtr c = MakeContainer();
        c->UseCatalog(catalog.get());
        VELIContainer_var ic(c.get());
        for (int i = 0; i < kFeatures; ++i) {
            VELSpecObject* f = c->CreateFeature("Part", "f");
            f->SetAttribute("counts", i, 0);
            f->SetAttribute("label", "x");
            f->SetAttribute("owner", VELDrxValue(common));
            VELBaseUnknown* startUp = FindStartUp(VELISpecObject::ClassName(), "Part", "Part", ic);
            if (startUp) startUp->Release();
            logerr('E', "DRX-XML", "thread", i).parm("i", "x").end();
        }
        *lastStamp = c->NextStamp();
    };
    int stampA = 0;
    int stampB = 0;
    std::thread a(work, &stampA);
    std::thread b(work, &stampB);
    a.join();
    b.join();
    // Both threads did the same work, so equal numbers mean that neither drew from the other's
    // counter. With one shared counter the results would depend on the timing.
    EXPECT_EQ(stampA, stampB);  // each container counts on its own
    // 200 entries from each thread make 400; a smaller number would mean that one thread's entry
    // was lost to the other's.
    EXPECT_EQ(VELErrorLog::Count(), 2u * kFeatures);
    VELErrorLog::Clear();
}

}  // namespace

namespace {

TEST(FeatureModelerThread, CatalogDefinesStartUpsWhileUsersLookThemUp) {
    ContainerPtr catalog = MakeCatalog("Growing.catl");
    catalog->DefineStartUp("Part", {VELAttributeSpec::Single("count", tk_integer)});
    constexpr int kRounds = 2000;
    // Each thread reports here and waits for the other, so that the two loops overlap and the
    // first one does not finish before the second has started.
    std::atomic<int> ready{0};
    auto startTogether = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
    };
    std::thread definer([&] {
        startTogether();
        for (int i = 0; i < kRounds; ++i) {
            const std::string type = "Extra" + std::to_string(i);
            catalog->DefineStartUp(type.c_str(), {VELAttributeSpec::Single("n", tk_integer)});
            catalog->FindStartUpOf("IntegerLiteral");  // defines the literal type once
        }
    });
    std::thread user([&] {
        ContainerPtr c = MakeContainer();
        c->UseCatalog(catalog.get());
        startTogether();
        for (int i = 0; i < kRounds; ++i) {
            VELSpecObject* f = c->CreateFeature("Part", "p");
            // An ASSERT inside the lambda leaves only this thread's function. The join below still
            // happens, and the test is reported as failed.
            ASSERT_NE(f, nullptr);
            f->SetAttribute("count", i);
            // The other thread may or may not have defined this type yet, so the result is not
            // checked. The point is the lookup while the catalog is growing.
            c->FindStartUpOf(("Extra" + std::to_string(i)).c_str());
        }
    });
    definer.join();
    user.join();
    // The last of the 2000 names, counted from 0, must be there once the defining thread has
    // ended.
    EXPECT_NE(catalog->FindStartUpOf("Extra1999"), nullptr);
}

TEST(FeatureModelerThread, CatalogsUsingEachOtherAtOnceNeverFormACycle) {
    for (int round = 0; round < 50; ++round) {
        ContainerPtr x = MakeCatalog("X.catl");
        ContainerPtr y = MakeCatalog("Y.catl");
        // Both start as failures, so a call that did not run cannot be mistaken for a success.
        long xUsesY = E_FAIL;
        long yUsesX = E_FAIL;
        std::thread first([&] { xUsesY = x->UseCatalog(y.get()); });
        std::thread second([&] { yUsesX = y->UseCatalog(x.get()); });
        first.join();
        second.join();
        // Comparing two yes-or-no answers for being different is true only if exactly one call
        // succeeded. Two successes would be a cycle, and two failures would mean that each blocked
        // the other.
        EXPECT_NE(xUsesY == S_OK, yUsesX == S_OK) << round;  // exactly one use was made
        // A lookup of an unknown type has to visit all the catalogs in use. With a cycle among
        // them it might not come to an end.
        EXPECT_EQ(x->FindStartUpOf("Nothing"), nullptr);     // and lookups end
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Value lists: one value in place, longer lists on the heap

TEST(FeatureModelerValueList, GrowsCopiesAndMovesKeepingValuesAndStamps) {
    // Texts longer than any in-place string buffer, so that a lost or doubled copy shows.
    auto text = [](std::size_t i) { return std::string(40, static_cast<char>('a' + i % 26)); };
    // The counts cover the empty list, the single value kept in place, the first list on the heap
    // with two values, and several steps of growth beyond it.
    for (std::size_t count : {0u, 1u, 2u, 4u, 5u, 17u}) {
        SCOPED_TRACE(count);
        VELDrxValueList list;
        for (std::size_t i = 0; i < count; ++i) {
            // The stamps start at 100 and differ for each position, so a stamp that is lost or
            // moved while the list grows can be traced to its value.
            list.PushBack(VELDrxValue(text(i)), static_cast<int>(100 + i));
        }
        EXPECT_EQ(list.OnHeap(), count > 1);
        VELDrxValueList copy(list);
        VELDrxValueList assigned;
        // The target of the assignment already has content, which must be dropped and not kept in
        // front of the copied values.
        assigned.PushBack(VELDrxValue(7), 1);
        assigned = copy;
        VELDrxValueList moved(std::move(copy));
        EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
        // The original is checked too: neither copying it nor moving from its copy may have
        // changed it.
        for (const VELDrxValueList* each : {&list, &assigned, &moved}) {
            ASSERT_EQ(each->size(), count);
            EXPECT_EQ(each->empty(), count == 0);
            std::size_t i = 0;
            for (const VELDrxValue& value : *each) {
                EXPECT_EQ(value.GetString().str(), text(i)) << i;
                EXPECT_EQ(each->Stamps()[i], static_cast<int>(100 + i)) << i;
                ++i;
            }
            EXPECT_EQ(i, count);
        }
        list.Clear();
        EXPECT_TRUE(list.empty());
        // Clearing also gives up the heap storage, so the list is back to keeping one value in
        // place and can be filled again.
        EXPECT_FALSE(list.OnHeap());
        list.PushBack(VELDrxValue(3.5), 9);
        EXPECT_EQ(list[0].GetDouble(), 3.5);
        EXPECT_EQ(list.Stamps()[0], 9);
    }
}

// Appends into reserved room take it in place; past the room the list grows as before. Room
// beyond what the list's 32-bit count can reach is refused as memory running out.
TEST(FeatureModelerValueList, ReservedRoomIsFilledInPlaceAndBoundedByTheCount) {
    VELDrxValueList list;
    list.Reserve(3);
    ASSERT_TRUE(list.OnHeap());
    // The address of the reserved storage. As long as it stays the same, no value has been moved,
    // which is checked for the first three appends.
    const VELDrxValue* room = list.data();
    for (int i = 0; i < 5; ++i) {
        list.PushBack(VELDrxValue(std::string(30, static_cast<char>('a' + i))), 10 + i);
        if (i < 3) {
            EXPECT_EQ(list.data(), room) << i;
        }
    }
    ASSERT_EQ(list.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list[static_cast<std::size_t>(i)].StringRef().str(),
                  std::string(30, static_cast<char>('a' + i)));
        EXPECT_EQ(list.Stamps()[i], 10 + i);
    }
    const std::size_t beyondCount = std::size_t{1} << 32;
    // 2 to the power of 32 is one more than a 32-bit count can hold. The request must be refused
    // before the storage is touched, so the five values are still there afterwards.
    EXPECT_THROW(list.Reserve(beyondCount), std::bad_alloc);
    EXPECT_EQ(list.size(), 5u);
    EXPECT_EQ(list[4].StringRef().str(), std::string(30, 'e'));
}

TEST_F(FeatureModeler, LongListsKeepOneStampPerPositionThroughCopiesAndReplacement) {
    VELISpecAttrKey_var key = KeyOf(access, "labels");
    for (int i = 0; i < 9; ++i) {
        // The texts differ only in their last character, 0 to 8, so the value at position 9 ends
        // in 8. This shows later whether a copy kept the order.
        ASSERT_EQ(part->SetAttribute("labels", VELDrxValue(std::string(30, 'x') + char('0' + i))),
                  S_OK);
    }
    VELValRoot* root = part->FindValRoot(key, 0);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->SetValueUpdateStamp(555, 4), S_OK);
    EXPECT_EQ(root->GetValueUpdateStamp(4), 555);
    EXPECT_EQ(root->GetValueUpdateStamp(10), 0);
    EXPECT_EQ(root->SetValueUpdateStamp(1, 10), E_INVALIDARG);
    // Every stamp but the one set comes from the counter, one per change, in order.
    for (int p = 2; p <= 9; ++p) {
        // Position 4 was set to 555 by hand, and position 5 would be compared with it. All the
        // others must be one higher than their neighbour before them.
        if (p == 4 || p == 5) continue;
        EXPECT_EQ(root->GetValueUpdateStamp(p), root->GetValueUpdateStamp(p - 1) + 1) << p;
    }
    VELSpecObject* derived = container->CreateDerivedFeature(part, "derived");
    ASSERT_NE(derived, nullptr);
    VELValRoot* copied = derived->FindValRoot(key, 0);
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->Values().size(), 9u);
    for (int p = 1; p <= 9; ++p) {
        EXPECT_EQ(derived->GetAttribute("labels", p).GetString(),
                  part->GetAttribute("labels", p).GetString());
        // The copy does not take over the old stamps, not even the 555: all its values carry the
        // stamp that the new feature received when it was made.
        EXPECT_EQ(copied->GetValueUpdateStamp(p), derived->GetUpdateStamp()) << p;
    }
    ASSERT_EQ(part->SetAttributeList("labels", {VELDrxValue("one")}), S_OK);
    // The root taken before the replacement is still the right one. Replacing the list changes its
    // content and not the object, so a root that is held stays usable.
    EXPECT_EQ(root->Values().size(), 1u);
    EXPECT_EQ(root->GetValueUpdateStamp(1), part->GetUpdateStamp());
    // The derived feature has its own list and still has nine values after its super was cut down
    // to one.
    EXPECT_EQ(derived->GetAttribute("labels", 9).GetString().str(), std::string(30, 'x') + '8');
}

// ---------------------------------------------------------------------------------------------
// Value holders keep a text behind them; copies, moves and kind changes own it exactly once.

TEST(FeatureModelerValue, TextHoldersCopyMoveAndChangeKindOwningTheirText) {
    const std::string longText(64, 'q');
    // An empty, a short and a long text, so that texts that need their own memory and texts that
    // may not are both covered.
    const VELDrxValue texts[] = {VELDrxValue(""), VELDrxValue("short"), VELDrxValue(longText)};
    for (const VELDrxValue& source : texts) {
        SCOPED_TRACE(source.StringRef().str());
        const std::string text = source.StringRef().str();
        VELDrxValue copy(source);
        EXPECT_EQ(copy.GetKind(), tk_string);
        EXPECT_EQ(copy.StringRef().str(), text);
        // Compares addresses: if two holders shared one text, a change to one or its end would
        // affect the other.
        EXPECT_NE(&copy.StringRef(), &source.StringRef());  // a copy of its own

        VELDrxValue assigned(2.5);
        assigned = copy;
        EXPECT_EQ(assigned.GetKind(), tk_string);
        EXPECT_EQ(assigned.GetString().str(), text);
        // Assigning through a second name for the same holder. Code that drops the old text before
        // copying would lose it here.
        VELDrxValue& same = assigned;
        assigned = same;  // assigning a holder to itself keeps the text
        EXPECT_EQ(assigned.StringRef().str(), text);

        VELDrxValue moved(std::move(copy));
        EXPECT_EQ(moved.StringRef().str(), text);
        EXPECT_EQ(copy.GetKind(), tk_null);  // NOLINT(bugprone-use-after-move): left empty
        EXPECT_EQ(copy.StringRef().str(), "");

        // The target owns a text of its own, which must be freed exactly once when the new one
        // moves in.
        VELDrxValue target("old text that goes");
        target = std::move(moved);
        EXPECT_EQ(target.StringRef().str(), text);

        // Every other kind drops the text and reads as the empty text.
        target.SetInteger(4);
        EXPECT_EQ(target.GetInteger(), 4);
        EXPECT_EQ(target.StringRef().str(), "");
        EXPECT_EQ(target.GetString().str(), "");
        target.SetString(VELUnicodeString("again"));
        target.SetString(VELUnicodeString(longText.c_str()));
        EXPECT_EQ(target.StringRef().str(), longText);
        target = VELDrxValue(7);
        EXPECT_EQ(target.GetKind(), tk_integer);
        target = source;
        EXPECT_EQ(target.StringRef().str(), text);
        // Setting a null feature does not give a reference that is null: the holder becomes empty
        // and has the null kind.
        target.SetSpecObject(nullptr);
        EXPECT_EQ(target.GetKind(), tk_null);
    }
    // A value handed over for storing stays with the caller when it is refused.
    ContainerPtr c = MakeContainer();
    ASSERT_NE(DefinePart(*c), nullptr);
    VELSpecObject* part = c->CreateFeature("Part", "p");
    ASSERT_NE(part, nullptr);
    const int count = part->SlotOfName("count");
    const int label = part->SlotOfName("label");
    ASSERT_GE(count, 0);
    ASSERT_GE(label, 0);
    VELDrxValue refused(longText);
    // std::move only permits the callee to take the value. The kind must be checked before
    // anything is taken, so that after a refusal the text is still whole and can be stored in the
    // right slot below.
    EXPECT_EQ(part->StoreValueAt(static_cast<std::size_t>(count), std::move(refused)),
              E_INVALIDARG);
    EXPECT_EQ(refused.StringRef().str(), longText);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(part->StoreValueAt(static_cast<std::size_t>(label), std::move(refused)), S_OK);
    EXPECT_EQ(part->GetAttribute("label").GetString().str(), longText);

    VELUnicodeString taken("taken over");
    // The holder is built from a text that is given up by its owner, and must end up with the same
    // characters.
    const VELDrxValue fromTemporary(std::move(taken));
    EXPECT_EQ(fromTemporary.StringRef().str(), "taken over");
    EXPECT_EQ(VELDrxValue(3.0).StringRef().str(), "");
}

// Features share the attribute list of what they were made from until one side adds an
// attribute; the side that adds it has it alone.
TEST(FeatureModelerStartUp, AttributeListsStaySeparateWhenEitherSideAddsOne) {
    ContainerPtr c = MakeContainer();
    VELSpecObject* startUp = DefinePart(*c);
    ASSERT_NE(startUp, nullptr);
    VELSpecObject* first = c->CreateFeature("Part", "first");
    VELSpecObject* second = c->CreateFeature("Part", "second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::size_t declared = startUp->Attributes().size();
    // Compares the lists of attribute pointers: the feature uses the very attribute objects of its
    // startup, not copies with the same names.
    EXPECT_EQ(first->Attributes(), startUp->Attributes());

    VELISpecObject_var firstObject(first);
    VELISpecAttrKey_var extra =
        VELISpecAttrKey_var::Adopt(firstObject->AddAttribute("extra", tk_integer, VELQualityIn));
    ASSERT_TRUE(extra);
    // The addition must give the first feature a list of its own. Had it been written into the
    // shared one, the startup and the second feature would have grown as well.
    EXPECT_EQ(first->Attributes().size(), declared + 1);
    EXPECT_EQ(second->Attributes().size(), declared);
    EXPECT_EQ(startUp->Attributes().size(), declared);
    EXPECT_EQ(second->FindAttribute("extra"), nullptr);
    EXPECT_EQ(first->SetAttribute("extra", VELDrxValue(5)), S_OK);
    // The attributes from before the split must still work, in their old slots, next to the new
    // one.
    EXPECT_EQ(first->SetAttribute("count", VELDrxValue(6)), S_OK);
    EXPECT_EQ(first->GetAttribute("extra").GetInteger(), 5);

    // A startup that gains an attribute later gives it to later features only.
    VELISpecObject_var startUpObject(startUp);
    VELISpecAttrKey_var late =
        VELISpecAttrKey_var::Adopt(startUpObject->AddAttribute("late", tk_double, 0));
    ASSERT_TRUE(late);
    VELSpecObject* third = c->CreateFeature("Part", "third");
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third->FindAttribute("late"), nullptr);
    EXPECT_EQ(second->FindAttribute("late"), nullptr);
    EXPECT_EQ(first->FindAttribute("late"), nullptr);
    EXPECT_EQ(second->Attributes().size(), declared);
    EXPECT_EQ(third->SetAttribute("late", VELDrxValue(1.5)), S_OK);
    // The second feature was made before the startup got this attribute, so the name is unknown to
    // it. The third one, made afterwards, accepts the same value.
    EXPECT_EQ(second->SetAttribute("late", VELDrxValue(1.5)), E_INVALIDARG);

    // A derived feature shares its super's list, extra attribute included.
    VELSpecObject* derived = c->CreateDerivedFeature(first, "derived");
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(derived->Attributes(), first->Attributes());
    EXPECT_EQ(derived->GetAttribute("extra").GetInteger(), 5);
    // The attributes outlive every feature that shares them but the last.
    VELSpecAttribute* kept = derived->FindAttribute("extra");
    // A reference held by the test carries the attribute over the end of the container and of all
    // features. Its name must still be readable after the reset, and the release below gives back
    // the last reference.
    kept->AddRef();
    c.reset();
    EXPECT_EQ(kept->GetName().str(), "extra");
    kept->Release();
}

// An attribute name with a zero byte inside is found by no C text, and a name that is the part
// before the zero byte is another attribute.
TEST_F(FeatureModeler, NamesWithAZeroByteInsideAreMatchedExactly) {
    VELISpecObject_var object(part);
    // The length 5 is passed with the text so that the zero byte and the two letters behind it
    // become part of the name. Without it the attribute would be called ab.
    VELISpecAttrKey_var inner = VELISpecAttrKey_var::Adopt(
        object->AddAttribute(VELUnicodeString("ab\0cd", 5), tk_integer, VELQualityNeutral));
    ASSERT_TRUE(inner);
    const int innerSlot = static_cast<int>(part->Attributes().size()) - 1;
    EXPECT_FALSE(part->Attributes().back()->HasPlainName());
    // A comparison in the C manner stops at the zero byte and would take ab for a match. The
    // search must refuse it from every first slot, including the one that points straight at this
    // attribute.
    for (std::size_t first = 0; first <= part->Attributes().size(); ++first) {
        EXPECT_EQ(part->SlotOfName("ab", first), -1) << first;
    }
    // The shorter name does not count as taken, so it can be added to the same feature. From now
    // on ab has to lead to this slot, whichever slot is tried first.
    VELISpecAttrKey_var plain =
        VELISpecAttrKey_var::Adopt(object->AddAttribute("ab", tk_integer, VELQualityNeutral));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(part->Attributes().back()->HasPlainName());
    const int plainSlot = static_cast<int>(part->Attributes().size()) - 1;
    for (std::size_t first = 0; first <= part->Attributes().size(); ++first) {
        EXPECT_EQ(part->SlotOfName("ab", first), plainSlot) << first;
    }
    EXPECT_NE(innerSlot, plainSlot);
}

// Foundation layer: reference counting, handles and holders, the class tests, the 1-based lists
// and 0-based sequences, environment, paths and files, the fatal error and the assertion.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ScratchFiles.h"
#include "VELBaseUnknown.h"
#include "VELLists.h"
#include "VELSystem.h"
#include "VELUnicodeString.h"

namespace {

// A component with one interface beyond the base, which counts its destructions.
class VELITestShape : public VELBaseUnknown {
public:
    static const char* ClassName() { return "VELITestShape"; }
    virtual int Corners() const = 0;
};

// An interface that no test component implements.
class VELITestMissing : public VELBaseUnknown {
public:
    static const char* ClassName() { return "VELITestMissing"; }
};

// Shared by the tests as one plain int. TestSquare's destructor raises it for a TestCube too, and
// the stack objects of the cast tests raise it as well, so a test that reads it must start from
// the reset in Component. It is not atomic: a test with threads may read it only after joining
// them.
int destroyed = 0;

// A new TestSquare starts with a count of one, which belongs to whoever created it. The tests end
// that ownership with Release, or hand it to a holder; they never use delete.
class TestSquare : public VELITestShape {
public:
    ~TestSquare() override { ++destroyed; }
    int Corners() const override { return 4; }
    // Answers the one id this class adds and leaves the rest to the base: the base id, unknown or
    // null ids, and a null out pointer. On success the caller owns one more reference and has to
    // release it.
    long QueryInterface(VELIID iid, void** out) override {
        if (out && VELSameIID(iid, VELITestShape::ClassName())) {
            AddRef();
            *out = static_cast<VELITestShape*>(this);
            return S_OK;
        }
        return VELBaseUnknown::QueryInterface(iid, out);
    }
    // TestCube does not override this, so a cube answers "TestSquare" too. The text alone cannot
    // tell the two classes apart.
    const char* IsA() const override { return "TestSquare"; }
};

class Component : public ::testing::Test {
protected:
    // Tests of one run share the process, so without this reset the count left by an earlier test
    // would spoil the checks on destroyed.
    void SetUp() override { destroyed = 0; }
};

TEST_F(Component, ReleaseOfTheLastReferenceDestroys) {
    auto* square = new TestSquare;
    EXPECT_EQ(square->RefCount(), 1);
    EXPECT_EQ(square->AddRef(), 2u);
    EXPECT_EQ(square->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    // The pointer dangles after this call; only the global counter may still be read.
    EXPECT_EQ(square->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(Component, QueryInterfaceAnswersKnownIdsByTextAndRefusesOthers) {
    auto* square = new TestSquare;
    // Ids compare by text, not by pointer.
    const std::string id = "VELITestShape";
    // The pointer comes back as void*, so it has to be cast to the very interface that was asked
    // for, and to no other class, before it is used.
    void* out = nullptr;
    ASSERT_EQ(square->QueryInterface(id.c_str(), &out), S_OK);
    EXPECT_EQ(out, static_cast<VELITestShape*>(square));
    EXPECT_EQ(square->RefCount(), 2);
    static_cast<VELITestShape*>(out)->Release();

    ASSERT_EQ(square->QueryInterface("VELBaseUnknown", &out), S_OK);
    static_cast<VELBaseUnknown*>(out)->Release();

    // Filled with a non-null value first, so that the null check below proves that a refusal
    // clears the out pointer.
    out = square;
    EXPECT_EQ(square->QueryInterface("VELITestMissing", &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(square->QueryInterface(nullptr, &out), E_NOINTERFACE);
    EXPECT_EQ(square->QueryInterface("VELBaseUnknown", nullptr), E_INVALIDARG);
    // Two queries succeeded and both were released; the refused ones must have added nothing, so
    // the count is back at one.
    EXPECT_EQ(square->RefCount(), 1);

    EXPECT_EQ(square->GetImpl(0), square);
    EXPECT_STREQ(square->IsA(), "TestSquare");
    EXPECT_STREQ(VELBaseUnknown::ClassName(), "VELBaseUnknown");
    square->Release();
}

TEST(ComponentId, SameIIDIsNullSafe) {
    EXPECT_TRUE(VELSameIID("VELISpecObject", std::string("VELISpecObject").c_str()));
    EXPECT_FALSE(VELSameIID("VELISpecObject", "VELISpecAttrKey"));
    EXPECT_FALSE(VELSameIID(nullptr, "VELISpecObject"));
    EXPECT_FALSE(VELSameIID("VELISpecObject", nullptr));
    EXPECT_TRUE(VELSameIID(nullptr, nullptr));
}

// The count belongs to the object and not to its value. The original stands at 2 before it is
// copied, so a copy or an assignment that carried the count along would show 2 instead of 1.
TEST_F(Component, CopiedComponentStartsWithItsOwnReference) {
    TestSquare original;
    original.AddRef();
    TestSquare copy(original);
    EXPECT_EQ(copy.RefCount(), 1);
    copy = original;
    EXPECT_EQ(copy.RefCount(), 1);
    // Takes the original from 2 back to 1. It must not reach zero, because the object lives on the
    // stack and the scope destroys it.
    original.Release();
}

TEST_F(Component, HandleCastIsNullWhenTheInterfaceIsMissing) {
    auto* square = new TestSquare;
    {
        VELVar<VELITestShape> shape(square);
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->Corners(), 4);
        EXPECT_EQ(square->RefCount(), 2);

        // A failed cast leaves an empty handle and takes no reference: the count stays at 2 here,
        // one for the creator and one for shape.
        VELVar<VELITestMissing> missing(square);
        EXPECT_FALSE(missing);
        EXPECT_TRUE(!missing);
        EXPECT_EQ(missing.get(), nullptr);

        VELVar<VELITestShape> none(static_cast<VELBaseUnknown*>(nullptr));
        EXPECT_FALSE(none);
        EXPECT_EQ(square->RefCount(), 2);
    }
    EXPECT_EQ(square->RefCount(), 1);  // the handle released its reference
    square->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(Component, HandleCopyMoveAdoptAndDetachKeepTheCountExact) {
    auto* square = new TestSquare;
    VELVar<VELITestShape> first(square);
    // Gives up the creator's reference. From here on square is only an observer, valid as long as
    // some handle holds the object.
    square->Release();  // the handle holds the only reference now
    EXPECT_EQ(square->RefCount(), 1);
    {
        VELVar<VELITestShape> copy(first);
        EXPECT_EQ(square->RefCount(), 2);
        VELVar<VELITestShape> assigned;
        assigned = copy;
        EXPECT_EQ(square->RefCount(), 3);
        // The alias makes both sides of the next assignment the same handle.
        const auto& same = assigned;
        assigned = same;  // self-assignment changes nothing
        EXPECT_EQ(square->RefCount(), 3);
        // The move hands the reference over: copy becomes empty and moved holds it, so the count
        // stays at 3 for first, assigned and moved.
        VELVar<VELITestShape> moved(std::move(copy));
        EXPECT_FALSE(copy);
        EXPECT_EQ(square->RefCount(), 3);
        assigned = nullptr;
        EXPECT_EQ(square->RefCount(), 2);
    }
    EXPECT_EQ(square->RefCount(), 1);

    // Detach empties the handle without releasing. The reference now belongs to raw and has to be
    // adopted or released by hand.
    VELITestShape* raw = first.Detach();
    EXPECT_FALSE(first);
    EXPECT_EQ(square->RefCount(), 1);
    {
        // Adopt takes over the reference that raw carries. Building the handle from the pointer
        // would add one instead, giving 2, and the object would outlive the block.
        auto adopted = VELVar<VELITestShape>::Adopt(raw);
        EXPECT_EQ(square->RefCount(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);  // the adopted reference was the last one
}

TEST_F(Component, RefHolderReleasesTheReferenceItTookOverOnce) {
    auto* square = new TestSquare;
    square->AddRef();  // the test's own, so that the counts stay observable
    {
        // Unlike VELVar, which adds a reference when built from a pointer, VELRef takes over one
        // that the caller already owns. Of the two references here, one passes to the holder and
        // one stays with the test.
        VELRef<TestSquare> held(square);
        EXPECT_EQ(square->RefCount(), 2);  // taken over, none added
        VELRef<TestSquare> moved(std::move(held));
        EXPECT_FALSE(held);
        EXPECT_EQ(moved.get(), square);
        VELRef<TestSquare> assigned;
        assigned = std::move(moved);
        EXPECT_EQ(square->RefCount(), 2);
    }
    EXPECT_EQ(square->RefCount(), 1);

    // The test's own and only reference goes into the holder and comes back through Detach, so the
    // count is 1 before and after, and the test owns it again.
    VELRef<TestSquare> detached(square);
    EXPECT_EQ(detached.Detach(), square);
    EXPECT_FALSE(detached);
    EXPECT_EQ(square->RefCount(), 1);

    // This time the reference is handed over for good, which is why no Release of square follows.
    VELRef<TestSquare> reset(square);
    reset.Reset();  // the last reference
    EXPECT_FALSE(reset);
    EXPECT_EQ(destroyed, 1);
}

// A class derived from the test component, for the class tests.
class TestCube : public TestSquare {
public:
    int Corners() const override { return 8; }
};

TEST(FastCast, FastCastAnswersAsDynamicCastAndExactCastTakesTheExactClassOnly) {
    TestSquare square;
    TestCube cube;
    VELBaseUnknown plain;
    VELBaseUnknown* squareBase = &square;
    VELBaseUnknown* cubeBase = &cube;
    VELBaseUnknown* plainBase = &plain;
    VELBaseUnknown* none = nullptr;
    // A const pointer goes in and a const pointer must come out.
    const VELBaseUnknown* constCube = &cube;

    EXPECT_EQ(VELFastCast<TestSquare>(squareBase), &square);
    EXPECT_EQ(VELFastCast<TestSquare>(cubeBase), &cube);  // derived: through dynamic_cast
    EXPECT_EQ(VELFastCast<TestSquare>(plainBase), nullptr);
    EXPECT_EQ(VELFastCast<TestSquare>(none), nullptr);
    EXPECT_EQ(VELFastCast<TestSquare>(constCube), static_cast<const TestSquare*>(&cube));
    // With the usual class named: an object of it is answered without a search either way.
    EXPECT_EQ((VELFastCast<VELITestShape, TestSquare>(squareBase)), &square);
    // The target comes first and the usual class second. The object is exactly the usual class,
    // TestSquare, but that is no TestCube, so the quick answer must be null and not the object.
    EXPECT_EQ((VELFastCast<TestCube, TestSquare>(squareBase)), nullptr);
    // Here the object is not of the usual class, and the cast must still find it.
    EXPECT_EQ((VELFastCast<TestCube, TestSquare>(cubeBase)), &cube);

    EXPECT_EQ(VELExactCast<TestSquare>(squareBase), &square);
    // IsA gives "TestSquare" for a cube as well, so an exact cast that compared those texts would
    // wrongly accept it.
    EXPECT_EQ(VELExactCast<TestSquare>(cubeBase), nullptr);
    EXPECT_EQ(VELExactCast<TestSquare>(plainBase), nullptr);
    EXPECT_EQ(VELExactCast<TestSquare>(none), nullptr);
}

TEST_F(Component, HandleAssignedFromAComponentCastsAgain) {
    auto* square = new TestSquare;
    VELVar<VELITestShape> shape;
    shape = static_cast<VELBaseUnknown*>(square);
    EXPECT_EQ(square->RefCount(), 2);
    VELVar<VELITestMissing> missing;
    // No interface is found, so the handle stays empty and the count stays at 2, as the check
    // after the next assignment shows.
    missing = static_cast<VELBaseUnknown*>(square);
    EXPECT_FALSE(missing);
    shape = static_cast<VELBaseUnknown*>(square);  // reassigning the same object keeps it alive
    EXPECT_EQ(square->RefCount(), 2);
    shape = nullptr;
    square->Release();
    EXPECT_EQ(destroyed, 1);
}

using ComponentThread = Component;

TEST_F(ComponentThread, HandlesSharedAcrossThreadsDestroyOnce) {
    auto* square = new TestSquare;
    VELVar<VELITestShape> shared(square);
    square->Release();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The capture copies the handle in the main thread, before shared is cleared below, so
        // each thread owns a reference from its start. Capturing by reference would race with that
        // clearing.
        threads.emplace_back([copy = shared] {
            for (int i = 0; i < 10000; ++i) {
                VELVar<VELITestShape> local(copy);
                // Copying and casting add and drop references in all four threads at once, 10000
                // rounds each. One lost update would destroy the object early, twice or not at
                // all.
                VELVar<VELITestShape> cast(static_cast<VELBaseUnknown*>(local.get()));
                EXPECT_EQ(cast->Corners(), 4);
            }
        });
    }
    shared = nullptr;  // the threads now hold the last references
    // A thread drops its captured handle before it ends, so after the joins the object must be
    // gone and destroyed can be read without a race.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(destroyed, 1);
}

TEST(List, IsOneBasedAndLocateGivesTheFirstIndexOrZero) {
    VELListValVELUnicodeString names;
    EXPECT_EQ(names.Size(), 0);
    EXPECT_EQ(names.Locate(VELUnicodeString("a")), 0);
    // Gives a=1, b=2, a=3, c=4. Since counting starts at 1, Locate can use 0 for "not found".
    for (const char* name : {"a", "b", "a", "c"}) names.Append(VELUnicodeString(name));
    ASSERT_EQ(names.Size(), 4);
    EXPECT_EQ(names[1], "a");
    EXPECT_EQ(names[4], "c");
    // Texts are found by their bytes, not by the object appended.
    EXPECT_EQ(names.Locate(VELUnicodeString(std::string("a"))), 1);
    EXPECT_EQ(names.Locate(VELUnicodeString("a"), 1), 1);
    // The second argument is the index where the search starts, itself included: from 1 the first
    // "a" is found at 1, from 2 the next at 3, and from 4 there is none left.
    EXPECT_EQ(names.Locate(VELUnicodeString("a"), 2), 3);
    EXPECT_EQ(names.Locate(VELUnicodeString("a"), 4), 0);
    EXPECT_EQ(names.Locate(VELUnicodeString("c")), 4);
    EXPECT_EQ(names.Locate(VELUnicodeString("A")), 0);
    EXPECT_EQ(names.Locate(VELUnicodeString("")), 0);

    VELListValVELUnicodeString copy(names);
    // Clearing must empty the lookup index along with the entries; otherwise "a" would still be
    // found at 1. The "z" appended later starts again at 1.
    names.RemoveAll();
    EXPECT_EQ(names.Size(), 0);
    EXPECT_EQ(names.Locate(VELUnicodeString("a")), 0);
    EXPECT_EQ(copy.Size(), 4);
    EXPECT_EQ(copy.Locate(VELUnicodeString("c")), 4);  // the copy has an index of its own
    names.Append(VELUnicodeString("z"));
    EXPECT_EQ(names.Locate(VELUnicodeString("z")), 1);

    VELListValVELUnicodeString moved(std::move(copy));
    EXPECT_EQ(moved.Locate(VELUnicodeString("b")), 2);
    // A list that was moved from can be assigned to again, and its lookup must work afterwards.
    copy = moved;
    EXPECT_EQ(copy.Locate(VELUnicodeString("b")), 2);
}

TEST(List, PointerListsLocateByIdentity) {
    VELBaseUnknown first;
    VELBaseUnknown second;
    VELListPtrVELBaseUnknown list;
    list.Append(&first);
    list.Append(&first);  // appended twice: Locate still gives the first index
    list.Append(&second);
    EXPECT_EQ(list.Locate(&first, 1), 1);
    EXPECT_EQ(list.Locate(&second, 1), 3);
    EXPECT_EQ(list.Locate(nullptr, 1), 0);
    EXPECT_EQ(list[3], &second);
}

TEST_F(Component, HandleListsHoldAReferencePerEntry) {
    auto* square = new TestSquare;
    {
        VELList<VELVar<VELITestShape>> list;
        list.Append(VELVar<VELITestShape>(square));
        list.Append(VELVar<VELITestShape>(square));
        // One reference for the creator and one for each of the two entries; the temporary handles
        // passed to Append are already gone.
        EXPECT_EQ(square->RefCount(), 3);
        EXPECT_EQ(list.Locate(VELVar<VELITestShape>(square)), 1);
        EXPECT_EQ(list.Locate(VELVar<VELITestShape>()), 0);
        list.RemoveAll();
        EXPECT_EQ(square->RefCount(), 1);
        // Filled again so that the list's destructor, and not only RemoveAll, has an entry to
        // release.
        list.Append(VELVar<VELITestShape>(square));
    }
    EXPECT_EQ(square->RefCount(), 1);
    square->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(List, LocateStaysFastOnALargeList) {
    // A quadratic Locate would take minutes here; with the index it is a blink.
    constexpr int kCount = 200000;
    std::vector<VELBaseUnknown> components(kCount);
    VELListPtrVELBaseUnknown list;
    for (auto& c : components) {
        // Each search misses and is followed by an Append, so the index has to be kept up step by
        // step. Plain scans would need about 20 billion comparisons: 0 + 1 + ... + 199999.
        if (list.Locate(&c, 1) == 0) list.Append(&c);
    }
    ASSERT_EQ(list.Size(), kCount);
    for (int i = 0; i < kCount; i += 997) EXPECT_EQ(list.Locate(&components[i], 1), i + 1);
}

TEST(ListDeathTest, IndexOutOfRangeIsAFatalError) {
    VELListValVELUnicodeString list;
    list.Append(VELUnicodeString("a"));
    // With one entry only index 1 is valid, so 0 and 2 test both edges. A death test runs its
    // statement in a child process, which leaves the list here usable for the next check.
    EXPECT_DEATH((void)list[0], "AssertionFailed:index");
    EXPECT_DEATH((void)list[2], "AssertionFailed:index");
    _SEQUENCE_octet octets;
    // Sequences count from 0, but an empty one has no valid index at all.
    EXPECT_DEATH((void)octets[0], "AssertionFailed:index");
    _SEQUENCE_VELBaseUnknown_ptr members;
    EXPECT_DEATH((void)members[0], "AssertionFailed:index");
}

TEST(Sequence, LentBufferIsNotFreedAndCopiesOwnTheirBytes) {
    unsigned char lent[4] = {1, 2, 3, 4};
    {
        // The arguments are maximum, length, buffer and release.
        _SEQUENCE_octet view(4, 4, lent);  // release false: the sequence must not free it
        ASSERT_EQ(view.length(), 4u);
        EXPECT_EQ(view[0], 1);
        EXPECT_EQ(view.get_buffer(), lent);
        _SEQUENCE_octet copy(view);
        EXPECT_NE(copy.get_buffer(), lent);
        copy[0] = 9;
        EXPECT_EQ(lent[0], 1);
        view.length(2);  // shrinking keeps the lent buffer
        EXPECT_EQ(view.get_buffer(), lent);
        view.length(6);  // growing copies into an owned buffer, new octets are zero
        EXPECT_NE(view.get_buffer(), lent);
        ASSERT_EQ(view.length(), 6u);
        EXPECT_EQ(view[1], 2);
        // lent[2] holds 3, but shrinking to 2 dropped that octet, so growing again must give zero
        // and not the old value.
        EXPECT_EQ(view[2], 0);
        EXPECT_EQ(view[5], 0);
    }
    // Read after the view is gone: neither growing it nor destroying it touched the lent array.
    EXPECT_EQ(lent[3], 4);

    // With release true the sequence takes ownership of the array, so the array has to come from
    // new[].
    _SEQUENCE_octet owned(3, 3, new unsigned char[3]{7, 8, 9}, true);
    _SEQUENCE_octet moved(std::move(owned));
    EXPECT_EQ(owned.length(), 0u);
    EXPECT_EQ(moved[2], 9);
    moved = _SEQUENCE_octet(2, 5, lent);  // a length beyond the maximum is cut to it
    EXPECT_EQ(moved.length(), 2u);
    // Without a buffer there is nothing to read, so the length is 0 whatever was asked for.
    EXPECT_EQ(_SEQUENCE_octet(8, 8, nullptr).length(), 0u);
}

TEST_F(Component, MemberSequenceReleasesOnlyWhenAsked) {
    auto* square = new TestSquare;
    _SEQUENCE_VELBaseUnknown_ptr members;
    // This reference is meant for the sequence. Append adds none itself, which is why the count is
    // 2 and not 3 below.
    square->AddRef();
    members.Append(square);
    // Null members are allowed and counted in the length; ReleaseAll has to pass over them.
    members.Append(nullptr);
    ASSERT_EQ(members.length(), 2u);
    EXPECT_EQ(members[0], square);
    EXPECT_EQ(square->RefCount(), 2);
    members.ReleaseAll();
    EXPECT_EQ(members.length(), 0u);
    EXPECT_EQ(square->RefCount(), 1);
    square->Release();
}

TEST(System, GetEnvGivesTheTextOrNull) {
    ASSERT_EQ(::setenv("VELXML_TEST_VARIABLE", "some value", 1), 0);
    EXPECT_STREQ(VELGetEnv("VELXML_TEST_VARIABLE"), "some value");
    ::unsetenv("VELXML_TEST_VARIABLE");
    EXPECT_EQ(VELGetEnv("VELXML_TEST_VARIABLE"), nullptr);
    EXPECT_EQ(VELGetEnv(nullptr), nullptr);
    EXPECT_EQ(VELGetEnv(""), nullptr);
}

TEST(System, MakePathJoinsWithExactlyOneSlash) {
    // The rows cover a slash on neither side, on either one and on both. A root folder must not
    // give "//a", and an empty folder adds no slash, since that would turn a relative name into an
    // absolute path.
    struct {
        const char* folder;
        const char* file;
        const char* expected;
    } const cases[] = {
        {"/tmp/dump", "SAVE1.xml", "/tmp/dump/SAVE1.xml"},
        {"/tmp/dump/", "SAVE1.xml", "/tmp/dump/SAVE1.xml"},
        {"/tmp/dump/", "/SAVE1.xml", "/tmp/dump/SAVE1.xml"},
        {"/tmp/dump", "/SAVE1.xml", "/tmp/dump/SAVE1.xml"},
        {"/", "a", "/a"},
        {"", "SAVE1.xml", "SAVE1.xml"},
    };
    for (const auto& c : cases) {
        VELUnicodeString folder(c.folder);
        // The folder is both input and result, so each row needs a fresh one.
        EXPECT_EQ(VELMakePath(folder, VELUnicodeString(c.file)), S_OK) << c.folder;
        EXPECT_EQ(folder.str(), c.expected) << c.folder << " + " << c.file;
    }
    VELUnicodeString folder("/tmp");
    EXPECT_EQ(VELMakePath(folder, VELUnicodeString("")), E_INVALIDARG);
    // A refused call leaves the folder as it was.
    EXPECT_EQ(folder, "/tmp");
}

TEST(System, FileAccessTellsWhetherAPathExists) {
    const std::string dir = velxml_test::ScratchDir();
    const std::string file = dir + "/present.xml";
    velxml_test::WriteFile(file, "");

    EXPECT_EQ(VELFileAccess(file.c_str(), 0), 0);
    EXPECT_EQ(VELFileAccess(dir.c_str(), 0), 0);
    EXPECT_EQ(VELFileAccess(file.c_str(), 4), 0);
    EXPECT_LT(VELFileAccess((dir + "/absent.xml").c_str(), 0), 0);
    EXPECT_LT(VELFileAccess(nullptr, 0), 0);
    EXPECT_LT(VELFileAccess(file.c_str(), 1), 0);  // not a supported mode
    // Removing the file cleans up and also lets the same path be asked again with the opposite
    // answer.
    std::remove(file.c_str());
    EXPECT_LT(VELFileAccess(file.c_str(), 0), 0);
}

TEST(FatalErrorDeathTest, ReportsMessageUnitAndLineThenAborts) {
    EXPECT_DEATH(
        VELFatalError("AssertionFailed:node", nullptr, nullptr, nullptr, "VELSpecXMLNode", 123),
        "AssertionFailed:node.*VELSpecXMLNode.*123");
    // Null message and unit must be accepted; a general text then stands in for the message.
    EXPECT_DEATH(VELFatalError(nullptr, nullptr, nullptr, nullptr, nullptr, 0), "Fatal error");
}

// Joins the three values with bars so that one comparison checks them all. Message and unit must
// not be null here, as they are put into a std::string.
struct FatalErrorSeen : std::runtime_error {
    FatalErrorSeen(const char* message, const char* unit, int line)
        : std::runtime_error(std::string(message) + "|" + unit + "|" + std::to_string(line)) {}
};

// The exception leaves through VELFatalError, so nothing on that way may be noexcept.
void ThrowingHandler(const char* message, const char* unit, int line) {
    throw FatalErrorSeen(message, unit, line);
}

void ReturningHandler(const char*, const char*, int) {}

TEST(FatalError, InstalledHandlerMayThrowInsteadOfAborting) {
    // The setter returns the handler it replaces. Null here means that none was installed, which
    // holds only if the tests before this one in the same process put it back.
    EXPECT_EQ(VELSetFatalErrorHandler(&ThrowingHandler), nullptr);
    try {
        VELFatalError("AssertionFailed:base64encoded", nullptr, nullptr, nullptr, "VELXMLServices",
                      42);
        ADD_FAILURE() << "VELFatalError returned";
    } catch (const FatalErrorSeen& e) {
        EXPECT_STREQ(e.what(), "AssertionFailed:base64encoded|VELXMLServices|42");
    }
    EXPECT_EQ(VELSetFatalErrorHandler(nullptr), &ThrowingHandler);
}

TEST(FatalError, AssertionGivesItsTextUnitAndLineOnlyWhenTheConditionFails) {
    VELSetFatalErrorHandler(&ThrowingHandler);
    int checked = 0;
    // The counter shows the evaluation: a macro that used its condition twice would leave checked
    // at 2.
    VEL_ASSERT(++checked == 1, "VELTest", "never");  // the condition is evaluated once
    EXPECT_EQ(checked, 1);
    // The assertion has to stay exactly two lines below this one; a line added or removed in
    // between makes the expected number wrong.
    const int line = __LINE__ + 2;
    try {
        VEL_ASSERT(checked == 2, "VELTest", "checked == 2");
        ADD_FAILURE() << "the assertion passed";
    } catch (const FatalErrorSeen& e) {
        EXPECT_EQ(std::string(e.what()),
                  "AssertionFailed:checked == 2|VELTest|" + std::to_string(line));
    }
    // The handler is shared by the whole process, so it is removed here before other tests run.
    VELSetFatalErrorHandler(nullptr);
}

// ReturningHandler prints nothing, so the text matched here must come from VELFatalError itself.
// The handler is installed only in the child process of the death test and needs no reset.
TEST(FatalErrorDeathTest, HandlerThatReturnsStillEndsTheProcess) {
    EXPECT_DEATH(
        {
            VELSetFatalErrorHandler(&ReturningHandler);
            VELFatalError("AssertionFailed:x", nullptr, nullptr, nullptr, "VELXMLStream", 7);
        },
        "AssertionFailed:x.*VELXMLStream.*7");
}

}  // namespace

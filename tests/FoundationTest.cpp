// Foundation layer: reference counting and handles, the 1-based lists and 0-based sequences,
// environment, paths and files, and the fatal error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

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

int destroyed = 0;

class TestSquare : public VELITestShape {
public:
    ~TestSquare() override { ++destroyed; }
    int Corners() const override { return 4; }
    long QueryInterface(VELIID iid, void** out) override {
        if (out && VELSameIID(iid, VELITestShape::ClassName())) {
            AddRef();
            *out = static_cast<VELITestShape*>(this);
            return S_OK;
        }
        return VELBaseUnknown::QueryInterface(iid, out);
    }
    const char* IsA() const override { return "TestSquare"; }
};

class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override { destroyed = 0; }
};

TEST_F(ComponentTest, ReleaseOfTheLastReferenceDestroys) {
    auto* square = new TestSquare;
    EXPECT_EQ(square->RefCount(), 1);
    EXPECT_EQ(square->AddRef(), 2u);
    EXPECT_EQ(square->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(square->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ComponentTest, QueryInterfaceAnswersKnownIdsByTextAndRefusesOthers) {
    auto* square = new TestSquare;
    // Ids compare by text, not by pointer.
    const std::string id = "VELITestShape";
    void* out = nullptr;
    ASSERT_EQ(square->QueryInterface(id.c_str(), &out), S_OK);
    EXPECT_EQ(out, static_cast<VELITestShape*>(square));
    EXPECT_EQ(square->RefCount(), 2);
    static_cast<VELITestShape*>(out)->Release();

    ASSERT_EQ(square->QueryInterface("VELBaseUnknown", &out), S_OK);
    static_cast<VELBaseUnknown*>(out)->Release();

    out = square;
    EXPECT_EQ(square->QueryInterface("VELITestMissing", &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(square->QueryInterface(nullptr, &out), E_NOINTERFACE);
    EXPECT_EQ(square->QueryInterface("VELBaseUnknown", nullptr), E_INVALIDARG);
    EXPECT_EQ(square->RefCount(), 1);

    EXPECT_EQ(square->GetImpl(0), square);
    EXPECT_STREQ(square->IsA(), "TestSquare");
    EXPECT_STREQ(VELBaseUnknown::ClassName(), "VELBaseUnknown");
    square->Release();
}

TEST(ComponentIdTest, SameIIDIsNullSafe) {
    EXPECT_TRUE(VELSameIID("VELISpecObject", std::string("VELISpecObject").c_str()));
    EXPECT_FALSE(VELSameIID("VELISpecObject", "VELISpecAttrKey"));
    EXPECT_FALSE(VELSameIID(nullptr, "VELISpecObject"));
    EXPECT_FALSE(VELSameIID("VELISpecObject", nullptr));
    EXPECT_TRUE(VELSameIID(nullptr, nullptr));
}

TEST_F(ComponentTest, CopiedComponentStartsWithItsOwnReference) {
    TestSquare original;
    original.AddRef();
    TestSquare copy(original);
    EXPECT_EQ(copy.RefCount(), 1);
    copy = original;
    EXPECT_EQ(copy.RefCount(), 1);
    original.Release();
}

TEST_F(ComponentTest, HandleCastIsNullWhenTheInterfaceIsMissing) {
    auto* square = new TestSquare;
    {
        VELVar<VELITestShape> shape(square);
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->Corners(), 4);
        EXPECT_EQ(square->RefCount(), 2);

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

TEST_F(ComponentTest, HandleCopyMoveAdoptAndDetachKeepTheCountExact) {
    auto* square = new TestSquare;
    VELVar<VELITestShape> first(square);
    square->Release();  // the handle holds the only reference now
    EXPECT_EQ(square->RefCount(), 1);
    {
        VELVar<VELITestShape> copy(first);
        EXPECT_EQ(square->RefCount(), 2);
        VELVar<VELITestShape> assigned;
        assigned = copy;
        EXPECT_EQ(square->RefCount(), 3);
        const auto& same = assigned;
        assigned = same;  // self-assignment changes nothing
        EXPECT_EQ(square->RefCount(), 3);
        VELVar<VELITestShape> moved(std::move(copy));
        EXPECT_FALSE(copy);
        EXPECT_EQ(square->RefCount(), 3);
        assigned = nullptr;
        EXPECT_EQ(square->RefCount(), 2);
    }
    EXPECT_EQ(square->RefCount(), 1);

    VELITestShape* raw = first.Detach();
    EXPECT_FALSE(first);
    EXPECT_EQ(square->RefCount(), 1);
    {
        auto adopted = VELVar<VELITestShape>::Adopt(raw);
        EXPECT_EQ(square->RefCount(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);  // the adopted reference was the last one
}

TEST_F(ComponentTest, HandleAssignedFromAComponentCastsAgain) {
    auto* square = new TestSquare;
    VELVar<VELITestShape> shape;
    shape = static_cast<VELBaseUnknown*>(square);
    EXPECT_EQ(square->RefCount(), 2);
    VELVar<VELITestMissing> missing;
    missing = static_cast<VELBaseUnknown*>(square);
    EXPECT_FALSE(missing);
    shape = static_cast<VELBaseUnknown*>(square);  // reassigning the same object keeps it alive
    EXPECT_EQ(square->RefCount(), 2);
    shape = nullptr;
    square->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(SystemTest, GetEnvGivesTheTextOrNull) {
    ASSERT_EQ(::setenv("VELXML_TEST_VARIABLE", "some value", 1), 0);
    EXPECT_STREQ(VELGetEnv("VELXML_TEST_VARIABLE"), "some value");
    ::unsetenv("VELXML_TEST_VARIABLE");
    EXPECT_EQ(VELGetEnv("VELXML_TEST_VARIABLE"), nullptr);
    EXPECT_EQ(VELGetEnv(nullptr), nullptr);
    EXPECT_EQ(VELGetEnv(""), nullptr);
}

TEST(SystemTest, MakePathJoinsWithExactlyOneSlash) {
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
        EXPECT_EQ(VELMakePath(folder, VELUnicodeString(c.file)), S_OK) << c.folder;
        EXPECT_EQ(folder.str(), c.expected) << c.folder << " + " << c.file;
    }
    VELUnicodeString folder("/tmp");
    EXPECT_EQ(VELMakePath(folder, VELUnicodeString("")), E_INVALIDARG);
    EXPECT_EQ(folder, "/tmp");
}

TEST(SystemTest, FileAccessTellsWhetherAPathExists) {
    const std::string dir = std::string(VELXML_TEST_BINARY_DIR) + "/FoundationTestFiles";
    ::mkdir(dir.c_str(), 0755);
    const std::string file = dir + "/present.xml";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    EXPECT_EQ(VELFileAccess(file.c_str(), 0), 0);
    EXPECT_EQ(VELFileAccess(dir.c_str(), 0), 0);
    EXPECT_EQ(VELFileAccess(file.c_str(), 4), 0);
    EXPECT_LT(VELFileAccess((dir + "/absent.xml").c_str(), 0), 0);
    EXPECT_LT(VELFileAccess(nullptr, 0), 0);
    EXPECT_LT(VELFileAccess(file.c_str(), 1), 0);  // not a supported mode
    std::remove(file.c_str());
    EXPECT_LT(VELFileAccess(file.c_str(), 0), 0);
}

TEST(FatalErrorDeathTest, ReportsMessageUnitAndLineThenAborts) {
    EXPECT_DEATH(VELFatalError("AssertionFailed:node", nullptr, nullptr, nullptr,
                               "VELSpecXMLNode", 123),
                 "AssertionFailed:node.*VELSpecXMLNode.*123");
    EXPECT_DEATH(VELFatalError(nullptr, nullptr, nullptr, nullptr, nullptr, 0), "Fatal error");
}

struct FatalErrorSeen : std::runtime_error {
    FatalErrorSeen(const char* message, const char* unit, int line)
        : std::runtime_error(std::string(message) + "|" + unit + "|" + std::to_string(line)) {}
};

void ThrowingHandler(const char* message, const char* unit, int line) {
    throw FatalErrorSeen(message, unit, line);
}

void ReturningHandler(const char*, const char*, int) {}

TEST(FatalErrorTest, InstalledHandlerMayThrowInsteadOfAborting) {
    EXPECT_EQ(VELSetFatalErrorHandler(&ThrowingHandler), nullptr);
    try {
        VELFatalError("AssertionFailed:base64encoded", nullptr, nullptr, nullptr,
                      "VELXMLServices", 42);
        ADD_FAILURE() << "VELFatalError returned";
    } catch (const FatalErrorSeen& e) {
        EXPECT_STREQ(e.what(), "AssertionFailed:base64encoded|VELXMLServices|42");
    }
    EXPECT_EQ(VELSetFatalErrorHandler(nullptr), &ThrowingHandler);
}

TEST(FatalErrorDeathTest, HandlerThatReturnsStillEndsTheProcess) {
    EXPECT_DEATH(
        {
            VELSetFatalErrorHandler(&ReturningHandler);
            VELFatalError("AssertionFailed:x", nullptr, nullptr, nullptr, "VELXMLStream", 7);
        },
        "AssertionFailed:x.*VELXMLStream.*7");
}

}  // namespace

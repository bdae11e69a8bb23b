// The diagnostic dump. It reads DRX_CNX_XML once per process, so every case runs in a process
// of its own (a death test forks before the first dump), with the variable set before the first
// dump of that process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "DocumentCompare.h"
#include "ExportModel.h"
#include "ScratchFiles.h"
#include "VELXMLServicesInternal.h"

namespace fs = std::filesystem;

namespace {

class Dump : public ::testing::Test {
protected:
    void SetUp() override { folder_ = velxml_test::ScratchDir(); }
    void TearDown() override { fs::remove_all(folder_); }

    std::string File(const char* name) const { return (folder_ / name).string(); }
    void Touch(const char* name, const char* content = "old") const {
        velxml_test::WriteFile(File(name), content);
    }
    std::string Read(const char* name) const { return velxml_test::ReadFile(File(name)); }
    bool Exists(const char* name) const { return fs::exists(fs::symlink_status(File(name))); }

    fs::path folder_;
};

// Runs body in a fresh process with DRX_CNX_XML set to value; body returns true on success.
#define EXPECT_IN_OWN_PROCESS(value, body)       \
    EXPECT_EXIT(                                 \
        {                                        \
            ::setenv("DRX_CNX_XML", (value), 1); \
            std::exit((body) ? 0 : 1);           \
        },                                       \
        ::testing::ExitedWithCode(0), "")

TEST_F(Dump, NumbersFilesPerTagAndFillsGapsFirst) {
    Touch("SAVE2.xml");
    Touch("SAVE4.xml");
    std::string folder = folder_.string();
    EXPECT_IN_OWN_PROCESS(folder.c_str(), ([] {
                              DumpDocument("SAVE", "first");
                              DumpDocument("SAVE", "second");
                              DumpDocument("OPEN", "opened");
                              return true;
                          }()));
    EXPECT_EQ(Read("SAVE1.xml"), "first\n");
    EXPECT_EQ(Read("SAVE2.xml"), "old");
    EXPECT_EQ(Read("SAVE3.xml"), "second\n");
    EXPECT_EQ(Read("SAVE4.xml"), "old");
    EXPECT_EQ(Read("OPEN1.xml"), "opened\n");
}

// Each tag goes on from the number after the last one it took in this process, so that a
// full folder is not searched from 1 again on every dump: a file removed meanwhile is not
// taken again, and a number taken by someone else still moves the dump on.
TEST_F(Dump, GoesOnFromTheLastNumberOfItsTag) {
    std::string folder = folder_.string();
    const fs::path first = folder_ / "SAVE1.xml";
    const fs::path fourth = folder_ / "SAVE4.xml";
    EXPECT_IN_OWN_PROCESS(folder.c_str(), ([&] {
                              DumpDocument("SAVE", "one");
                              DumpDocument("SAVE", "two");
                              fs::remove(first);
                              std::ofstream(fourth) << "old";
                              DumpDocument("SAVE", "three");
                              DumpDocument("OPEN", "opened");
                              return true;
                          }()));
    EXPECT_FALSE(Exists("SAVE1.xml"));
    EXPECT_EQ(Read("SAVE2.xml"), "two\n");
    EXPECT_EQ(Read("SAVE3.xml"), "three\n");
    EXPECT_EQ(Read("SAVE4.xml"), "old");
    EXPECT_EQ(Read("OPEN1.xml"), "opened\n");
}

// An empty value is a folder text like any other: joined with the file name it names a file of
// the current folder.
TEST_F(Dump, EmptyVariableDumpsIntoTheCurrentFolder) {
    std::string folder = folder_.string();
    EXPECT_IN_OWN_PROCESS("", ([&] {
                              if (::chdir(folder.c_str()) != 0) return false;
                              DumpDocument("SAVE", "here");
                              return true;
                          }()));
    EXPECT_EQ(Read("SAVE1.xml"), "here\n");
}

// A link planted at the next name is neither followed nor replaced: the dump takes the next
// number, and the link's target is untouched.
TEST_F(Dump, NeverFollowsOrReplacesALink) {
    Touch("victim", "precious");
    fs::create_symlink(File("victim"), File("SAVE1.xml"));
    fs::create_symlink(File("missing"), File("SAVE2.xml"));
    std::string folder = folder_.string();
    EXPECT_IN_OWN_PROCESS(folder.c_str(), ([] {
                              DumpDocument("SAVE", "doc");
                              return true;
                          }()));
    EXPECT_EQ(Read("victim"), "precious");
    EXPECT_FALSE(Exists("missing"));
    EXPECT_TRUE(fs::is_symlink(File("SAVE1.xml")));
    EXPECT_TRUE(fs::is_symlink(File("SAVE2.xml")));
    EXPECT_EQ(Read("SAVE3.xml"), "doc\n");
}

// The variable is read on the first dump only: a later change has no effect.
TEST_F(Dump, ReadsTheVariableOncePerProcess) {
    fs::create_directories(folder_ / "later");
    std::string folder = folder_.string();
    std::string later = (folder_ / "later").string();
    EXPECT_IN_OWN_PROCESS(folder.c_str(), ([&] {
                              DumpDocument("SAVE", "one");
                              ::setenv("DRX_CNX_XML", later.c_str(), 1);
                              DumpDocument("SAVE", "two");
                              return true;
                          }()));
    EXPECT_EQ(Read("SAVE1.xml"), "one\n");
    EXPECT_EQ(Read("SAVE2.xml"), "two\n");
    EXPECT_TRUE(fs::is_empty(folder_ / "later"));

    // Unset at the first dump: never dumps, even once the variable is set.
    EXPECT_EXIT(
        {
            ::unsetenv("DRX_CNX_XML");
            DumpDocument("SAVE", "lost");
            ::setenv("DRX_CNX_XML", later.c_str(), 1);
            DumpDocument("SAVE", "lost");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::is_empty(folder_ / "later"));
}

// A feature document lands in the folder exactly as the caller receives it; a container
// document does not.
TEST_F(Dump, FeatureDocumentsAreDumpedContainerDocumentsAreNot) {
    std::string folder = folder_.string();
    std::string expectedPath = File("expected.xml");
    EXPECT_IN_OWN_PROCESS(folder.c_str(), ([&] {
                              velxml_test::ExportModel model;
                              VELSpecObject* feature = model->CreateFeature("Bare", "B");
                              std::string document = velxml_test::StreamFeature(feature);
                              std::string again = velxml_test::StreamFeature(feature);
                              velxml_test::StreamContainer(model.get());
                              std::ofstream(expectedPath, std::ios::binary) << document << "\n"
                                                                            << again << "\n";
                              return true;
                          }()));
    std::string expected = Read("expected.xml");
    EXPECT_EQ(Read("SAVE1.xml") + Read("SAVE2.xml"), expected);
    EXPECT_FALSE(Exists("SAVE3.xml"));
}

TEST_F(Dump, UnwritableFolderGivesNoFileAndNoFailure) {
    std::string missing = (folder_ / "does-not-exist").string();
    EXPECT_IN_OWN_PROCESS(missing.c_str(), ([] {
                              DumpDocument("SAVE", "doc");
                              return true;
                          }()));
    EXPECT_FALSE(fs::exists(folder_ / "does-not-exist"));
}

}  // namespace

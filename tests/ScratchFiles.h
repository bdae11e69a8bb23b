// Scratch folders and whole files for the tests: the one place where a test makes a folder of
// its own or reads or writes a file at once.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velxml_test {

// An empty folder of the running test, <build>/tests/<suite>.tmp/<test>: below the build tree
// rather than in the system's temporary folder, so that parallel runs of other builds never
// meet, and kept after the test so that a failure can be looked at. Each call empties it.
inline std::string ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir = std::filesystem::path(VELXML_TEST_BINARY_DIR) /
                                      (std::string(info->test_suite_name()) + ".tmp") /
                                      info->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// The bytes of the file at path into content; false when it cannot be opened.
inline bool ReadTextFile(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    content = bytes.str();
    return true;
}

// The bytes of the file at path; empty when it cannot be opened.
inline std::string ReadFile(const std::string& path) {
    std::string content;
    ReadTextFile(path, content);
    return content;
}

// Writes text as the whole file at path; a file that cannot be written fails the test.
inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

}  // namespace velxml_test

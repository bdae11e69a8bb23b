// The shared library exports the names other modules call: every symbol of the interface list
// (tests/data/exported-symbols.txt, which CI's check of the installed library reads as well).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "VELXMLServicesInternal.h"

namespace {

// The mangled names of the list, without its comments and blank lines.
std::vector<std::string> InterfaceSymbols() {
    std::ifstream list(VELXML_TEST_DATA_DIR "/exported-symbols.txt");
    std::vector<std::string> names;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line[0] != '#') names.push_back(line);
    }
    return names;
}

TEST(ExportSymbols, SharedLibraryExportsEveryNameOfTheInterfaceList) {
    if (!VELXML_LIBRARY_IS_SHARED) GTEST_SKIP() << "libvelxml is built as a static library";
    void* library = ::dlopen(VELXML_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    const std::vector<std::string> names = InterfaceSymbols();
    // The list holds the whole interface: the entry points, the tag writers and converters, the
    // node tree, the collection managers, the check, the loader and the version.
    EXPECT_GE(names.size(), 60u);
    for (const std::string& name : names) {
        EXPECT_NE(::dlsym(library, name.c_str()), nullptr) << name;
    }
    // The walk's internal writers stay inside the library. The pointer pins the writer's
    // signature, so that a change to it comes here and updates the mangled name beside it.
    void (*const internalWriter)(DocumentText&) = &AppendHeaderLine;
    EXPECT_NE(internalWriter, nullptr);
    EXPECT_EQ(::dlsym(library, "_Z16AppendHeaderLineR12DocumentText"), nullptr);
    ::dlclose(library);
}

}  // namespace

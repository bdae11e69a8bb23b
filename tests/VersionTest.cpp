// The version macros of the headers and the version of the loaded library agree.
#include <gtest/gtest.h>

#include <string>

#include "VELXMLVersion.h"

namespace {

TEST(Version, MacrosAgreeWithTheLoadedLibrary) {
    const std::string fromNumbers = std::to_string(VELXML_VERSION_MAJOR) + "." +
                                    std::to_string(VELXML_VERSION_MINOR) + "." +
                                    std::to_string(VELXML_VERSION_PATCH);
    EXPECT_EQ(fromNumbers, VELXML_VERSION);
    EXPECT_STREQ(VELXMLGetVersion(), VELXML_VERSION);
#if VELXML_VERSION_NUMBER < 10000
#error "the version number must be usable in #if"
#endif
}

}  // namespace

// What the library does to memory ends with the call or with the tree that it made: after an
// export, a parse and an import of documents large enough for every buffer and block size, and
// their releases, no range of the process carries advice that it did not carry before.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../bench/BenchModel.h"
#include "ExportModel.h"
#include "VELSpecXMLNode.h"
#include "VELXMLStream.h"

namespace {

// The ranges ("start-end" as /proc/self/smaps gives them) whose VmFlags hold flag; *readable
// tells whether smaps could be read at all.
std::set<std::string> RangesFlagged(const char* flag, bool* readable) {
    std::set<std::string> ranges;
    std::ifstream smaps("/proc/self/smaps");
    *readable = smaps.good();
    std::string line;
    std::string range;
    while (std::getline(smaps, line)) {
        if (line.rfind("VmFlags:", 0) == 0) {
            std::istringstream flags(line.substr(8));
            std::string word;
            while (flags >> word) {
                if (word == flag) ranges.insert(range);
            }
        } else if (!line.empty() && line.find(':') > line.find(' ')) {
            // A mapping's first line: "start-end perms offset dev inode path".
            range = line.substr(0, line.find(' '));
        }
    }
    return ranges;
}

TEST(MemoryAdvice, NoHugePageAdviceOutlivesExportParseAndImport) {
    bool readable = false;
    const std::set<std::string> before = RangesFlagged("hg", &readable);
    if (!readable) GTEST_SKIP() << "/proc/self/smaps cannot be read here";

    // About 30 MB of document: above the size from which large buffers and tree blocks were
    // ever given advice.
    constexpr int kFeatures = 20000;
    std::string document = "<? xml version=\"1.0\" ?> \n";
    {
        velxml_bench::BenchModel model = velxml_bench::MakeMixedModel(kFeatures);
        // The container document once, for the large export buffer; the features one by one
        // for a document that import takes whole.
        EXPECT_FALSE(velxml_test::StreamContainer(model.Container()).empty());
        VELXMLStream stream;
        for (VELSpecObject* feature : model.Features()) {
            document += velxml_test::StreamSpecText(feature, &stream);
        }
    }
    ASSERT_GT(document.size(), std::size_t{16} << 20);

    VELSpecXMLNode* tree = VELSpecXMLNode::CreateFromStream(document.c_str());
    ASSERT_NE(tree, nullptr);
    tree->Release();

    VELFeatContainer* container = VELFeatContainer::Create("BenchContainer");
    velxml_bench::DefineBenchPartStartUp(container);
    VELBaseUnknown* first = nullptr;
    {
        VELIContainer_var target(container);
        VELXMLUnStream unstream;
        EXPECT_EQ(unstream.UnStream(target, document.data(), first), S_OK);
    }
    EXPECT_EQ(container->MemberCount(), kFeatures);
    if (first) first->Release();
    container->Release();

    const std::set<std::string> after = RangesFlagged("hg", &readable);
    std::vector<std::string> advised;
    for (const std::string& range : after) {
        if (before.count(range) == 0) advised.push_back(range);
    }
    EXPECT_TRUE(advised.empty()) << advised.size() << " ranges advised for huge pages, first "
                                 << advised.front();
}

}  // namespace

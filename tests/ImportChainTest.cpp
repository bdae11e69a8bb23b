// Deep and large documents: a reference chain as deep as the document is long imports at the
// default 8 MiB stack, in the order of creation and logging of the recursive definition.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "ChainDocument.h"
#include "DefaultStack.h"
#include "VELFeatureModeler.h"
#include "VELXMLStream.h"

namespace {

using velxml_test::ChainNextElement;
using velxml_test::ChainUuid;
using velxml_test::RunWithDefaultStack;

// Elements 0..n-1 in document order; element i refers to element i+1, which comes after it,
// so each conversion converts the next one on the spot. With bogus, every element also holds
// an attribute element with an unknown type keyword "Bogus<i>" after its reference.
std::string ChainDocument(int n, bool bogus) {
    std::string document = "<? xml version=\"1.0\" ?> \n";
    document.reserve(static_cast<std::size_t>(n) * 300);
    for (int i = 0; i < n; ++i) {
        document += "<Class Uuid=\"" + ChainUuid(i) + "\" Name=\"Link." + std::to_string(i) +
                    "\" Type=\"ChainLink\" UpdateStamp=\"" + std::to_string(i) +
                    "\" MustBeRebuilt=\"0\" UpdateVersion=\"0\" > \n";
        if (i + 1 < n) document += ChainNextElement(i);
        if (bogus) {
            document += "<SpecAttribute Name=\"X\" Type=\"Bogus" + std::to_string(i) +
                        "\" MultiValuated=\"No\" > \n</SpecAttribute>\n";
        }
        document += "</Class>\n";
    }
    return document;
}

class ImportChain : public ::testing::Test {
protected:
    void SetUp() override {
        VELErrorLog::Clear();
        container_ = VELFeatContainer::Create("ChainContainer");
        container_->DefineStartUp("ChainLink", {VELAttributeSpec::Single("Next", tk_shared)});
    }
    void TearDown() override { container_->Release(); }

    long Import(std::string& document, VELBaseUnknown*& result) {
        long code = 0;
        RunWithDefaultStack([&] {
            VELIContainer_var container(container_);
            VELXMLUnStream unstream;
            code = unstream.UnStream(container, document.data(), result);
        });
        return code;
    }

    // Feature i is member i, named Link.i, stamped i, and its "Next" is member i+1.
    void ExpectChain(int n) {
        ASSERT_EQ(container_->MemberCount(), n);
        for (int i = 0; i < n; ++i) {
            auto* link = dynamic_cast<VELSpecObject*>(container_->Member(i));
            ASSERT_NE(link, nullptr);
            ASSERT_EQ(link->GetName(), ("Link." + std::to_string(i)).c_str()) << i;
            ASSERT_EQ(link->GetUpdateStamp(), i);
            VELSpecObject* next = link->GetAttribute("Next").GetSpecObject();
            ASSERT_EQ(next, i + 1 < n ? container_->Member(i + 1) : nullptr) << i;
        }
    }

    VELFeatContainer* container_ = nullptr;
};

TEST_F(ImportChain, MillionLinkForwardChainImportsAtTheDefaultStack) {
    constexpr int kLength = 1000000;
    std::string document = ChainDocument(kLength, false);
    VELBaseUnknown* first = nullptr;
    ASSERT_EQ(Import(document, first), S_OK);
    ASSERT_EQ(first, container_->Member(0));
    first->Release();
    ExpectChain(kLength);
}

// The recursive definition logs the deepest element's record first: element i's bogus
// attribute comes after its reference, whose conversion converts (and logs) all later ones.
TEST_F(ImportChain, ChainLogsInTheOrderOfTheRecursiveDefinition) {
    constexpr int kLength = 10000;
    std::string document = ChainDocument(kLength, true);
    VELBaseUnknown* first = nullptr;
    ASSERT_EQ(Import(document, first), S_OK);
    first->Release();
    ExpectChain(kLength);
    std::vector<VELErrorLogRecord> log = VELErrorLog::Records();
    ASSERT_EQ(log.size(), static_cast<std::size_t>(kLength));
    for (int k = 0; k < kLength; ++k) {
        ASSERT_EQ(log[static_cast<std::size_t>(k)].parameters.at(0).second,
                  "Bogus" + std::to_string(kLength - 1 - k))
            << k;
    }
}

}  // namespace

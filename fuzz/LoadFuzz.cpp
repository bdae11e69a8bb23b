// Loads arbitrary text as a whole model into a container that holds a feature already and
// knows every feature type that the text names, with a catalog to be found by the use name
// "Library"; the text's length picks strict mode and kept identities. Every input must load
// without a crash, a leak or undefined behaviour, and a refused load must leave the container
// exactly as it was. The first pass must find the children of "Package" as the tree of the
// whole text holds them, and every problem's line must be one of the text's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/XMLTreeDump.h"
#include "FuzzTypes.h"
#include "VELFeatureModeler.h"
#include "VELSpecXMLNodeCompact.h"
#include "VELXMLLoad.h"

namespace {

class OneCatalog : public VELXMLCatalogResolver {
public:
    explicit OneCatalog(VELFeatContainer* catalog) : catalog_(catalog) {}
    VELFeatContainer* FindCatalog(const char* useName) override {
        return std::strcmp(useName, "Library") == 0 ? catalog_ : nullptr;
    }

private:
    VELFeatContainer* catalog_;
};

// What a refused load must leave alone.
std::string Snapshot(VELFeatContainer* container) {
    const VELFeatContainer::Checkpoint checkpoint = container->MakeCheckpoint();
    std::string text = std::to_string(checkpoint.members) + " " +
                       std::to_string(checkpoint.startUps) + " " +
                       std::to_string(checkpoint.usedCatalogs) + " " +
                       std::to_string(checkpoint.stampCounter) + "\n";
    for (int i = 0; i < container->MemberCount(); ++i) {
        const VELSpecObject* feature = container->Member(i)->GetSpecObject();
        if (!feature) continue;
        text += feature->GetUUID()->ToString() + " " + feature->GetName().str() + " " +
                std::to_string(feature->GetUpdateStamp()) + " " +
                std::to_string(feature->Attributes().size()) + "\n";
    }
    return text;
}

void Require(bool holds) {
    if (!holds) std::abort();
}

bool IsTag(const VELSpecXMLNode* node, const char* tag) {
    return node && std::strcmp(node->getTag(), tag) == 0;
}

// The feature elements as the tree of the whole text holds them: the children of "Package",
// the root or the root's first child, else the root's; each child found by the first pass
// parsed alone at its bytes is the tree's child, and the start tag of "Package" parsed alone
// holds its attributes.
void CheckFirstPass(const std::string& text) {
    const std::size_t length = std::strlen(text.c_str());
    VELSpecXMLNode* root = VELCreateCompactSpecXMLTree(text.c_str());
    std::vector<VELSpecXMLRootChild> children;
    VELSpecXMLScanParent package;
    Require(VELScanSpecXMLChildrenUnder(text.c_str(), length, "Package", children, package) ==
            (root != nullptr));
    if (!root) return;
    VELSpecXMLNode* parent = root;
    if (!IsTag(root, "Package")) {
        void* position = root->getFirstNodePosition();
        VELSpecXMLNode* first = position ? root->getNextNode(position) : nullptr;
        if (IsTag(first, "Package")) parent = first;
    }
    Require(package.found == IsTag(parent, "Package"));
    if (package.found) {
        Require(package.start < package.tagEnd && package.tagEnd <= length);
        const std::size_t end = package.tagEnd + (text[package.tagEnd] == '>' ? 1 : 0);
        VELSpecXMLNode* tag =
            VELCreateCompactSpecXMLTree(text.substr(package.start, end - package.start).c_str());
        Require(tag != nullptr);
        for (const char* name : {"Uuid", "Name", "UseNames"}) {
            const char* expected = parent->getAttributeValue(name, nullptr);
            const char* read = tag->getAttributeValue(name, nullptr);
            Require((expected == nullptr) == (read == nullptr));
            Require(!expected || std::strcmp(expected, read) == 0);
        }
        tag->Release();
    }
    VELSpecXMLParseSession session;
    std::size_t k = 0;
    void* position = parent->getFirstNodePosition();
    while (VELSpecXMLNode* expected = position ? parent->getNextNode(position) : nullptr) {
        Require(k < children.size());
        const VELSpecXMLRootChild& child = children[k++];
        Require(child.isClass == IsTag(expected, "Class"));
        Require(child.start <= child.end && child.end <= length);
        VELSpecXMLNode* alone = session.ParseElement(text.c_str() + child.start,
                                                     length - child.start, child.end - child.start);
        Require(DumpTree(alone) == DumpTree(expected));
        alone->Release();
    }
    Require(k == children.size());
    root->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckFirstPass(text);

    VELFeatContainer* catalog = VELFeatContainer::CreateCatalog("Library.catl");
    catalog->DefineStartUp("Washer");
    catalog->CreateFeature("Washer", "W1");
    VELFeatContainer* container = VELFeatContainer::Create("FuzzContainer");
    container->DefineStartUp("Present", {VELAttributeSpec::Single("n", tk_integer)});
    container->CreateFeature("Present", "already here")->SetAttribute("n", VELDrxValue(1));
    velxml_fuzz::DefineTypesOf(text.c_str(), container);
    const std::string before = Snapshot(container);

    OneCatalog catalogs(catalog);
    {
        VELIContainer_var target(container);
        VELXMLLoader loader;
        loader.SetStrict(size % 2 == 1);
        loader.SetKeepUuids(size % 4 >= 2);
        loader.SetCatalogResolver(&catalogs);
        int created = 0;
        const long result = loader.Load(target.get(), text.c_str(), created);
        if (result != S_OK && (created != 0 || Snapshot(container) != before)) std::abort();
        if (result == S_OK && created != container->MemberCount() - 1) std::abort();
        const long lines =
            1 + std::count(text.c_str(), text.c_str() + std::strlen(text.c_str()), '\n');
        for (const VELXMLLoadProblem& problem : loader.Problems()) {
            if (problem.line < 0 || problem.line > lines) std::abort();
        }
    }
    container->Release();
    catalog->Release();
    VELErrorLog::Clear();
    return 0;
}

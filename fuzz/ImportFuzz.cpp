// Imports arbitrary text into a container in which every feature type that the text names has a
// generic startup (no attributes of its own, so import adds them), and which uses a catalog.
// Every input must import without a crash, a leak or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "VELFeatureModeler.h"
#include "VELSpecXMLNode.h"
#include "VELXMLStream.h"

namespace {

// Literal types are the container's own, made on first use.
bool IsBuiltInLiteralType(const char* type) {
    return std::strcmp(type, "IntegerLiteral") == 0 || std::strcmp(type, "DoubleLiteral") == 0 ||
           std::strcmp(type, "StringLiteral") == 0;
}

// Defines a startup for the "Type" of every element of the text's tree (walked with an explicit
// stack, as the tree may be deep).
void DefineTypesOf(const char* text, VELFeatContainer* container) {
    VELSpecXMLNode* root = VELSpecXMLNode::CreateFromStream(text);
    if (!root) return;
    std::vector<VELSpecXMLNode*> pending{root};
    while (!pending.empty()) {
        VELSpecXMLNode* node = pending.back();
        pending.pop_back();
        const char* type = node->getAttributeValue("Type", nullptr);
        if (type && *type && !IsBuiltInLiteralType(type) && !container->FindStartUpOf(type)) {
            container->DefineStartUp(type);
        }
        void* position = node->getFirstNodePosition();
        while (position) {
            if (VELSpecXMLNode* child = node->getNextNode(position)) pending.push_back(child);
        }
    }
    root->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);

    VELFeatContainer* catalog = VELFeatContainer::CreateCatalog("Library");
    catalog->DefineStartUp("Washer");
    catalog->CreateFeature("Washer", "W1");
    VELFeatContainer* container = VELFeatContainer::Create("FuzzContainer");
    container->UseCatalog(catalog);
    DefineTypesOf(text.c_str(), container);

    VELBaseUnknown* first = nullptr;
    {
        VELIContainer_var target(container);
        VELXMLUnStream unstream;
        unstream.UnStream(target, text.data(), first);
    }
    if (first) first->Release();
    container->Release();
    catalog->Release();
    VELErrorLog::Clear();
    return 0;
}

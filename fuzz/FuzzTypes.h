// What the import and load targets share: a startup for every feature type a fuzzed text names,
// so that the engine gets past the type lookup and into the text itself.
#pragma once

#include <cstring>
#include <vector>

#include "VELFeatureModeler.h"
#include "VELSpecXMLNode.h"

namespace velxml_fuzz {

// Literal types are the container's own, made on first use.
inline bool IsBuiltInLiteralType(const char* type) {
    return std::strcmp(type, "IntegerLiteral") == 0 || std::strcmp(type, "DoubleLiteral") == 0 ||
           std::strcmp(type, "StringLiteral") == 0;
}

// Defines a startup for the "Type" of every element of the text's tree (walked with an explicit
// stack, as the tree may be deep).
inline void DefineTypesOf(const char* text, VELFeatContainer* container) {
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

}  // namespace velxml_fuzz

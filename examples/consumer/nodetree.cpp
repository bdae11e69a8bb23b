// Uses only the node tree of the installed velxml library: parses a text, edits the tree and
// reads it back. Exit status 0 when the tree holds what was parsed and added.
#include <cstdio>
#include <cstring>

#include "VELSpecXMLNode.h"

int main() {
    VELSpecXMLNode* root =
        VELSpecXMLNode::CreateFromStream("<part name=\"bracket\"><hole/></part>");
    if (root == nullptr) return 1;
    VELSpecXMLNode* slot = VELSpecXMLNode::CreateNode("slot");
    if (slot == nullptr) return 1;
    slot->addAttribute(new VELSpecXMLAttribute("width", "4"));
    root->insertNodeAtEnd(*slot);
    slot->Release();  // the tree holds its own reference

    void* position = root->getFirstNodePosition();
    const VELSpecXMLNode* hole = root->getNextNode(position);
    const VELSpecXMLNode* added = root->getNextNode(position);
    const bool ok = std::strcmp(root->getAttributeValue("name", ""), "bracket") == 0 && hole &&
                    std::strcmp(hole->getTag(), "hole/") == 0 && added &&
                    std::strcmp(added->getAttributeValue("width", ""), "4") == 0;
    std::printf("consumer_nodetree: node tree %s\n", ok ? "as built" : "WRONG");
    root->Release();
    return ok ? 0 : 1;
}

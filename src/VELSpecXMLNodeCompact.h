// Parsed trees without a copy of their text: for callers that read a tree once and need no
// positions in its text (the import, the loader); and the storage figures of a parsed tree.
#pragma once

#include <cstddef>

#include "VELSpecXMLNode.h"

// As VELSpecXMLNode::CreateFromStream, but the tree's texts are copied one by one into the
// tree's own storage as they are read (equal short texts shared) instead of pointing into a
// copy of the whole text: the tree keeps about a quarter of the text's size instead of all.
// Note: the nodes of such a tree have no position (VELGetSpecXMLNodePosition gives false).
VELSpecXMLNode* VELCreateCompactSpecXMLTree(const char* text);

// The storage of the parsed tree that holds node, in bytes taken from the system.
struct VELSpecXMLTreeStorage {
    std::size_t copyBytes = 0;    // the copy of the parsed text (0 without one)
    std::size_t recordBytes = 0;  // nodes and attribute records
    std::size_t textBytes = 0;    // joined texts, and all texts of a tree without a copy
};
// False, leaving storage as it is, for a node made by CreateNode.
bool VELGetSpecXMLTreeStorage(const VELSpecXMLNode& node, VELSpecXMLTreeStorage& storage);

/// \file
/// Where a parsed element stands in the text it was parsed from: line and column of its start
/// tag, counted on demand from the tree's copy of the text, so that no node grows for it.
#pragma once

#include <cstddef>

#include "VELSpecXMLNode.h"
#include "VELXMLApi.h"

/// The place of an element's start tag in the text that a tree was parsed from.
struct VELSpecXMLNodePosition {
    /// Bytes of the text before the start tag's '<'.
    std::size_t offset = 0;
    /// Line of the '<', from 1; lines end at line feeds (0x0A).
    std::size_t line = 0;
    /// Column of the '<', from 1, in bytes (not characters) from the start of its line.
    std::size_t column = 0;
};

/// Finds where node's start tag lies in the text that CreateFromStream or CreateFromFile read.
/// Returns true and fills position for an element of such a tree; returns false and leaves
/// position as it is for a node that has no place in a text (made by CreateNode).
/// Note: the cost is one pass over the text before the node; ask once per node you report.
VELXML_API bool VELGetSpecXMLNodePosition(const VELSpecXMLNode& node,
                                          VELSpecXMLNodePosition& position);

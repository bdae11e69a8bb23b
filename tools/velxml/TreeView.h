// The two views of a node tree that `velxml tree` prints: the canonical JSON form and an
// indented outline for people.
#pragma once

#include "ToolIO.h"
#include "VELSpecXMLNode.h"

// Appends the canonical JSON of root and its subtree, on one line, and a line feed:
// {"tag":S,"attributes":[[S,S],...],"content":S|null,"firstContent":S|null,
//  "fatherNodeContent":S|null,"children":[node,...]}
void WriteTreeJson(const VELSpecXMLNode& root, OutputSink& sink);

// Appends one line per element (its tag and attributes, indented by depth) and one line per
// piece of character data that holds more than blanks and line ends. Below depth 64 the
// indentation stays at 64 levels and the line starts with its depth: "[65] tag".
void WriteTreeOutline(const VELSpecXMLNode& root, OutputSink& sink);

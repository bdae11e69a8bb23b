// A node made on the heap that counts its destructions, so that a node tree test can see when a
// release destroys it.
#pragma once

#include "VELSpecXMLNode.h"

class TrackedNode : public VELSpecXMLNode {
public:
    explicit TrackedNode(const char* tag) : VELSpecXMLNode(tag) {}

    // Destructions of tracked nodes so far; a test sets it to 0 before it counts.
    static inline int destroyed = 0;

protected:
    ~TrackedNode() override { ++destroyed; }
};

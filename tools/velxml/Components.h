// Ownership of framework components and node trees inside the tool: one reference held,
// released on scope exit.
#pragma once

#include <memory>

#include "VELBaseUnknown.h"
#include "VELSpecXMLNode.h"

struct ComponentReleaser {
    void operator()(VELBaseUnknown* component) const { component->Release(); }
};

// Holds the one reference that a creator or a call handed to the tool.
template <class T>
using ComponentRef = std::unique_ptr<T, ComponentReleaser>;

struct NodeReleaser {
    void operator()(VELSpecXMLNode* node) const { node->Release(); }
};

// Holds the one reference on a node tree that CreateFromFile or CreateFromStream handed out.
using NodeRef = std::unique_ptr<VELSpecXMLNode, NodeReleaser>;

// Ownership of framework components and node trees inside the tool: one reference held,
// released on scope exit.
#pragma once

#include "VELBaseUnknown.h"
#include "VELSpecXMLNode.h"

// Holds the one reference that a creator or a call handed to the tool.
template <class T>
using ComponentRef = VELRef<T>;

// Holds the one reference on a node tree that CreateFromFile or CreateFromStream handed out.
using NodeRef = VELRef<VELSpecXMLNode>;

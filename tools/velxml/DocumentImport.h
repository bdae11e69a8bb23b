// Import of a feature document by the tool: a fresh container that knows every feature type the
// document names through a generic startup, so that every attribute comes from the document.
#pragma once

#include <string>
#include <vector>

#include "Components.h"
#include "VELFeatureModeler.h"
#include "VELSpecXMLNode.h"

// A reference value of the document that names no feature element of it.
struct UnresolvedReference {
    std::string featureName;    // "Name" of the feature element that holds the value
    std::string attributeName;  // "Name" of the attribute element
    std::string targetRef;      // the "TargetRef" text
};

struct DocumentImport {
    ComponentRef<VELFeatContainer> container;
    long result = E_FAIL;                         // what UnStream returned
    ComponentRef<VELBaseUnknown> first;           // the first feature's object, or null
    std::vector<UnresolvedReference> unresolved;  // in document order
    std::vector<VELErrorLogRecord> log;           // the records written during the import
    bool containerDocument = false;               // the first element is "Package"
    bool outOfMemory = false;  // UnStream failed because memory ran out, not for the text
};

// Imports text (the whole document, which UnStream takes as a writable buffer) into a new
// container; progress is shown for a large text on a terminal.
DocumentImport ImportDocument(std::string& text, const std::string& path);

// The references of the document's feature elements whose target is not a feature element of the
// document; a fresh container uses no catalog, so none of them can be resolved.
std::vector<UnresolvedReference> FindUnresolvedReferences(const VELSpecXMLNode& root);

// Defines a startup in container for every "Type" of a feature element (a child of root): a
// literal startup of the body's kind for an element marked "Literal", else one that declares
// no attribute.
void DefineDocumentTypes(VELFeatContainer& container, const VELSpecXMLNode& root);

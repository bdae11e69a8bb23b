// Loading of a container document as a whole model by the tool: the catalogs named on the
// command line first, each from its own container document, then the model, which uses them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Components.h"
#include "VELFeatureModeler.h"

struct ModelLoadOptions {
    // NAME=FILE: the use name of a catalog and its container document, in the order given.
    std::vector<std::string> catalogs;
    bool keepUuids = false;
    bool strict = false;
};

struct ModelLoad {
    ComponentRef<VELFeatContainer> container;  // the loaded model; null when the load failed
    std::vector<ComponentRef<VELFeatContainer>> catalogs;  // those the model may use
    bool refused = false;                                  // a document was refused in strict mode
};

// True when the first element of text under its header is "Package".
bool IsContainerDocument(const std::string& text);

// Loads the catalogs of options and then text (read from path) into a fresh container whose
// class is the document's "Package" "Name" and which knows every feature type the document
// names. Problems go to standard error as "FILE:LINE: UUID: message"; false (message printed)
// when a file cannot be read or a document cannot be loaded.
bool LoadModelDocument(const std::string& text, const std::string& path,
                       const ModelLoadOptions& options, ModelLoad& load);

// The comparison of two feature documents by feature identity ("Uuid"): what `velxml diff`
// prints, one line a change.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

// One value element of an attribute: its text (a string decoded from Base64, a number as
// written) or its target's UUID name, and its list stamp.
struct DocumentValue {
    std::string text;
    bool target = false;  // a "Target" element: text is the "TargetRef"
    std::string stamp;    // "ValUpdateStamp", or empty
};

struct DocumentAttribute {
    std::string name;
    std::string type;
    std::string multiValuated;
    std::string access;
    std::string facet;
    std::string stamp;
    std::vector<DocumentValue> values;
};

struct DocumentFeature {
    std::string uuid;
    std::string name;
    std::string type;
    std::string alias;  // decoded from Base64 when that form is valid
    std::string stamp;
    std::string version;
    std::string mustBeRebuilt;
    std::string referenceRef;
    std::string father;
    bool literal = false;
    std::vector<DocumentAttribute> attributes;
};

// The features of one document in their order of appearance; a second element with a
// "Uuid" already taken is left out, as import converts each identity once.
struct DocumentModel {
    std::vector<DocumentFeature> features;
    std::unordered_map<std::string, std::size_t> byUuid;
};

struct DiffOptions {
    bool ignoreStamps = false;  // leave feature, attribute and value stamps out
    bool mapUuids = false;      // pair features by their order of appearance, not by "Uuid"
};

// Reads the feature elements of text (a feature or container document); false when the
// text gives no node tree.
bool ReadDocumentModel(const char* text, DocumentModel& model);

// The changes from before to after, one line each, without line feeds:
// "-" a feature or attribute or value removed, "+" added, "~" changed.
std::vector<std::string> DiffDocumentModels(const DocumentModel& before, const DocumentModel& after,
                                            const DiffOptions& options);

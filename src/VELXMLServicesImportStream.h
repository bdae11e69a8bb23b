// Internal to import: a feature document whose root children are parsed one at a time, each
// when a conversion needs it, and the two ways that the feature import reads a document.
#pragma once

#include <cstddef>
#include <vector>

#include "VELSpecXMLNodeCompact.h"

class VELBaseUnknown;
class VELIContainer;

// The root children of one text, found by one pass over the text, and those of them parsed
// now: each is parsed on top of the ones parsed before it and released before them, so that
// the memory they take is that of the conversions in progress, not that of the document.
// Note: the text must outlive the document and not change.
class VELXMLStreamedDocument {
public:
    explicit VELXMLStreamedDocument(const char* text) noexcept;
    // Releases the children still parsed (after a conversion that failed), last parsed first.
    ~VELXMLStreamedDocument();
    VELXMLStreamedDocument(const VELXMLStreamedDocument&) = delete;
    VELXMLStreamedDocument& operator=(const VELXMLStreamedDocument&) = delete;

    // Finds the root's children; false when the text has no top-level element. Throws
    // std::bad_alloc.
    bool Scan();
    // As Scan, but the children are those of the element of tag that VELScanSpecXMLChildrenUnder
    // finds, when there is one (told in parent).
    bool ScanUnder(const char* tag, VELSpecXMLScanParent& parent);
    const std::vector<VELSpecXMLRootChild>& Children() const noexcept { return children_; }
    const char* Text() const noexcept { return text_; }

    // The child with that number parsed as the tree of the whole text holds it, but its start
    // tag alone, held by the document until Close: its children come one at a time from
    // NextChild, each in the storage of the one before, and no node of it has content. Throws
    // std::bad_alloc.
    VELSpecXMLNode* OpenStart(std::size_t child);
    // Whether node is a child that OpenStart gave and that is not claimed yet; claims it for
    // the caller, which then reads its children through NextChild.
    bool ClaimChildren(VELSpecXMLNode* node) noexcept;
    // The next child of element, which OpenStart gave and which must be the child opened last
    // and not closed yet: the one before it goes (no node of it may be held); null after the
    // last. Throws std::bad_alloc.
    VELSpecXMLNode* NextChild(VELSpecXMLNode* element);
    // Releases node, which must be the child opened last and not closed yet.
    void Close(VELSpecXMLNode* node) noexcept;
    // The number of the child that node, an open child, was parsed from; npos for any other node.
    std::size_t ChildOf(const VELSpecXMLNode* node) const noexcept;
    // For node, an open child that OpenStart gave and that holds a child now: true, with the
    // offset in the text where the parse of that child began (at or before its start tag).
    bool CurrentChildStart(const VELSpecXMLNode* node, std::size_t& offset) const noexcept;

    // Bytes taken from the system: the children's list, the names kept, and the stack that
    // parsed children lie on (its most, as its chunks are kept).
    std::size_t ChildListBytes() const noexcept {
        return children_.capacity() * sizeof(VELSpecXMLRootChild);
    }
    std::size_t NameBytes() const noexcept { return session_.NameBytes(); }
    std::size_t StackBytes() const noexcept { return session_.StackBytes(); }

private:
    const char* text_;
    std::size_t length_ = 0;
    std::vector<VELSpecXMLRootChild> children_;
    VELSpecXMLParseSession session_;
    // A parsed child: its number, where it starts in the text, where the parse of its children
    // goes on, where that of its current child began, and whether a caller claimed them.
    struct Opened {
        VELSpecXMLNode* node;
        std::size_t child;
        std::size_t start;
        VELSpecXMLChildCursor cursor;
        std::size_t childStart;
        bool claimed;
    };
    std::vector<Opened> open_;  // parsed children, in the order of their parses
};

// The feature import of text into container through the tree of the whole text: its first
// root child's object in result (with a reference) when it has one. The results of UnStream.
long VELXMLImportThroughTree(VELIContainer* container, const char* text, VELBaseUnknown*& result);
// The same, each root child parsed when needed (VELXMLStreamedDocument): the same creations,
// values, log records and results. What UnStream runs.
long VELXMLImportStreamed(VELIContainer* container, const char* text, VELBaseUnknown*& result);
// What VELXMLImportStreamed of text holds at most, in bytes taken from the system (for the
// benchmarks): as VELXMLStreamedDocument reports them after the import. False when the import
// fails.
struct VELXMLStreamedImportStorage {
    std::size_t childListBytes = 0;
    std::size_t nameBytes = 0;
    std::size_t stackBytes = 0;
};
bool VELXMLImportStreamedStorage(VELIContainer* container, const char* text,
                                 VELXMLStreamedImportStorage& storage);

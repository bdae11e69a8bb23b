// Parsed trees without a copy of their text: for callers that read a tree once and need no
// positions in its text (the import, the loader); and the storage figures of a parsed tree.
#pragma once

#include <cstddef>
#include <vector>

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

// A direct child of a text's root (its first top-level element), as the parser finds it:
// [start, end) are its bytes from its '<' to after its end tag (the byte the parser skips
// included), or to the text's end when the text ends inside it.
struct VELSpecXMLRootChild {
    std::size_t start = 0;
    std::size_t end = 0;
    bool isClass = false;  // its tag is "Class"
    // For a "Class": the bytes of its first "Uuid" attribute's value, when it has one.
    bool hasUuid = false;
    std::size_t uuidStart = 0;
    std::size_t uuidLength = 0;
};
// The children of the root of text (length bytes up to its NUL), as the trees of text hold
// them, without a tree; false when text has no top-level element. Throws std::bad_alloc.
bool VELScanSpecXMLRootChildren(const char* text, std::size_t length,
                                std::vector<VELSpecXMLRootChild>& children);
// The element whose children VELScanSpecXMLChildrenUnder found, when it is one of the tag
// asked for.
struct VELSpecXMLScanParent {
    bool found = false;      // the children are those of an element of that tag
    std::size_t start = 0;   // valid when found: the '<' of its start tag
    std::size_t tagEnd = 0;  // valid when found: the '>' (or the NUL) that ends its start tag
};
// As VELScanSpecXMLRootChildren, but when the root's tag is tag, or else the tag of the root's
// first child is, the children found are those of that element (told in parent), and the scan
// ends with it: a container document's feature elements stand under "Package", which is the
// root or the first child of the header element. Throws std::bad_alloc.
bool VELScanSpecXMLChildrenUnder(const char* text, std::size_t length, const char* tag,
                                 std::vector<VELSpecXMLRootChild>& children,
                                 VELSpecXMLScanParent& parent);

// Where the parse of an element's children one at a time goes on (ParseElementStart); one is
// kept for each element in progress, so it is small.
struct VELSpecXMLChildCursor {
    std::size_t next = 0;  // the offset in the element's text that the parse goes on at
    bool more = false;     // whether the element may have a further child
};

// Parses elements of one text one at a time, as the tree of the whole text holds them, each on
// top of a stack of its own storage. The trees keep one copy of each distinct name for the
// session's whole life, so that, across the trees of one session, a name's address stands for
// its bytes. Not thread-safe.
class VELSpecXMLParseSession {
public:
    VELSpecXMLParseSession() noexcept;
    ~VELSpecXMLParseSession();
    VELSpecXMLParseSession(const VELSpecXMLParseSession&) = delete;
    VELSpecXMLParseSession& operator=(const VELSpecXMLParseSession&) = delete;

    // The element whose start tag begins at text[0] (a '<' not followed by '/'), with one
    // reference for the caller; length: the bytes of text up to its NUL; elementLength: the
    // element's size or a guess of it. The element's nodes and values lie on the session's
    // stack: the elements must be released in the reverse order of their parses, all before
    // the session goes. Throws std::bad_alloc.
    // Note: the element's own father node content (what follows it) is not read, and no node
    // of an element may be held past the element's release.
    VELSpecXMLNode* ParseElement(const char* text, std::size_t length, std::size_t elementLength);

    // As ParseElement, but the element's start tag alone (the element has no child yet), and
    // no node of the element has content: for a caller that reads the children in order and
    // no character data. Each ParseNextChild gives back the storage of the element's child,
    // which must be the last parse of the session not released (anything parsed after it
    // released), and parses the element's next child in its place: that child, the element's
    // only one now, or null after the last, when the element holds no child any more. The
    // children are those of the element that ParseElement gives, in order; text and length
    // as given to ParseElementStart, cursor as it left it. Both throw std::bad_alloc (then
    // the element holds no child).
    VELSpecXMLNode* ParseElementStart(const char* text, std::size_t length,
                                      std::size_t elementLength, VELSpecXMLChildCursor& cursor);
    VELSpecXMLNode* ParseNextChild(VELSpecXMLNode* element, const char* text, std::size_t length,
                                   VELSpecXMLChildCursor& cursor);

    // Bytes taken from the system: the names and their tables, and the stack.
    std::size_t NameBytes() const;
    std::size_t StackBytes() const;

private:
    friend class VELSpecXMLNodeParser;
    struct Table;
    Table& Start();  // the table, made at the first parse
    Table* table_ = nullptr;
};

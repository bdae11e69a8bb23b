// The library's XML node tree: reference-counted elements with attributes, children and the
// character data around them, a parser for texts and files, and a file writer.
//
// The parser is deliberately not a conforming XML parser: it reads the documents that this
// library writes, and old documents, by fixed rules (prefix end-tag matching, values in double
// quotes only, no entities); every text gives a tree and nothing is ever reported.
//
// Caller errors, not checked: null tags, names or values; adding the same attribute record
// twice; inserting a node that is in a child list, or into itself or its own subtree;
// removing a node that is not a child of the node called.
#pragma once

#include <cstdio>

#include "VELXMLExport.h"

class VELSpecXMLNode;

// One attribute: a name and a value, both private copies. Belongs to the node it was added to.
class VELXML_API VELSpecXMLAttribute {
public:
    VELSpecXMLAttribute(const char* name, const char* value);
    virtual ~VELSpecXMLAttribute();
    VELSpecXMLAttribute(const VELSpecXMLAttribute&) = delete;
    VELSpecXMLAttribute& operator=(const VELSpecXMLAttribute&) = delete;

    const char* getName() const;
    const char* getValue() const;
    // Releases the old value and keeps a copy of value.
    void setValue(const char* value);

private:
    friend class VELSpecXMLNode;
    VELSpecXMLAttribute* next_ = nullptr;
    VELSpecXMLAttribute* previous_ = nullptr;
    char* name_;
    char* value_;
};

class VELXML_API VELSpecXMLNode {
public:
    // A new node with a copy of tag and one reference for the caller.
    static VELSpecXMLNode* CreateNode(const char* tag);
    // The first top-level element of text with one reference for the caller, or null when
    // the text holds no start tag. text must not be null.
    static VELSpecXMLNode* CreateFromStream(const char* text);
    // As CreateFromStream on the file's bytes; null when nothing can be read at path.
    static VELSpecXMLNode* CreateFromFile(const char* path);

    void AddRef();
    // Destroys the node and its subtree when the count reaches 0.
    void Release();

    // Writes the node and its subtree to path; 0 on success, non-zero when the file cannot be
    // opened or any write, flush or close fails.
    int writeInFile(const char* path);

    // Queries: nothing returned carries a reference; texts are the stored ones.
    const char* getTag() const;
    // All character data directly inside the element, or null (see the header comment).
    const char* getContent() const;
    const char* getFirstContent() const;
    const char* getFatherNodeContent() const;
    // Position of the first child or null; *firstContent (when given) receives the first content.
    void* getFirstNodePosition(const char** firstContent = nullptr) const;
    // The child at position (null when position is null, which is left as it is); position
    // moves to the next child and *fatherNodeContent (when given) receives the child's
    // father node content.
    VELSpecXMLNode* getNextNode(void*& position, const char** fatherNodeContent = nullptr) const;
    void* getFirstAttributePosition() const;
    // Note: a null position is a fatal error.
    VELSpecXMLAttribute* getNextAttribute(void*& position) const;
    VELSpecXMLAttribute* getAttribute(const char* name) const;
    // The value of the first attribute called name, or defaultValue itself.
    const char* getAttributeValue(const char* name, const char* defaultValue) const;

    // Edits.
    // Note: the node takes ownership of attribute (null is ignored).
    void addAttribute(VELSpecXMLAttribute* attribute);
    void setAttributeValue(const char* name, const char* value);
    void setAttributeValue(const char* name, int value);
    void setFirstContent(const char* text);
    void setFatherNodeContent(const char* text);
    // The tree adds one reference on child.
    void insertNodeAtBegin(VELSpecXMLNode& child);
    void insertNodeAtEnd(VELSpecXMLNode& child);
    // Drops the tree's reference on child (destroying it when nobody else holds it).
    void removeNode(VELSpecXMLNode& child);

    VELSpecXMLNode(const VELSpecXMLNode&) = delete;
    VELSpecXMLNode& operator=(const VELSpecXMLNode&) = delete;

protected:
    explicit VELSpecXMLNode(const char* tag);
    virtual ~VELSpecXMLNode();

private:
    int refCount_ = 1;
    VELSpecXMLNode* next_ = nullptr;
    VELSpecXMLNode* previous_ = nullptr;  // holds a reference on that node
    VELSpecXMLNode* firstChild_ = nullptr;
    VELSpecXMLNode* lastChild_ = nullptr;  // holds a reference on that node
    VELSpecXMLAttribute* firstAttribute_ = nullptr;
    VELSpecXMLAttribute* lastAttribute_ = nullptr;
    char* firstContent_ = nullptr;
    char* fatherNodeContent_ = nullptr;
    char* content_ = nullptr;
    char* tag_;
};

// The library's XML node tree: reference-counted elements with attributes, children and the
// character data around them, a parser for texts and files, and a file writer.
//
// The parser is deliberately not a conforming XML parser: it reads the documents that this
// library writes, and old documents, by fixed rules (prefix end-tag matching, values in double
// quotes only, no entities); every text gives a tree and nothing is ever reported.
//
// Caller errors, not checked: null tags, names or values; adding the same attribute record
// twice (or one that belongs to another node); inserting a node that is in a child list, or
// into itself or its own subtree; removing a node that is not a child of the node called.
//
// Reference accounting: the tree holds exactly one reference on each child. A removed child
// has no sibling links afterwards, and a child that outlives its parent (someone holds it) has
// its sibling links cleared when the parent's destruction releases it, so either may be
// inserted again. Parsing, writing and destruction are iterative: nesting depth is bounded by
// memory only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "VELXMLExport.h"

class VELSpecXMLNode;
class VELSpecXMLNodeArena;
class VELSpecXMLNodeParser;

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
    friend class VELSpecXMLNodeParser;
    // A record of a parsed tree: the record and both texts live in the tree's arena.
    struct InArena {};
    VELSpecXMLAttribute(const char* name, const char* value, InArena) noexcept
        : previousAndFlags_(kRecordInArena),
          name_(const_cast<char*>(name)),
          value_(const_cast<char*>(value)) {}
    static void Destroy(VELSpecXMLAttribute* attribute);
    VELSpecXMLAttribute* previous() const {
        return reinterpret_cast<VELSpecXMLAttribute*>(previousAndFlags_ & ~kFlagBits);
    }
    void setPrevious(VELSpecXMLAttribute* previous) {
        previousAndFlags_ =
            reinterpret_cast<std::uintptr_t>(previous) | (previousAndFlags_ & kFlagBits);
    }

    // A parsed tree holds millions of records: the two flags ride in the low bits of the
    // previous link (records are at least 8-byte aligned), keeping a record at five words.
    static constexpr std::uintptr_t kRecordInArena = 1;  // name and record are arena storage
    static constexpr std::uintptr_t kValueOnHeap = 2;    // else the value is arena storage
    static constexpr std::uintptr_t kFlagBits = 3;

    VELSpecXMLAttribute* next_ = nullptr;
    std::uintptr_t previousAndFlags_ = kValueOnHeap;  // previous attribute, null for the first
    char* name_;   // heap copy, or arena text shared with other records of the same tree
    char* value_;  // heap copy when kValueOnHeap, else arena text
};

class VELXML_API VELSpecXMLNode {
public:
    // A new node with a copy of tag and one reference for the caller; null when memory runs out.
    static VELSpecXMLNode* CreateNode(const char* tag);
    // The first top-level element of text with one reference for the caller, or null when
    // the text holds no start tag. text must not be null.
    static VELSpecXMLNode* CreateFromStream(const char* text);
    // As CreateFromStream on the file's bytes; null when nothing can be read at path.
    static VELSpecXMLNode* CreateFromFile(const char* path);

    void AddRef();
    // Destroys the node and its subtree when the count reaches 0.
    void Release();

    // Writes the node and its subtree to path; 0 on success, 1 when the file cannot be opened
    // or any write, flush or close fails (a full disk is not success).
    int writeInFile(const char* path);

    // Queries: nothing returned carries a reference; texts are the stored ones.
    const char* getTag() const;
    // All character data directly inside a parsed element, its pieces joined; null for an
    // empty-element tag and a node made by CreateNode. Set by the parser, changed by no edit.
    const char* getContent() const;
    // Character data before the first child element, or null.
    const char* getFirstContent() const;
    // Character data after this element inside its parent, up to the next element, or null.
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
    friend class VELSpecXMLNodeParser;
    // A node of a parsed tree: the node and its texts live in arena, which counts it.
    VELSpecXMLNode(const char* tag, VELSpecXMLNodeArena* arena) noexcept
        : tag_(const_cast<char*>(tag)), arena_(arena) {}
    // Frees the node's storage (heap or arena) after running its destructor.
    static void Destroy(VELSpecXMLNode* node);
    // Drops the tree's reference on every child, without recursion.
    void ReleaseChildren();
    static void SetText(char*& text, unsigned char& flags, unsigned char heapFlag,
                        const char* value);
    int write(std::FILE* file) const;

    enum : unsigned char { kTagOnHeap = 1, kFirstContentOnHeap = 2, kFatherNodeContentOnHeap = 4 };

    std::int32_t refCount_ = 1;
    unsigned char flags_ = 0;  // which texts are heap copies; the others are arena texts
    VELSpecXMLNode* next_ = nullptr;
    VELSpecXMLNode* previous_ = nullptr;  // holds a reference on that node
    VELSpecXMLNode* firstChild_ = nullptr;
    VELSpecXMLNode* lastChild_ = nullptr;  // holds a reference on that node
    VELSpecXMLAttribute* firstAttribute_ = nullptr;
    VELSpecXMLAttribute* lastAttribute_ = nullptr;
    char* firstContent_ = nullptr;
    char* fatherNodeContent_ = nullptr;
    // Set by the parser only: arena text, possibly the first content's own storage, which
    // stays valid when that is replaced (arena texts are freed with the arena only).
    char* content_ = nullptr;
    char* tag_;
    // The parsed tree's storage that holds this node, or null for a node made by CreateNode.
    VELSpecXMLNodeArena* arena_ = nullptr;
};

/// \file
/// Tag writers and value converters of feature XML documents: the pieces export appends to a
/// document, and the converters that turn a parsed document back into features.
/// Note: each tag writer appends its piece whole or, when memory runs out, not at all (no
/// exception leaves it); the targets list then lacks what the piece met.
#pragma once

#include "VELFeatureModeler.h"
#include "VELLists.h"
#include "VELSpecXMLNode.h"
#include "VELUnicodeString.h"
#include "VELUuid.h"
#include "VELXMLApi.h"

// ---------------------------------------------------------------------------------------------
// Export

/// Appends the header line "<? xml version=\"1.0\" ?> \n"; WriteXMLHeaderTag is the same.
VELXML_API void CreateStream(VELUnicodeString& text);
/// Appends the header line, as CreateStream does.
VELXML_API void WriteXMLHeaderTag(VELUnicodeString& text);
/// The text of a new UUID in a new 60-byte buffer; the caller frees it with delete[]. Null when
/// memory runs out.
VELXML_API char* CreateUUID();
/// Appends the "Package" start tag of a container document; useNames may be null.
VELXML_API void WriteContainerTag(VELUnicodeString& text, VELUnicodeString& name,
                                  VELListValVELUnicodeString* useNames);
/// Appends a "Package" start tag that holds name unchanged.
VELXML_API void WriteHeaderTag(VELUnicodeString& text, VELUnicodeString& name);
/// Appends the end tag "</tag>" and a line feed.
VELXML_API void WriteEndTag(VELUnicodeString& text, const char* tag);
/// Appends the end tag of tag; the same as the const char* form, for callers that declare
/// the tag without const.
VELXML_API void WriteEndTag(VELUnicodeString& text, char* tag);
/// Appends the "Class" start tag of a feature; a null feature handle writes nothing.
VELXML_API void WriteSpecTag(VELUnicodeString& text, VELISpecObject_var feature, VELUuid* uuid,
                             VELUnicodeString type, VELUnicodeString name, VELUnicodeString& alias,
                             VELUuid* superRef, VELUnicodeString& superName, VELUuid* referenceRef,
                             VELUuid* father, int isLiteral, int updateVersion);
/// Appends the "SpecAttribute" element of one attribute with its value elements; targets
/// receives the features that reference values point to.
VELXML_API void WriteSpecAttributeTag(VELUnicodeString& text, VELISpecAttrAccess_var access,
                                      VELISpecAttrKey_var key,
                                      VELListValVELISpecObject_var& targets);
/// Appends the value element of one value (position 0 single, 1..n in a list).
VELXML_API void WriteValue(VELUnicodeString& text, TCKind kind, VELISpecAttrAccess_var access,
                           VELISpecAttrKey_var key, VELListValVELISpecObject_var& targets,
                           int position);
/// Appends the body of a literal feature; null writes nothing.
VELXML_API void WriteLiteralTag(VELUnicodeString& text, VELSpecLiteral* literal);

// ---------------------------------------------------------------------------------------------
// Import

/// Converts one feature element; returns the feature's implementation object with one
/// reference for the caller, or null when no feature could be created.
VELXML_API VELBaseUnknown* ConvertClass(VELBaseUnknown* container, VELSpecXMLNode* root,
                                        VELSpecXMLNode* classNode,
                                        VELListValVELUnicodeString& uuidList,
                                        VELListPtrVELBaseUnknown& objectList);
/// Converts one attribute element of feature (null allowed: only the keywords are checked).
VELXML_API void ConvertSpecAttribute(VELBaseUnknown* feature, VELBaseUnknown* container,
                                     VELSpecXMLNode* root, VELSpecXMLNode* attributeNode,
                                     VELListValVELUnicodeString& uuidList,
                                     VELListPtrVELBaseUnknown& objectList);
/// Sets one value from the texts of a value element: 0 set (or type without handler),
/// 1 nothing set (External, unresolved reference), E_INVALIDARG for a null access or key.
VELXML_API long WriteAttributeValue(VELBaseUnknown* feature, VELBaseUnknown* container,
                                    VELSpecXMLNode* root, TCKind type, const char* value,
                                    const char* base64Value, VELISpecAttrAccess* access,
                                    VELISpecAttrKey* key, VELListValVELUnicodeString& uuidList,
                                    VELListPtrVELBaseUnknown& objectList);
/// Sets a literal's value from text and marks it for rebuilding; null literal does nothing.
VELXML_API void WriteLiteralValue(TCKind type, const char* text, VELSpecLiteral* literal);

/// A small query over node trees: a program of opcodes and text operands ended by a 0 word.
class VELXML_API VELSpecXMLNodeQuery {
public:
    /// The words of a program: each opcode is followed by its text operands.
    enum Opcode : long {
        End = 0,
        MatchTag = 1,
        HasAttribute = 2,
        MatchAttribute = 3,
        EachChild = 5
    };

    /// The program EachChild, MatchTag tag, MatchAttribute name value, End.
    VELSpecXMLNodeQuery(const char* tag, const char* attributeName, const char* attributeValue);
    virtual ~VELSpecXMLNodeQuery();
    VELSpecXMLNodeQuery(const VELSpecXMLNodeQuery&) = delete;
    VELSpecXMLNodeQuery& operator=(const VELSpecXMLNodeQuery&) = delete;

    /// Replaces the program by first and the further words (opcodes as long, operands as
    /// const char*), ended by a 0 word; clears the matches. The operand texts are copied; an
    /// opcode without known operands ends the program (it never passes).
    void SetQuery(long first, ...);
    /// Clears the matches, runs the program on node; the first match or null.
    VELSpecXMLNode* FindFirst(VELSpecXMLNode* node);
    /// Matches of the last search, 0-based, in the order found.
    int MatchCount() const { return count_; }
    /// Match i (0 to MatchCount() - 1) of the last search; no reference for the caller.
    VELSpecXMLNode* GetMatch(int i) const { return matches_[i]; }

protected:
    /// Runs the program from word position on node, recording the nodes that pass.
    void Match(VELSpecXMLNode* node, int position);

private:
    void AppendMatch(VELSpecXMLNode* node);

    void** program_ = nullptr;  ///< words: opcodes stored as integers, operands as texts
    VELSpecXMLNode** matches_ = nullptr;
    int count_ = 0;
    int room_ = 0;
};

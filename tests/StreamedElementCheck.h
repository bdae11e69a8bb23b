// Checks of an element parsed on its own, shared by the streamed import's tests and its fuzz
// target: what the parse gives is held against the element of the whole text's tree.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "VELSpecXMLNodeCompact.h"
#include "XMLTreeDump.h"

// The first "Uuid" of an element as the import reads it, read attribute by attribute, or null.
inline const char* FirstUuid(const VELSpecXMLNode& element) {
    void* position = element.getFirstAttributePosition();
    while (position) {
        const VELSpecXMLAttribute* attribute = element.getNextAttribute(position);
        if (std::strcmp(attribute->getName(), "Uuid") == 0) return attribute->getValue();
    }
    return nullptr;
}

// The element at text parsed a child at a time (ParseElementStart, ParseNextChild) against
// expected, the element of the whole text: the same start tag and children, no character data,
// and the element holding its last child alone. Between two children, the element at
// aboveText is parsed on top and released, as a conversion of a reference does, so that each
// child takes the storage given back under it. Gives what differs first, empty when nothing.
inline std::string ChildrenOneAtATimeDiffer(VELSpecXMLParseSession& session, const char* text,
                                            std::size_t length, std::size_t elementLength,
                                            const VELSpecXMLNode& expected, const char* aboveText,
                                            std::size_t aboveLength,
                                            std::size_t aboveElementLength) {
    VELSpecXMLChildCursor cursor;
    VELSpecXMLNode* element = session.ParseElementStart(text, length, elementLength, cursor);
    std::string differs;
    if (DumpElements(element) != DumpElements(&expected, false)) {
        differs = "start tag " + DumpElements(element);
    } else if (!HoldsNoCharacterData(*element)) {
        differs = "character data in the start tag";
    }
    void* position = expected.getFirstNodePosition();
    for (int k = 0; differs.empty(); ++k) {
        VELSpecXMLNode* child = session.ParseNextChild(element, text, length, cursor);
        VELSpecXMLNode* expectedChild = position ? expected.getNextNode(position) : nullptr;
        const std::string at = "child " + std::to_string(k) + ": ";
        if (DumpElements(child) != DumpElements(expectedChild)) {
            differs = at + DumpElements(child) + " against " + DumpElements(expectedChild);
            break;
        }
        if (!child) break;
        void* only = element->getFirstNodePosition();
        if (element->getNextNode(only) != child || only != nullptr) {
            differs = at + "the element does not hold its last child alone";
        } else if (!HoldsNoCharacterData(*child)) {
            differs = at + "character data";
        }
        session.ParseElement(aboveText, aboveLength, aboveElementLength)->Release();
    }
    element->Release();
    return differs;
}

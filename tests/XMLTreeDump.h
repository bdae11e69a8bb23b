// A compact text of a node tree for the tests: tag, [name=value,...] attributes, 'content'
// (absent when null), then {"first content" child "father node content" child ...} when the
// node has a first content or children.
#pragma once

#include <string>

#include "VELSpecXMLNode.h"

// The node's tag and its [name=value,...] attributes (no brackets without attributes).
inline std::string DumpTagAndAttributes(const VELSpecXMLNode& node) {
    std::string out = node.getTag();
    void* attributePosition = node.getFirstAttributePosition();
    if (attributePosition == nullptr) return out;
    out += '[';
    for (bool first = true; attributePosition != nullptr; first = false) {
        VELSpecXMLAttribute* attribute = node.getNextAttribute(attributePosition);
        if (!first) out += ',';
        out += attribute->getName();
        out += '=';
        out += attribute->getValue();
    }
    return out + ']';
}

// withContent false leaves the contents out: the writer does not write them.
inline std::string DumpTree(const VELSpecXMLNode* node, bool withContent = true) {
    if (node == nullptr) return "null";
    std::string out = DumpTagAndAttributes(*node);
    if (withContent && node->getContent() != nullptr)
        out += std::string("'") + node->getContent() + "'";
    const char* firstContent = nullptr;
    void* position = node->getFirstNodePosition(&firstContent);
    if (firstContent == nullptr && position == nullptr) return out;
    out += '{';
    std::string items;
    if (firstContent != nullptr) items += std::string("\"") + firstContent + "\"";
    while (position != nullptr) {
        const char* fatherNodeContent = nullptr;
        VELSpecXMLNode* child = node->getNextNode(position, &fatherNodeContent);
        if (!items.empty()) items += ' ';
        items += DumpTree(child, withContent);
        if (fatherNodeContent != nullptr) items += std::string(" \"") + fatherNodeContent + "\"";
    }
    out += items + '}';
    return out;
}

// The dump of a returned top-level element, with its father node content after " ~".
inline std::string DumpTopElement(const VELSpecXMLNode* node) {
    std::string out = DumpTree(node);
    if (node != nullptr && node->getFatherNodeContent() != nullptr)
        out += std::string(" ~\"") + node->getFatherNodeContent() + "\"";
    return out;
}

// The elements of a tree alone: tag, [name=value,...] attributes, then {child child ...} when
// the node has children (no character data); withChildren false stops after the attributes.
inline std::string DumpElements(const VELSpecXMLNode* node, bool withChildren = true) {
    if (node == nullptr) return "null";
    std::string out = DumpTagAndAttributes(*node);
    void* position = withChildren ? node->getFirstNodePosition() : nullptr;
    if (position == nullptr) return out;
    out += '{';
    for (bool first = true; position != nullptr; first = false) {
        if (!first) out += ' ';
        out += DumpElements(node->getNextNode(position));
    }
    return out + '}';
}

// Whether node and its subtree have empty contents (or none, as empty elements) and no pieces
// of character data.
inline bool HoldsNoCharacterData(const VELSpecXMLNode& node) {
    const char* firstContent = nullptr;
    void* position = node.getFirstNodePosition(&firstContent);
    const char* content = node.getContent();
    if ((content != nullptr && *content != '\0') || firstContent != nullptr) return false;
    while (position) {
        const char* fatherNodeContent = nullptr;
        VELSpecXMLNode* child = node.getNextNode(position, &fatherNodeContent);
        if (fatherNodeContent != nullptr || !HoldsNoCharacterData(*child)) return false;
    }
    return true;
}

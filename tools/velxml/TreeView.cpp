// The views of a node tree printed by `velxml tree` (see TreeView.h). Both walks are iterative
// (an explicit stack of open elements), since the depth of a tree follows its document.
#include "TreeView.h"

#include <cstring>
#include <string>
#include <vector>

#include "TextEscape.h"

namespace {

// An element whose children are being written; position designates the next child.
struct OpenElement {
    const VELSpecXMLNode* node;
    void* position;
};

void AppendJsonElementHead(std::string& out, const VELSpecXMLNode& node) {
    out += "{\"tag\":";
    AppendJsonString(out, node.getTag());
    out += ",\"attributes\":[";
    void* position = node.getFirstAttributePosition();
    for (bool first = true; position != nullptr; first = false) {
        const VELSpecXMLAttribute* attribute = node.getNextAttribute(position);
        if (!first) out += ',';
        out += '[';
        AppendJsonString(out, attribute->getName());
        out += ',';
        AppendJsonString(out, attribute->getValue());
        out += ']';
    }
    out += "],\"content\":";
    AppendJsonString(out, node.getContent());
    out += ",\"firstContent\":";
    AppendJsonString(out, node.getFirstContent());
    out += ",\"fatherNodeContent\":";
    AppendJsonString(out, node.getFatherNodeContent());
    out += ",\"children\":[";
}

// True when text holds something other than blanks and line ends.
bool HoldsText(const char* text) {
    return text != nullptr && text[std::strspn(text, " \t\r\n")] != '\0';
}

// Indentation stops growing at this depth, so that the outline of a document nested n deep
// grows with n rather than n squared; deeper lines show their depth as a number instead.
constexpr std::size_t kMaxIndentLevels = 64;

void AppendIndent(std::string& out, std::size_t depth) {
    if (depth <= kMaxIndentLevels) {
        out.append(2 * depth, ' ');
        return;
    }
    out.append(2 * kMaxIndentLevels, ' ');
    out += '[';
    out += std::to_string(depth);
    out += "] ";
}

void AppendOutlineElement(std::string& out, const VELSpecXMLNode& node, std::size_t depth) {
    AppendIndent(out, depth);
    const char* tag = node.getTag();
    // A tag is shown bare unless it would read wrongly (empty, or holding blanks or quotes).
    if (*tag != '\0' && std::strpbrk(tag, " \t\r\n\"\\") == nullptr) {
        std::string quoted;
        AppendQuotedText(quoted, tag);
        out.append(quoted, 1, quoted.size() - 2);
    } else {
        AppendQuotedText(out, tag);
    }
    void* position = node.getFirstAttributePosition();
    while (position != nullptr) {
        const VELSpecXMLAttribute* attribute = node.getNextAttribute(position);
        out += ' ';
        std::string name;
        AppendQuotedText(name, attribute->getName());
        out.append(name, 1, name.size() - 2);
        out += '=';
        AppendQuotedText(out, attribute->getValue());
    }
    out += '\n';
}

void AppendOutlineText(std::string& out, const char* text, std::size_t depth) {
    if (!HoldsText(text)) return;
    AppendIndent(out, depth);
    out += "text ";
    AppendQuotedText(out, text);
    out += '\n';
}

}  // namespace

void WriteTreeJson(const VELSpecXMLNode& root, OutputSink& sink) {
    std::string& out = sink.Buffer();
    std::vector<OpenElement> open;
    AppendJsonElementHead(out, root);
    open.push_back({&root, root.getFirstNodePosition()});
    bool firstChild = true;
    while (!open.empty()) {
        OpenElement& top = open.back();
        if (top.position == nullptr) {
            out += "]}";
            open.pop_back();
            firstChild = false;
            continue;
        }
        const VELSpecXMLNode* child = top.node->getNextNode(top.position);
        if (!firstChild) out += ',';
        AppendJsonElementHead(out, *child);
        open.push_back({child, child->getFirstNodePosition()});
        firstChild = true;
        sink.FlushIfLarge();
    }
    out += '\n';
}

void WriteTreeOutline(const VELSpecXMLNode& root, OutputSink& sink) {
    // An element of the outline with the text that follows it inside its parent, which is
    // shown once the element's own subtree has been written.
    struct OutlineElement {
        const VELSpecXMLNode* node;
        void* position;
        const char* trailingText;
    };
    std::string& out = sink.Buffer();
    std::vector<OutlineElement> open;
    AppendOutlineElement(out, root, 0);
    AppendOutlineText(out, root.getFirstContent(), 1);
    open.push_back({&root, root.getFirstNodePosition(), root.getFatherNodeContent()});
    while (!open.empty()) {
        OutlineElement& top = open.back();
        const std::size_t depth = open.size();  // of the children of top
        if (top.position == nullptr) {
            AppendOutlineText(out, top.trailingText, depth - 1);
            open.pop_back();
            continue;
        }
        const char* trailingText = nullptr;
        const VELSpecXMLNode* child = top.node->getNextNode(top.position, &trailingText);
        AppendOutlineElement(out, *child, depth);
        AppendOutlineText(out, child->getFirstContent(), depth + 1);
        open.push_back({child, child->getFirstNodePosition(), trailingText});
        sink.FlushIfLarge();
    }
}

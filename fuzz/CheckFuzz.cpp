// Fuzzes the document check with any bytes: nothing may crash, leak or read past them, and every
// record must lie within the text, its line and column those of its offset. The same bytes go
// through the parser, whose elements' positions must name their own '<'.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VELSpecXMLNode.h"
#include "VELSpecXMLNodePosition.h"
#include "VELXMLCheck.h"

namespace {

// Line and column of offset in text, counted plainly.
void PlaceOf(const char* text, std::size_t offset, std::size_t& line, std::size_t& column) {
    line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    column = offset - lineStart + 1;
}

void CheckRecords(const char* text, std::size_t size) {
    VELXMLDocumentCheck check;
    if (!check.Check(text, size)) std::abort();
    std::size_t last = 0;
    for (const VELXMLCheckRecord& record : check.Records()) {
        if (record.offset > size || record.offset < last || record.message.empty()) std::abort();
        last = record.offset;
        std::size_t line = 0;
        std::size_t column = 0;
        PlaceOf(text, record.offset, line, column);
        if (record.line != line || record.column != column) std::abort();
    }
}

void CheckPositions(const std::string& text) {
    VELSpecXMLNode* root = VELSpecXMLNode::CreateFromStream(text.c_str());
    if (root == nullptr) return;
    // Iterative: fuzzed trees can be deep.
    std::vector<const VELSpecXMLNode*> stack = {root};
    while (!stack.empty()) {
        const VELSpecXMLNode* node = stack.back();
        stack.pop_back();
        VELSpecXMLNodePosition position;
        if (!VELGetSpecXMLNodePosition(*node, position)) std::abort();
        if (position.offset >= text.size() || text[position.offset] != '<') std::abort();
        std::size_t line = 0;
        std::size_t column = 0;
        PlaceOf(text.c_str(), position.offset, line, column);
        if (position.line != line || position.column != column) std::abort();
        void* at = node->getFirstNodePosition();
        while (at != nullptr) stack.push_back(node->getNextNode(at));
    }
    root->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    CheckRecords(text, size);
    // The parser reads up to the first NUL.
    CheckPositions(std::string(text, std::find(text, text + size, '\0')));
    return 0;
}

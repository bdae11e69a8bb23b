// Positions of parsed elements (see VELSpecXMLNodePosition.h).
#include "VELSpecXMLNodePosition.h"

#include <algorithm>
#include <cstring>

#include "VELSpecXMLNodeArena.h"

// Reads the node's private links to its tree's storage.
class VELSpecXMLNodePositionReader {
public:
    // The offset of node's '<' in its tree's copy of the text, or false for a node made by
    // CreateNode. A parsed node's tag lies in the copy right after its '<'.
    static bool OffsetOf(const VELSpecXMLNode& node, const VELSpecXMLNodeArena*& arena,
                         std::size_t& offset) {
        arena = node.arena();
        if (arena == nullptr || node.onHeap(VELSpecXMLNode::kTagOnHeap) || arena->Copy() == nullptr)
            return false;
        const char* tag = node.tag_;
        const char* copy = arena->Copy();
        if (tag <= copy) return false;
        offset = static_cast<std::size_t>(tag - copy) - 1;
        return true;
    }
};

bool VELGetSpecXMLNodePosition(const VELSpecXMLNode& node, VELSpecXMLNodePosition& position) {
    const VELSpecXMLNodeArena* arena = nullptr;
    std::size_t offset = 0;
    if (!VELSpecXMLNodePositionReader::OffsetOf(node, arena, offset)) return false;
    // Line feeds still in the copy, and those that the parser overwrote with a NUL.
    const char* copy = arena->Copy();
    std::size_t line = 1;
    std::size_t lineStart = 0;
    const char* at = copy;
    const char* end = copy + offset;
    while (at < end) {
        const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (found == nullptr) break;
        at = static_cast<const char*>(found) + 1;
        ++line;
        lineStart = static_cast<std::size_t>(at - copy);
    }
    const std::size_t* noted = arena->NotedLineFeeds();
    const std::size_t* notedEnd =
        std::lower_bound(noted, noted + arena->NotedLineFeedCount(), offset);
    line += static_cast<std::size_t>(notedEnd - noted);
    if (notedEnd != noted && notedEnd[-1] + 1 > lineStart) lineStart = notedEnd[-1] + 1;
    position.offset = offset;
    position.line = line;
    position.column = offset - lineStart + 1;
    return true;
}

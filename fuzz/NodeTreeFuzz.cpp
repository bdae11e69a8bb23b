// Fuzzes CreateFromStream with any bytes, then writes the tree and reads the file back: nothing
// may crash, leak or read past the text, and a tree that meets the writer's round-trip
// conditions must come back the same. The tree parsed without a copy of the text must be the
// same tree, contents included.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "VELSpecXMLNode.h"
#include "VELSpecXMLNodeCompact.h"

namespace {

// Whether the writer's output must parse back to the same tags, attributes and texts: no tag
// with a blank or '>' or ending in '/', no name with a blank or '=', no value with a quote or
// '>', no text with a '<'. Iterative: fuzzed trees can be deep.
bool RoundTrips(const VELSpecXMLNode* root) {
    auto plain = [](const char* text, const char* forbidden) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
            if (*p <= 32 || *p >= 128) {
                if (std::strchr(forbidden, ' ') != nullptr) return false;
            } else if (std::strchr(forbidden, *p) != nullptr) {
                return false;
            }
        }
        return true;
    };
    std::vector<const VELSpecXMLNode*> pending{root};
    while (!pending.empty()) {
        const VELSpecXMLNode* node = pending.back();
        pending.pop_back();
        const char* tag = node->getTag();
        std::size_t length = std::strlen(tag);
        if (!plain(tag, " >") || (length > 0 && tag[length - 1] == '/')) return false;
        // A tag that the parser reads as an end tag or that ends early cannot come back.
        if (length == 0 || tag[0] == '/') return false;
        void* attributes = node->getFirstAttributePosition();
        while (attributes != nullptr) {
            VELSpecXMLAttribute* attribute = node->getNextAttribute(attributes);
            if (!plain(attribute->getName(), " =\">") || !plain(attribute->getValue(), "\">"))
                return false;
        }
        const char* text = nullptr;
        void* position = node->getFirstNodePosition(&text);
        if (text != nullptr && std::strchr(text, '<') != nullptr) return false;
        while (position != nullptr) {
            const char* after = nullptr;
            pending.push_back(node->getNextNode(position, &after));
            if (after != nullptr && std::strchr(after, '<') != nullptr) return false;
        }
    }
    return true;
}

// Tags, attributes and the texts between elements, as one string (contents and the root's
// father node content left out unless withContents: the writer does not write them).
// Iterative.
std::string Shape(const VELSpecXMLNode* root, bool withContents = false) {
    enum class Step { kOpen, kClose, kFatherNodeContent };
    std::string out;
    std::vector<std::pair<const VELSpecXMLNode*, Step>> pending{{root, Step::kOpen}};
    while (!pending.empty()) {
        auto [node, step] = pending.back();
        pending.pop_back();
        if (step == Step::kClose) {
            out += ")";
            continue;
        }
        if (step == Step::kFatherNodeContent) {
            const char* text = node->getFatherNodeContent();
            out += std::string("~") + (text != nullptr ? text : "") + "~";
            continue;
        }
        out += "(";
        out += node->getTag();
        if (withContents && node->getContent() != nullptr)
            out += std::string("'") + node->getContent() + "'";
        void* attributes = node->getFirstAttributePosition();
        while (attributes != nullptr) {
            VELSpecXMLAttribute* attribute = node->getNextAttribute(attributes);
            out += std::string("|") + attribute->getName() + "=" + attribute->getValue();
        }
        const char* text = nullptr;
        void* position = node->getFirstNodePosition(&text);
        out += std::string("~") + (text != nullptr ? text : "") + "~";
        pending.push_back({node, Step::kClose});
        std::vector<const VELSpecXMLNode*> children;
        while (position != nullptr) children.push_back(node->getNextNode(position));
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            pending.push_back({*child, Step::kFatherNodeContent});
            pending.push_back({*child, Step::kOpen});
        }
    }
    return out;
}

// In the system's temporary folder (TMPDIR when set); removed again after each input.
std::string TemporaryPath() {
    return (std::filesystem::temp_directory_path() /
            ("velxml-nodetree-fuzz-" + std::to_string(getpid()) + ".xml"))
        .string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy with its NUL, so that a read past the text is caught.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    VELSpecXMLNode* node = VELSpecXMLNode::CreateFromStream(text.data());
    if (node == nullptr) return 0;
    static const std::string path = TemporaryPath();
    if (node->writeInFile(path.c_str()) != 0) std::abort();
    VELSpecXMLNode* back = VELSpecXMLNode::CreateFromFile(path.c_str());
    std::remove(path.c_str());
    if (RoundTrips(node)) {
        if (back == nullptr || Shape(back) != Shape(node)) std::abort();
    }
    if (back != nullptr) back->Release();
    VELSpecXMLNode* compact = VELCreateCompactSpecXMLTree(text.data());
    if (compact == nullptr || Shape(compact, true) != Shape(node, true)) std::abort();
    compact->Release();
    node->Release();
    return 0;
}

// The node query: a small program of words run against a node and its children, collecting
// the nodes that match.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VELSpecXMLNode.h"
#include "VELXMLServices.h"

// The program is one block: the words, then copies of the operand texts that they point to,
// so a query never depends on the lifetime of the caller's texts.

namespace {

void* OpcodeWord(long opcode) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(opcode));
}

long WordOpcode(void* word) {
    return static_cast<long>(reinterpret_cast<std::intptr_t>(word));
}

// Number of text operands that follow an opcode; -1 for an opcode that ends the reading.
int OperandCount(long opcode) {
    switch (opcode) {
        case VELSpecXMLNodeQuery::MatchTag:
        case VELSpecXMLNodeQuery::HasAttribute:
            return 1;
        case VELSpecXMLNodeQuery::MatchAttribute:
            return 2;
        case VELSpecXMLNodeQuery::EachChild:
            return 0;
        default:
            return -1;
    }
}

struct ProgramWord {
    long opcode;
    const char* text;  // the operand, or null for an opcode word
};

// Copies words into one block: the words ended by a 0 word, then the texts.
void** BuildProgram(const std::vector<ProgramWord>& words) {
    std::size_t textBytes = 0;
    for (const ProgramWord& w : words) {
        if (w.text) textBytes += std::strlen(w.text) + 1;
    }
    std::size_t wordBytes = (words.size() + 1) * sizeof(void*);
    auto** program = static_cast<void**>(::operator new(wordBytes + textBytes));
    char* texts = reinterpret_cast<char*>(program) + wordBytes;
    std::size_t i = 0;
    for (const ProgramWord& w : words) {
        if (w.text) {
            std::size_t n = std::strlen(w.text) + 1;
            std::memcpy(texts, w.text, n);
            program[i++] = texts;
            texts += n;
        } else {
            program[i++] = OpcodeWord(w.opcode);
        }
    }
    program[i] = nullptr;
    return program;
}

}  // namespace

VELSpecXMLNodeQuery::VELSpecXMLNodeQuery(const char* tag, const char* attributeName,
                                         const char* attributeValue) {
    program_ = BuildProgram({{EachChild, nullptr},
                             {MatchTag, nullptr},
                             {0, tag ? tag : ""},
                             {MatchAttribute, nullptr},
                             {0, attributeName ? attributeName : ""},
                             {0, attributeValue ? attributeValue : ""}});
}

VELSpecXMLNodeQuery::~VELSpecXMLNodeQuery() {
    ::operator delete(program_);
    delete[] matches_;
}

void VELSpecXMLNodeQuery::SetQuery(long first, ...) {
    std::vector<ProgramWord> words;
    va_list args;
    va_start(args, first);
    long opcode = first;
    // Operands are read by the opcode before them; an opcode that takes no known operands
    // ends the program, since the words after it could not be told apart.
    while (opcode != End) {
        int operands = OperandCount(opcode);
        words.push_back({opcode, nullptr});
        if (operands < 0) break;
        for (int i = 0; i < operands; ++i) {
            const char* text = va_arg(args, const char*);
            words.push_back({0, text ? text : ""});
        }
        opcode = va_arg(args, long);
    }
    va_end(args);
    ::operator delete(program_);
    program_ = BuildProgram(words);
    count_ = 0;
}

VELSpecXMLNode* VELSpecXMLNodeQuery::FindFirst(VELSpecXMLNode* node) {
    count_ = 0;
    Match(node, 0);
    return count_ > 0 ? matches_[0] : nullptr;
}

// Recursion follows the program's EachChild words, never the depth of the document; children
// are walked in a loop.
void VELSpecXMLNodeQuery::Match(VELSpecXMLNode* node, int position) {
    if (!node) return;
    for (;;) {
        void* word = program_[position];
        if (!word) {
            AppendMatch(node);
            return;
        }
        switch (WordOpcode(word)) {
            case MatchTag: {
                const char* tag = static_cast<const char*>(program_[position + 1]);
                if (std::strcmp(node->getTag(), tag) != 0) return;
                position += 2;
                break;
            }
            case HasAttribute:
                if (!node->getAttribute(static_cast<const char*>(program_[position + 1]))) return;
                position += 2;
                break;
            case MatchAttribute: {
                const char* value = node->getAttributeValue(
                    static_cast<const char*>(program_[position + 1]), nullptr);
                if (!value ||
                    std::strcmp(value, static_cast<const char*>(program_[position + 2])) != 0)
                    return;
                position += 3;
                break;
            }
            case EachChild: {
                void* child = node->getFirstNodePosition();
                while (child) Match(node->getNextNode(child), position + 1);
                return;
            }
            default:
                return;
        }
    }
}

void VELSpecXMLNodeQuery::AppendMatch(VELSpecXMLNode* node) {
    if (count_ == room_) {
        int room = room_ == 0 ? 10 : room_ + room_ / 2;
        auto* grown = new VELSpecXMLNode*[static_cast<std::size_t>(room)];
        if (count_ > 0) std::memcpy(grown, matches_, sizeof(VELSpecXMLNode*) * count_);
        delete[] matches_;
        matches_ = grown;
        room_ = room;
    }
    matches_[count_++] = node;
}

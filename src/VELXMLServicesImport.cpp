// The import converters of feature documents: the exported entry points over the import
// engine, literal and comma-double decoding, attribute stamps and the node query.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "VELSystem.h"
#include "VELXMLServices.h"
#include "VELXMLServicesImportInternal.h"

namespace {

// Made once at load time, as every comma-double test of a non-ASCII text needs them.
const VELUnicodeString kExponentMark("e");
const VELUnicodeString kComma(",");

// "%.14e" puts one digit, the separator and fourteen digits in front of the "e".
constexpr int kSeparatorDistance = 15;

// The comma test on the string type, for texts that hold more than ASCII.
int ConvertCommaDoubleText(const char* text, double* value) {
    VELUnicodeString number(text);
    int exponent = number.SearchSubString(kExponentMark, 0, 1);
    if (exponent < 0) return 0;
    int comma = number.SearchSubString(kComma, exponent, 2);
    if (comma < 0 || comma != exponent - kSeparatorDistance) return 0;
    VELUnicodeString head(number);
    head.Resize(comma);
    std::string replaced = number.str();
    replaced[head.view().size()] = '.';
    double read = 0.0;
    VELXMLScanDouble(replaced.c_str(), read);
    *value = read;
    return 1;
}

}  // namespace

int ConvertCommaDouble(const char* text, double* value) {
    if (!text || !value) return 0;
    const char* exponent = std::strchr(text, 'e');
    if (!exponent) return 0;
    const char* comma = nullptr;
    for (const char* p = exponent; p > text;) {
        if (*--p == ',') {
            comma = p;
            break;
        }
    }
    if (!comma) return 0;
    // Distances count characters; between the comma and the "e" of an ASCII text they are
    // bytes, and anything else takes the string type's own counting.
    for (const char* p = comma; p < exponent; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80) return ConvertCommaDoubleText(text, value);
    }
    if (exponent - comma != kSeparatorDistance) return 0;
    std::string number(text);
    number[static_cast<std::size_t>(comma - text)] = '.';
    double read = 0.0;
    VELXMLScanDouble(number.c_str(), read);
    *value = read;
    return 1;
}

namespace {

// No exception leaves the library: when memory runs out the converters give what they give
// for work that could not be done.
template <class Result, class Work>
Result GuardAllocation(Result failure, Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return failure;
    } catch (const std::length_error&) {
        return failure;
    }
}

}  // namespace

// Builds the literal's value from text and marks the literal for rebuilding.
void VELXMLWriteLiteralText(TCKind type, const char* text, VELSpecLiteral* literal) {
    VELDrxValue value;
    switch (type) {
        case tk_long:
        case tk_integer:
            value.SetInteger(VELXMLReadDecimalInt(text));
            break;
        case tk_string:
            value.SetString(VELUnicodeString(text));
            break;
        default: {
            double number = 0.0;
            if (!ConvertCommaDouble(text, &number)) number = VELXMLReadDouble(text);
            value.SetDouble(number);
            break;
        }
    }
    literal->SetValue(value, 0);
    if (!literal->MustBeRebuilt()) literal->NotifyImpact(VELSpecRoot::UpdateEvent(), nullptr);
    literal->SetMustBeRebuilt(1);
}

void WriteLiteralValue(TCKind type, const char* text, VELSpecLiteral* literal) {
    // A value element without its "Value" text carries nothing to set.
    if (!literal || !text) return;
    GuardAllocation(0, [&] {
        VELXMLWriteLiteralText(type, text, literal);
        return 0;
    });
}

void VELXMLSetAttributeStamp(VELISpecAttrAccess* access, VELISpecAttrKey* key, int stamp) {
    if (!access) return;
    VELBaseUnknown* impl = access->GetImpl(0);
    VELXMLStampAttribute(impl ? VELAsSpecVirtualRoot(impl) : nullptr, key, stamp);
}

void VELXMLStampAttribute(VELSpecVirtualRoot* root, VELISpecAttrKey* key, int stamp) {
    if (!root || !key) return;
    VELSpecObject* feature = root->GetSpecObject();
    if (!feature) feature = dynamic_cast<VELSpecObject*>(root);
    if (!feature || !feature->IsASpecObject()) return;
    VELDrxAttrKey attributeKey(key->GetImpl(0));
    if (VELValRoot* values = feature->GetValRoot(attributeKey, 0)) values->SetUpdateStamp(stamp);
}

void SetAttributeUpdateStamp(VELISpecAttrAccess_var access, VELISpecAttrKey_var key, int stamp) {
    VELXMLSetAttributeStamp(access, key, stamp);
}

VELBaseUnknown* ConvertClass(VELBaseUnknown* container, VELSpecXMLNode* root,
                             VELSpecXMLNode* classNode, VELListValVELUnicodeString& uuidList,
                             VELListPtrVELBaseUnknown& objectList) {
    return GuardAllocation<VELBaseUnknown*>(nullptr, [&] {
        VELXMLImporter importer(container, root, uuidList, objectList);
        return importer.ConvertClass(classNode);
    });
}

void ConvertSpecAttribute(VELBaseUnknown* feature, VELBaseUnknown* container, VELSpecXMLNode* root,
                          VELSpecXMLNode* attributeNode, VELListValVELUnicodeString& uuidList,
                          VELListPtrVELBaseUnknown& objectList) {
    GuardAllocation(0, [&] {
        VELXMLImporter importer(container, root, uuidList, objectList);
        importer.ConvertSpecAttribute(feature, attributeNode);
        return 0;
    });
}

long WriteAttributeValue(VELBaseUnknown* /*feature*/, VELBaseUnknown* container,
                         VELSpecXMLNode* root, TCKind type, const char* value,
                         const char* base64Value, VELISpecAttrAccess* access, VELISpecAttrKey* key,
                         VELListValVELUnicodeString& uuidList,
                         VELListPtrVELBaseUnknown& objectList) {
    return GuardAllocation(1L, [&] {
        VELXMLImporter importer(container, root, uuidList, objectList);
        return importer.WriteAttributeValue(type, value, base64Value, access, key);
    });
}

// ---------------------------------------------------------------------------------------------
// VELSpecXMLNodeQuery
//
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

// VELXMLLoader: a whole model read back from its container document. The feature elements go
// through the import engine; this unit adds the identities, the links that the feature import
// leaves out, the catalog uses, the problem list, the member order and the rollback.
#include "VELXMLLoad.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "VELSpecXMLNodeCompact.h"
#include "VELXMLServices.h"
#include "VELXMLServicesImportInternal.h"
#include "VELXMLServicesImportStream.h"

VELXMLCatalogResolver::~VELXMLCatalogResolver() = default;

VELXMLLoader::VELXMLLoader() = default;

VELXMLLoader::~VELXMLLoader() = default;

namespace {

// Thrown by a session to refuse the document; the load rolls the container back.
struct LoadRefused {};

bool IsText(const char* text, const char* keyword) {
    return text && std::strcmp(text, keyword) == 0;
}

std::string Quoted(const char* text) {
    std::string quoted = "\"";
    quoted += text ? text : "";
    quoted += '"';
    return quoted;
}

// A whole decimal number within [low, high] (no blank, no sign other than '-'); null passes.
// Documents hold short numbers nearly always: up to 18 digits are read here without measuring
// the text first; a longer text takes the general reader.
inline bool IsDecimalText(const char* text, long long low, long long high) {
    if (!text) return true;
    const bool negative = *text == '-';
    const char* p = negative ? text + 1 : text;
    long long value = 0;
    int digits = 0;
    for (; digits < 18; ++digits, ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (digit > 9) break;
        value = value * 10 + static_cast<long long>(digit);
    }
    if (*p == '\0') {
        if (negative) value = -value;
        return digits > 0 && value >= low && value <= high;
    }
    if (digits < 18) return false;
    const char* end = p + std::strlen(p);
    long long whole = 0;
    const auto read = std::from_chars(text, end, whole);
    return read.ec == std::errc() && read.ptr == end && whole >= low && whole <= high;
}

// The value of each hexadecimal digit, kNoHexDigit for any other byte (the terminating NUL
// included).
constexpr unsigned char kNoHexDigit = 0xFF;
constexpr auto kHexValues = [] {
    std::array<unsigned char, 256> values{};
    for (unsigned char& v : values) v = kNoHexDigit;
    for (int c = '0'; c <= '9'; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        values[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 'A' + 10);
    return values;
}();

// The four bytes of the eight hexadecimal digits at text (all eight within the text), all at
// once on a little-endian machine, where the first character is the lowest byte of the word;
// false when any is no such digit. upper gains the high bit of each byte that is a letter in
// upper case.
bool ReadEightHexDigits(const char* text, unsigned char* bytes, std::uint64_t& upper) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::uint64_t word = 0;
    std::memcpy(&word, text, 8);
    if (word & kHighBits) return false;
    // The high bit of each byte that is at least c (every byte is below 0x80, so no sum
    // carries into the next byte).
    const auto atLeast = [](std::uint64_t w, unsigned c) {
        return (w + (0x80 - c) * kOnes) & kHighBits;
    };
    const std::uint64_t digit = atLeast(word, '0') & ~atLeast(word, '9' + 1);
    const std::uint64_t lower = word | (0x20 * kOnes);  // 'A' to 'F' become 'a' to 'f'
    const std::uint64_t letter = atLeast(lower, 'a') & ~atLeast(lower, 'f' + 1);
    if ((digit | letter) != kHighBits) return false;
    // A letter in lower case has the bit 0x20, which the shift puts where the high bit is.
    upper |= letter & ~(word << 2);
    // A digit's low half is its value; a letter's is its value less nine.
    const std::uint64_t nibbles = (word & (0x0F * kOnes)) + (letter >> 7) * 9;
    // Each pair of characters to one byte, the first the high half; then the four bytes
    // side by side.
    std::uint64_t pairs =
        ((nibbles & 0x00FF00FF00FF00FFULL) << 4) | ((nibbles >> 8) & 0x00FF00FF00FF00FFULL);
    pairs = (pairs | (pairs >> 8)) & 0x0000FFFF0000FFFFULL;
    pairs = (pairs | (pairs >> 16)) & 0xFFFFFFFFULL;
    const auto four = static_cast<std::uint32_t>(pairs);
    std::memcpy(bytes, &four, 4);
    return true;
}

// The identity that VELUuid(text) reads: the canonical text (8-4-4-4-12 hexadecimal digits,
// either case); any other text, null included, gives the nil UUID as VELUuid's reader does.
// written tells whether text is the identity's text as VELUuid writes it, in lower case
// (texts of another case give identities that other texts give too); false for nil.
VELUuid IdentityOfText(const char* text, bool& written) {
    static_assert(std::is_trivially_copyable_v<VELUuid> && sizeof(VELUuid) == 16,
                  "a VELUuid is its 16 bytes");
    written = false;
    if (!text) return VELUuid::Nil();
    bool lower = true;
    unsigned char bytes[16];
    if constexpr (std::endian::native == std::endian::little) {
        // Every character is known to be there once the length is: the 32 digits are gathered
        // and read eight at a time.
        if (strnlen(text, 37) != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
            text[23] != '-') {
            return VELUuid::Nil();
        }
        char digits[32];
        std::memcpy(digits, text, 8);
        std::memcpy(digits + 8, text + 9, 4);
        std::memcpy(digits + 12, text + 14, 4);
        std::memcpy(digits + 16, text + 19, 4);
        std::memcpy(digits + 20, text + 24, 12);
        std::uint64_t upper = 0;
        for (int group = 0; group < 4; ++group) {
            if (!ReadEightHexDigits(digits + 8 * group, bytes + 4 * group, upper)) {
                return VELUuid::Nil();
            }
        }
        lower = upper == 0;
    } else {
        const char* p = text;
        for (std::size_t byte = 0; byte < sizeof bytes; ++byte) {
            if (byte == 4 || byte == 6 || byte == 8 || byte == 10) {
                if (*p != '-') return VELUuid::Nil();
                ++p;
            }
            // A NUL is no digit, so nothing after the end of the text is read.
            const unsigned high = kHexValues[static_cast<unsigned char>(p[0])];
            if (high == kNoHexDigit) return VELUuid::Nil();
            const unsigned low = kHexValues[static_cast<unsigned char>(p[1])];
            if (low == kNoHexDigit) return VELUuid::Nil();
            if ((p[0] >= 'A' && p[0] <= 'F') || (p[1] >= 'A' && p[1] <= 'F')) lower = false;
            bytes[byte] = static_cast<unsigned char>(high * 16 + low);
            p += 2;
        }
        if (*p != '\0') return VELUuid::Nil();
    }
    VELUuid identity = VELUuid::Nil();
    std::memcpy(static_cast<void*>(&identity), bytes, sizeof bytes);
    written = lower && !identity.IsNil();
    return identity;
}

// A whole number as export writes doubles (any digits, inf, nan; or the decimal comma shape
// that the import also reads), finite unless it is written as infinity; null passes. The
// exported forms within range are taken before, by the conversion's own reader.
bool IsDoubleText(const char* text) {
    if (!text) return true;
    double value = 0.0;
    if (ConvertCommaDouble(text, &value)) return true;
    const char* end = text + std::strlen(text);
    const auto read = std::from_chars(text, end, value);
    return read.ec == std::errc() && read.ptr == end;
}

// The bytes of the Base64 alphabet, as a table: texts of a model are long, and each is read
// once more here.
constexpr auto kBase64Letters = [] {
    std::array<bool, 256> letters{};
    for (char c = 'A'; c <= 'Z'; ++c) letters[static_cast<unsigned char>(c)] = true;
    for (char c = 'a'; c <= 'z'; ++c) letters[static_cast<unsigned char>(c)] = true;
    for (char c = '0'; c <= '9'; ++c) letters[static_cast<unsigned char>(c)] = true;
    letters['+'] = letters['/'] = true;
    return letters;
}();

// Standard Base64 with "=" padding, as export writes it.
bool IsBase64Text(const char* text) {
    const char* p = text;
    while (kBase64Letters[static_cast<unsigned char>(*p)]) ++p;
    // At most two padding characters, then the end.
    std::size_t padding = 0;
    while (*p == '=' && padding < 2) ++p, ++padding;
    return *p == '\0' && (static_cast<std::size_t>(p - text)) % 4 == 0;
}

// The number of each new feature in the list of those made, found by its address in an open
// hash table: the walks over the made features look one up per link they follow.
class NumberOfFeature {
public:
    template <class Made>
    explicit NumberOfFeature(const std::vector<Made>& made) {
        std::size_t capacity = 16;
        while (capacity < made.size() * 2) capacity *= 2;
        mask_ = capacity - 1;
        slots_.assign(capacity, Slot{});
        for (std::size_t i = 0; i < made.size(); ++i) {
            const VELSpecVirtualRoot* root = made[i].feature;
            std::size_t at = Start(root);
            while (slots_[at].root && slots_[at].root != root) at = (at + 1) & mask_;
            // The first of a feature made twice keeps its number, as a search would give.
            if (!slots_[at].root) slots_[at] = Slot{root, i};
        }
    }

    // Asks the processor to fetch the slot where the search for root starts.
    void Prefetch(const VELSpecVirtualRoot* root) const noexcept {
        VELPrefetch(&slots_[Start(root)]);
    }

    // The number of root, or -1 (null included).
    long Find(const VELSpecVirtualRoot* root) const noexcept {
        if (!root) return -1;
        for (std::size_t at = Start(root);; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.root == root) return static_cast<long>(slot.number);
            if (!slot.root) return -1;
        }
    }

private:
    struct Slot {
        const VELSpecVirtualRoot* root = nullptr;
        std::size_t number = 0;
    };

    std::size_t Start(const VELSpecVirtualRoot* root) const noexcept {
        const auto bits = reinterpret_cast<std::uintptr_t>(root);
        return static_cast<std::size_t>((bits >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask_;
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

class NodeReference {
public:
    explicit NodeReference(VELSpecXMLNode* node) : node_(node) {}
    ~NodeReference() {
        if (node_) node_->Release();
    }
    NodeReference(const NodeReference&) = delete;
    NodeReference& operator=(const NodeReference&) = delete;

private:
    VELSpecXMLNode* node_;
};

using ClassRead = VELXMLImportHooks::ClassRead;

// The place of a problem that has none (or whose place is not found yet).
constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);

// One load: the hooks that the import engine calls, and the passes before and after its walk.
// The engine parses the feature elements one at a time and releases each after its
// conversion, so whatever the load keeps of an element (its links, where its problems stand)
// is copied or located while the element is at hand.
class LoadSession : public VELXMLImportHooks {
public:
    LoadSession(VELFeatContainer& model, VELXMLStreamedDocument& document, bool keepUuids,
                bool strict, VELXMLCatalogResolver* resolver,
                std::vector<VELXMLLoadProblem>& problems, std::vector<std::size_t>& places)
        : model_(model),
          document_(document),
          keepUuids_(keepUuids),
          strict_(strict),
          resolver_(resolver),
          problems_(problems),
          places_(places) {}

    // package: where the document's "Package" stands, when it has one.
    void Run(VELIContainer* container, const VELSpecXMLScanParent& package);

    VELSpecObject* Instantiate(VELFeatContainer& container, VELSpecObject* startUp,
                               const char* name, const char* uuid,
                               VELSpecXMLNode* classNode) override;
    void Report(Problem problem, VELSpecXMLNode* classNode, VELSpecXMLNode* node,
                const char* text) override;
    void CheckValue(VELSpecXMLNode* classNode, VELSpecXMLNode* valueNode, TCKind type,
                    const ValueRead& read) override;
    void AttributeDone(VELSpecXMLNode* classNode, VELSpecXMLNode* attributeNode,
                       VELBaseUnknown* object, const AttributeRead& read) override;
    void FeatureElementBegins(VELSpecXMLNode* classNode, VELBaseUnknown* object,
                              const ClassRead& read) override;
    int PlainSlots(VELSpecObject& feature) override;

private:
    // "SuperRef", "ReferenceRef" and "Father" of the feature element of a child that holds any
    // of them: each the offset plus one of its copy in linkTexts_, 0 when absent.
    struct Links {
        std::size_t child = 0;
        std::size_t superRef = 0;
        std::size_t referenceRef = 0;
        std::size_t father = 0;
    };
    struct Made {
        std::size_t child;  // the number of its feature element among the document's children
        VELSpecObject* feature;
        // The number plus one of its links in links_, 0 when it has none.
        std::uint32_t links = 0;
    };
    // A problem of a feature element's own attributes, met as its conversion begins and
    // reported after all conversions, in document order.
    struct Deferred {
        std::size_t child;
        std::size_t order;  // among the deferred problems
        VELXMLLoadProblem problem;
        std::size_t place;
    };

    // Records a problem; in strict mode (or when refuse is set) the document is refused.
    void Add(VELXMLLoadProblem::Kind kind, VELSpecXMLNode* classNode, VELSpecXMLNode* node,
             std::string message, const char* action, bool refuse = false);
    // Records a problem whose element stands at place (kNoPlace: unknown); the action given is
    // replaced when the document is refused. While the problems of a feature element's own
    // attributes are met, it is kept for later instead.
    void Record(VELXMLLoadProblem problem, std::size_t place, bool refuse = false);
    void ReportDeferred();
    // The offset of the start tag of wanted, a node inside top (top included), an element whose
    // start tag is the first one at or after start; kNoPlace when wanted is not there. Throws
    // std::bad_alloc.
    std::size_t PlaceOf(const VELSpecXMLNode* top, std::size_t start,
                        const VELSpecXMLNode* wanted) const;
    std::string UuidOfChild(std::size_t child) const;
    void UseCatalogs(const VELSpecXMLScanParent& package);
    void CheckNumber(VELSpecXMLNode* classNode, VELSpecXMLNode* node, const char* what,
                     const char* text, long long low, long long high) {
        if (!IsDecimalText(text, low, high)) ReportBadNumber(classNode, node, what, text);
    }
    void ReportBadNumber(VELSpecXMLNode* classNode, VELSpecXMLNode* node, const char* what,
                         const char* text);
    std::size_t CollectElements(const VELXMLImporter& importer);
    void ReportFeatureElement(VELSpecXMLNode* classNode, const ClassRead& read);
    // The offset plus one of a copy of text in linkTexts_; 0 for null.
    std::size_t KeepText(const char* text);
    void AttachLinks(std::vector<Made>& made);
    void RestoreLinks(VELXMLImporter& importer, const Made& made);
    void ArrangeMembers(const std::vector<Made>& made);
    static std::size_t DeclaredSlots(const VELSpecObject& feature);
    // Puts the new members in the order of their elements.
    void PutInDocumentOrder(const std::vector<Made>& made);

    VELFeatContainer& model_;
    VELXMLStreamedDocument& document_;
    const bool keepUuids_;
    const bool strict_;
    VELXMLCatalogResolver* resolver_;
    std::vector<VELXMLLoadProblem>& problems_;
    std::vector<std::size_t>& places_;  // parallel to problems_: offsets of their elements
    // Problems are deferred while deferring_, for the child deferChild_.
    bool deferring_ = false;
    std::size_t deferChild_ = 0;
    std::vector<Deferred> deferred_;
    // The feature whose attribute elements AttributeDone met last, the slot to try first, and
    // the number of attributes that its startup declares.
    const VELSpecObject* hintFeature_ = nullptr;
    std::size_t slotHint_ = 0;
    std::size_t declared_ = 0;
    int firstMember_ = 0;
    // No member can have an identity that the document's texts give yet: the container held
    // none when the load began, and every identity given so far came from a text written as
    // VELUuid writes it (distinct such texts, as the first pass makes them, are distinct
    // identities). Cleared by the first other text and by a fresh identity.
    bool identitiesUnused_ = false;
    std::vector<Links> links_;     // in the order the elements converted
    std::vector<char> linkTexts_;  // the link texts, each ended by a NUL
};

void LoadSession::Record(VELXMLLoadProblem problem, std::size_t place, bool refuse) {
    if (deferring_) {
        deferred_.push_back({deferChild_, deferred_.size(), std::move(problem), place});
        return;
    }
    if (refuse || strict_) problem.action = "document refused";
    // Room in both lists first, so that they stay parallel.
    if (problems_.size() == problems_.capacity()) problems_.reserve(2 * problems_.size() + 8);
    if (places_.size() == places_.capacity()) places_.reserve(problems_.capacity());
    problems_.push_back(std::move(problem));
    places_.push_back(place);
    if (refuse || strict_) throw LoadRefused();
}

void LoadSession::Add(VELXMLLoadProblem::Kind kind, VELSpecXMLNode* classNode, VELSpecXMLNode* node,
                      std::string message, const char* action, bool refuse) {
    VELXMLLoadProblem problem;
    problem.kind = kind;
    const char* uuid = classNode ? classNode->getAttributeValue("Uuid", nullptr) : nullptr;
    if (uuid) problem.uuid = uuid;
    problem.message = std::move(message);
    problem.action = action;
    if (!node) node = classNode;
    const std::size_t child = classNode ? document_.ChildOf(classNode) : kNoPlace;
    if (child == kNoPlace) {
        Record(std::move(problem), kNoPlace, refuse);
        return;
    }
    const std::size_t start = document_.Children()[child].start;
    if (node == classNode) {
        Record(std::move(problem), start, refuse);
        return;
    }
    // A node inside the attribute element that the engine holds of the element now (the one
    // before it is gone): located at once, as the next one replaces it.
    std::size_t place = kNoPlace;
    std::size_t childStart = 0;
    if (document_.CurrentChildStart(classNode, childStart)) {
        void* position = classNode->getFirstNodePosition();
        const VELSpecXMLNode* attribute = position ? classNode->getNextNode(position) : nullptr;
        try {
            if (attribute) place = PlaceOf(attribute, childStart, node);
        } catch (const std::bad_alloc&) {
            place = kNoPlace;  // the problem keeps line 0: unknown
        }
    }
    Record(std::move(problem), place, refuse);
}

// The parser makes one element of every '<' that does not start an end tag, so the k-th node
// of an element in document order is its k-th such tag in the text, the element's own first.
std::size_t LoadSession::PlaceOf(const VELSpecXMLNode* top, std::size_t start,
                                 const VELSpecXMLNode* wanted) const {
    // The number of wanted in document order, by an iterative walk of the element.
    std::vector<const VELSpecXMLNode*> stack{top};
    std::vector<const VELSpecXMLNode*> children;
    std::size_t number = 0;
    for (;; ++number) {
        if (stack.empty()) return kNoPlace;
        const VELSpecXMLNode* node = stack.back();
        stack.pop_back();
        if (node == wanted) break;
        children.clear();
        void* position = node->getFirstNodePosition();
        while (position) {
            if (VELSpecXMLNode* child = node->getNextNode(position)) children.push_back(child);
        }
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    const char* text = document_.Text();
    // The top's own tag: the first '<' from start that does not begin an end tag.
    const char* tag = std::strchr(text + start, '<');
    while (tag && tag[1] == '/') tag = std::strchr(tag + 1, '<');
    for (std::size_t tagNumber = 0; tag && tagNumber < number; ++tagNumber) {
        // The tag ends at its first '>'; the next one begins at a '<' without a '/'.
        tag = std::strchr(tag + 1, '>');
        while (tag && (tag = std::strchr(tag, '<')) && tag[1] == '/') ++tag;
    }
    return tag ? static_cast<std::size_t>(tag - text) : kNoPlace;
}

std::string LoadSession::UuidOfChild(std::size_t child) const {
    const VELSpecXMLRootChild& bytes = document_.Children()[child];
    if (!bytes.hasUuid) return {};
    const char* text = document_.Text() + bytes.uuidStart;
    return std::string(text, bytes.uuidLength);
}

VELSpecObject* LoadSession::Instantiate(VELFeatContainer& container, VELSpecObject* startUp,
                                        const char* name, const char* uuid,
                                        VELSpecXMLNode* classNode) {
    const VELUnicodeString featureName(name);
    if (!keepUuids_) return container.InstantiateStartUp(startUp, featureName);
    bool written = false;
    const VELUuid identity = IdentityOfText(uuid, written);
    if (identity.IsNil()) {
        identitiesUnused_ = false;
        Add(VELXMLLoadProblem::BadIdentity, classNode, classNode,
            "no UUID to keep in " + Quoted(uuid), "a fresh identity given");
        return container.InstantiateStartUp(startUp, featureName);
    }
    // Looking every identity up in the member index would build it and read it at random for
    // each feature, for an answer known already while identitiesUnused_ holds.
    if (identitiesUnused_ && written) {
        return container.InstantiateStartUpWithUnusedUuid(startUp, featureName, identity);
    }
    identitiesUnused_ = false;
    VELSpecObject* feature = container.InstantiateStartUp(startUp, featureName, identity);
    // Refused: for its identity, or as any instantiation may be.
    if (!feature && container.FindMemberByUuid(identity)) {
        Add(VELXMLLoadProblem::DuplicateIdentity, classNode, classNode,
            "the container holds a feature of identity " + Quoted(uuid) + " already", "", true);
    }
    return feature;
}

void LoadSession::Report(Problem problem, VELSpecXMLNode* classNode, VELSpecXMLNode* node,
                         const char* text) {
    switch (problem) {
        case Problem::UnknownType:
            Add(VELXMLLoadProblem::UnknownType, classNode, node, "no feature type " + Quoted(text),
                "feature not created");
            break;
        case Problem::InvalidAttributeType:
            Add(VELXMLLoadProblem::RejectedAttribute, classNode, node,
                "invalid attribute type " + Quoted(text), "attribute element skipped");
            break;
        case Problem::InvalidQuality:
            Add(VELXMLLoadProblem::RejectedAttribute, classNode, node,
                "invalid attribute quality " + Quoted(text), "attribute element skipped");
            break;
        case Problem::UnresolvedReference:
            Add(VELXMLLoadProblem::UnresolvedReference, classNode, node,
                "reference " + Quoted(text) + " resolves to nothing", "value not set");
            break;
    }
}

void LoadSession::ReportBadNumber(VELSpecXMLNode* classNode, VELSpecXMLNode* node, const char* what,
                                  const char* text) {
    Add(VELXMLLoadProblem::BadNumber, classNode, node,
        std::string("unreadable or out-of-range ") + what + " " + Quoted(text),
        "read as the feature import reads it");
}

// A text that the conversion read whole on its short path passes every check below; the
// others take the checks.
void LoadSession::CheckValue(VELSpecXMLNode* classNode, VELSpecXMLNode* valueNode, TCKind type,
                             const ValueRead& read) {
    const char* value = read.value;
    switch (read.valueWhole ? tk_null : type) {
        case tk_integer:
            CheckNumber(classNode, valueNode, "integer", value, INT_MIN, INT_MAX);
            break;
        case tk_boolean:
        case tk_octet:
            CheckNumber(classNode, valueNode, "octet", value, 0, 255);
            break;
        case tk_double:
            if (!IsDoubleText(value)) {
                Add(VELXMLLoadProblem::BadNumber, classNode, valueNode,
                    "unreadable or out-of-range double " + Quoted(value),
                    "read as the feature import reads it");
            }
            break;
        case tk_string:
            if (read.base64 && !IsBase64Text(read.base64)) {
                Add(VELXMLLoadProblem::BadBase64, classNode, valueNode,
                    "invalid Base64 " + Quoted(read.base64), "the plain form taken, if any");
            }
            break;
        default:
            break;
    }
    if (!read.valueStampWhole) {
        CheckNumber(classNode, valueNode, "value update stamp", read.valueStamp, INT_MIN, INT_MAX);
    }
}

void LoadSession::UseCatalogs(const VELSpecXMLScanParent& package) {
    // The start tag alone, parsed as the tree of the whole text holds the element.
    const char* text = document_.Text();
    const std::size_t end = package.tagEnd + (text[package.tagEnd] == '>' ? 1 : 0);
    const std::string startTag(text + package.start, text + end);
    VELSpecXMLNode* node = VELCreateCompactSpecXMLTree(startTag.c_str());
    if (!node) throw std::bad_alloc();  // a start tag always makes an element
    NodeReference hold(node);
    const char* names = node->getAttributeValue("UseNames", nullptr);
    if (!names) return;
    const char* uuid = node->getAttributeValue("Uuid", nullptr);
    auto report = [&](const std::string& name, const char* what) {
        VELXMLLoadProblem problem;
        problem.kind = VELXMLLoadProblem::CatalogNotFound;
        if (uuid) problem.uuid = uuid;
        problem.message = "catalog " + Quoted(name.c_str()) + what;
        problem.action = "references into it stay unresolved";
        Record(std::move(problem), package.start);
    };
    std::string_view rest(names);
    while (!rest.empty()) {
        const std::size_t blank = rest.find(' ');
        const std::string name(rest.substr(0, blank));
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        if (name.empty()) continue;
        VELFeatContainer* catalog = resolver_ ? resolver_->FindCatalog(name.c_str()) : nullptr;
        if (!catalog) {
            report(name, " not found");
        } else if (model_.UseCatalog(catalog) != S_OK) {
            report(name, " cannot be used by this container");
        }
    }
}

void LoadSession::Run(VELIContainer* container, const VELSpecXMLScanParent& package) {
    firstMember_ = model_.MemberCount();
    identitiesUnused_ = firstMember_ == 0;
    // A container document's feature elements are the children of "Package"; a feature
    // document's are the root's (the scan found which).
    if (package.found) UseCatalogs(package);

    VELListValVELUnicodeString uuidList;
    VELListPtrVELBaseUnknown objectList;
    VELXMLImporter importer(container, nullptr, uuidList, objectList);
    importer.SetHooks(this);
    importer.IndexStreamedChildren(document_);
    const std::size_t elements = CollectElements(importer);

    std::vector<Made> made;
    made.reserve(elements);
    model_.ReserveMembers(elements);
    // Each feature element's own attributes are read as its conversion begins; what they hold
    // wrong is reported after all conversions, in document order.
    const std::vector<VELSpecXMLRootChild>& children = document_.Children();
    for (std::size_t k = 0; k < children.size(); ++k) {
        if (!children[k].isClass) continue;
        VELBaseUnknown* converted = importer.ConvertStreamedChild(k);
        if (!converted) continue;
        VELSpecObject* feature = VELAsSpecObject(converted);
        converted->Release();  // the container keeps the feature
        if (feature) made.push_back({k, feature});
    }
    ReportDeferred();
    AttachLinks(made);
    for (const Made& m : made) {
        if (m.links) RestoreLinks(importer, m);
    }
    ArrangeMembers(made);
}

// The number of feature elements among the document's children, with a problem for each other
// child and the document refused for a "Uuid" given twice. The index of the importer holds
// each "Uuid" of them once: as many entries as elements with a "Uuid" mean no identity twice,
// and the children are gone over one by one only when there is one (or another child to
// report).
std::size_t LoadSession::CollectElements(const VELXMLImporter& importer) {
    const std::vector<VELSpecXMLRootChild>& children = document_.Children();
    std::size_t identified = 0;
    std::size_t elements = 0;
    bool others = false;
    for (const VELSpecXMLRootChild& child : children) {
        if (!child.isClass) {
            others = true;
            continue;
        }
        ++elements;
        if (child.hasUuid) ++identified;
    }
    const bool twice = identified != importer.IndexedRootElements();
    if (!others && !twice) return elements;
    const char* text = document_.Text();
    std::unordered_set<std::string_view> seen;
    if (twice) seen.reserve(identified);
    for (std::size_t k = 0; k < children.size(); ++k) {
        const VELSpecXMLRootChild& child = children[k];
        if (!child.isClass) {
            // The tag as the parser reads it: up to a blank or the '>'.
            const char* tag = text + child.start + 1;
            const char* tagEnd = tag;
            while (static_cast<signed char>(*tagEnd) > 32 && *tagEnd != '>') ++tagEnd;
            VELXMLLoadProblem problem;
            problem.kind = VELXMLLoadProblem::NotAFeature;
            problem.message = "element " + Quoted(std::string(tag, tagEnd).c_str()) +
                              " among the feature elements";
            problem.action = "element skipped";
            Record(std::move(problem), child.start);
            continue;
        }
        if (!twice || !child.hasUuid) continue;
        if (!seen.emplace(text + child.uuidStart, child.uuidLength).second) {
            VELXMLLoadProblem problem;
            problem.kind = VELXMLLoadProblem::DuplicateIdentity;
            problem.uuid = UuidOfChild(k);
            problem.message =
                "a second feature element of identity " + Quoted(problem.uuid.c_str());
            Record(std::move(problem), child.start, true);
        }
    }
    return elements;
}

// Reads the links of a feature element whose feature was just made and checks its own
// attributes; their problems are kept for the report after the conversions.
void LoadSession::FeatureElementBegins(VELSpecXMLNode* classNode, VELBaseUnknown* object,
                                       const ClassRead& read) {
    if (!VELAsSpecObject(object)) return;
    const char* const* texts = read.texts;
    if (texts[ClassRead::kSuperRef] || texts[ClassRead::kReferenceRef] ||
        texts[ClassRead::kFather]) {
        if (links_.size() == links_.capacity()) links_.reserve(2 * links_.size() + 16);
        Links links;
        links.child = document_.ChildOf(classNode);
        links.superRef = KeepText(texts[ClassRead::kSuperRef]);
        links.referenceRef = KeepText(texts[ClassRead::kReferenceRef]);
        links.father = KeepText(texts[ClassRead::kFather]);
        links_.push_back(links);
    }
    // Elements of an exported document hold the format's attributes alone, "Uuid", "Name"
    // and "Type" among them, unless a text held a '"' or a '>'; and the numbers that the
    // conversion read whole need no check.
    if (read.wellFormed && texts[ClassRead::kUuid] && texts[ClassRead::kName] &&
        texts[ClassRead::kType] &&
        (read.marksWhole || (IsDecimalText(texts[ClassRead::kUpdateStamp], INT_MIN, INT_MAX) &&
                             IsDecimalText(texts[ClassRead::kMustBeRebuilt], INT_MIN, INT_MAX) &&
                             IsDecimalText(texts[ClassRead::kUpdateVersion], 0, 255)))) {
        return;
    }
    deferring_ = true;
    deferChild_ = document_.ChildOf(classNode);
    ReportFeatureElement(classNode, read);
    deferring_ = false;
}

void LoadSession::ReportFeatureElement(VELSpecXMLNode* classNode, const ClassRead& read) {
    const char* const* texts = read.texts;
    if (!read.wellFormed || !texts[ClassRead::kUuid] || !texts[ClassRead::kName] ||
        !texts[ClassRead::kType]) {
        Add(VELXMLLoadProblem::MalformedElement, classNode, classNode,
            "feature element with attributes that are not the format's",
            "read as the feature import reads it");
    }
    CheckNumber(classNode, classNode, "update stamp", texts[ClassRead::kUpdateStamp], INT_MIN,
                INT_MAX);
    CheckNumber(classNode, classNode, "must-be-rebuilt flag", texts[ClassRead::kMustBeRebuilt],
                INT_MIN, INT_MAX);
    CheckNumber(classNode, classNode, "update version", texts[ClassRead::kUpdateVersion], 0, 255);
}

void LoadSession::ReportDeferred() {
    // Each element's problems were met together, but elements that a reference converted
    // early came before the ones that precede them in the document.
    std::sort(deferred_.begin(), deferred_.end(), [](const Deferred& a, const Deferred& b) {
        return a.child != b.child ? a.child < b.child : a.order < b.order;
    });
    for (Deferred& d : deferred_) Record(std::move(d.problem), d.place);
    deferred_.clear();
}

std::size_t LoadSession::KeepText(const char* text) {
    if (!text) return 0;
    const std::size_t offset = linkTexts_.size();
    linkTexts_.insert(linkTexts_.end(), text, text + std::strlen(text) + 1);
    return offset + 1;
}

// Gives each made feature the links that its element held; both lists are in document order
// once the links are sorted (elements converted early by a reference recorded theirs first).
void LoadSession::AttachLinks(std::vector<Made>& made) {
    auto byChild = [](const Links& a, const Links& b) { return a.child < b.child; };
    if (!std::is_sorted(links_.begin(), links_.end(), byChild)) {
        std::sort(links_.begin(), links_.end(), byChild);
    }
    std::size_t next = 0;
    for (Made& m : made) {
        while (next < links_.size() && links_[next].child < m.child) ++next;
        if (next < links_.size() && links_[next].child == m.child) {
            m.links = static_cast<std::uint32_t>(next + 1);
        }
    }
}

// The attribute elements' part of the load, done by the engine's side as each attribute
// element ends: its checks, an External attribute kept, the access mode of an added attribute.
void LoadSession::AttributeDone(VELSpecXMLNode* classNode, VELSpecXMLNode* element,
                                VELBaseUnknown* object, const AttributeRead& read) {
    VELSpecObject* feature = VELAsSpecObject(object);
    // What the conversion read of the element: the format's attributes alone, in any order.
    if (!read.wellFormed) {
        Add(VELXMLLoadProblem::MalformedElement, classNode, element,
            "attribute element with attributes that are not the format's",
            "read as the feature import reads it");
    }
    if (!read.stampWhole) {
        CheckNumber(classNode, element, "attribute update stamp", read.stamp, INT_MIN, INT_MAX);
    }
    if (!feature || feature->IsLiteral()) return;
    // Attribute elements come in the order of the feature's attributes: the slot after the
    // last one is tried first.
    if (feature != hintFeature_) {
        hintFeature_ = feature;
        slotHint_ = 0;
        declared_ = DeclaredSlots(*feature);
    }
    // The slot that the conversion found in this feature, else looked up here.
    int slot = read.slotFeature == feature ? read.slot
               : read.name                 ? feature->SlotOfName(read.name, slotHint_)
                                           : -1;
    if (slot >= 0) slotHint_ = static_cast<std::size_t>(slot) + 1;
    // An External attribute carries no value in the format: its element is kept as a
    // declared attribute without one.
    if (slot < 0 && read.name && read.type == tk_external && !read.multi) {
        VELISpecObject_var spec(feature);
        VELISpecAttrKey* key =
            spec ? spec->AddAttribute(VELUnicodeString(read.name), tk_external, read.quality)
                 : nullptr;
        if (!key) return;
        key->Release();
        slot = feature->SlotOfName(read.name);
        int stamp = 0;
        if (read.stamp) std::from_chars(read.stamp, read.stamp + std::strlen(read.stamp), stamp);
        if (slot >= 0)
            feature->MutableValRootAt(static_cast<std::size_t>(slot)).SetUpdateStamp(stamp);
    }
    // An attribute that the startup declares keeps the startup's access mode.
    if (slot < 0 || static_cast<std::size_t>(slot) < declared_ || !read.access) return;
    const int current = feature->AccessModeAt(static_cast<std::size_t>(slot));
    if (IsText(read.access, "Public")) {
        if (current != VELAccessPublic) feature->SetAttributeAccessMode(read.name, VELAccessPublic);
    } else if (IsText(read.access, "Private")) {
        if (current != VELAccessPrivate) {
            feature->SetAttributeAccessMode(read.name, VELAccessPrivate);
        }
    } else {
        Add(VELXMLLoadProblem::BadAccess, classNode, element,
            "invalid access " + Quoted(read.access), "access mode left public");
    }
}

// The attributes that the startup of a feature made by the conversion gave it: its first
// slots (the conversion sets no other super).
std::size_t LoadSession::DeclaredSlots(const VELSpecObject& feature) {
    const VELSpecObject* startUp = VELAsSpecObject(feature.GetSuper());
    return startUp ? startUp->Attributes().size() : 0;
}

// A plain element of a declared attribute needs none of AttributeDone's work, nor does any
// plain element of a literal.
int LoadSession::PlainSlots(VELSpecObject& feature) {
    if (feature.IsLiteral()) return INT_MAX;
    const std::size_t declared = DeclaredSlots(feature);
    return declared < INT_MAX ? static_cast<int>(declared) : INT_MAX;
}

void LoadSession::RestoreLinks(VELXMLImporter& importer, const Made& made) {
    const Links& links = links_[made.links - 1];
    auto textAt = [&](std::size_t offset) {
        return offset ? linkTexts_.data() + offset - 1 : nullptr;
    };
    const char* const texts[] = {textAt(links.superRef), textAt(links.referenceRef),
                                 textAt(links.father)};
    VELSpecObject& feature = *made.feature;
    auto report = [&](std::string message) {
        VELXMLLoadProblem problem;
        problem.kind = VELXMLLoadProblem::UnresolvedReference;
        problem.uuid = UuidOfChild(made.child);
        problem.message = std::move(message);
        problem.action = "link not set";
        Record(std::move(problem), document_.Children()[made.child].start);
    };
    auto resolve = [&](const char* text, const char* what) -> VELSpecVirtualRoot* {
        VELSpecVirtualRoot* found = VELAsSpecVirtualRoot(importer.IdentityOf(text));
        if (!found) report(std::string(what) + " " + Quoted(text) + " resolves to nothing");
        return found;
    };
    if (texts[0]) {
        VELSpecObject* super = VELAsSpecObject(resolve(texts[0], "super"));
        if (super && feature.SetSuper(super) != S_OK) {
            report("super " + Quoted(texts[0]) + " is the feature itself");
        }
    }
    if (texts[1]) {
        if (VELSpecVirtualRoot* reference = resolve(texts[1], "reference feature")) {
            feature.SetReferenceFeature(reference);
        }
    }
    if (texts[2]) {
        if (VELSpecVirtualRoot* father = resolve(texts[2], "father")) feature.SetFather(father);
    }
}

// The export of a container walks its members in order; each member that is not written yet
// brings along its super (before it) and the targets of its references (after it). The new
// members are put so that this walk meets the document's elements in document order: the
// element that starts each stretch of the document is written by the walk of the feature
// that pulled it in as a super (and so on up), which therefore comes first; every feature
// that such a walk writes follows after all of them. The walks are followed with explicit
// stacks: a chain of references a million features long costs no call stack.
void LoadSession::ArrangeMembers(const std::vector<Made>& made) {
    const std::size_t count = made.size();
    if (count < 2) return;
    // New features get a super or a reference feature from their elements' links alone (a
    // startup is no member). Without one, no walk writes a feature before its own: each walk
    // writes its element and the stretch after it, so the document order is such an order,
    // and the features need not be gone over.
    const bool linksBefore = std::any_of(links_.begin(), links_.end(), [](const Links& links) {
        return links.superRef != 0 || links.referenceRef != 0;
    });
    if (!linksBefore) {
        PutInDocumentOrder(made);
        return;
    }
    const NumberOfFeature indexOf(made);
    // What each walk step follows from each new feature, in one pass over them in document
    // order (the order they mostly lie in memory): its super (or reference feature) and its
    // reference targets. Only attributes of the reference kinds hold targets: the modeler
    // stores no other value in them. The walks then run over these numbers alone.
    std::vector<std::size_t> firstEdge(count + 1);
    std::vector<std::uintptr_t> edges;
    edges.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        constexpr std::size_t kAhead = 8;
        if (i + 2 * kAhead < count) made[i + 2 * kAhead].feature->PrefetchObject();
        if (i + kAhead < count) made[i + kAhead].feature->PrefetchForReading();
        firstEdge[i] = edges.size();
        VELSpecObject& feature = *made[i].feature;
        if (feature.HasSuper()) {
            edges.push_back(reinterpret_cast<std::uintptr_t>(feature.GetSuper()));
        } else if (VELSpecVirtualRoot* reference =
                       feature.GetLinkedObject(VELLinkReferenceFeature)) {
            edges.push_back(reinterpret_cast<std::uintptr_t>(reference));
            reference->Release();
        }
        if (feature.IsLiteral()) continue;
        const std::vector<VELSpecAttribute*>& attributes = feature.Attributes();
        for (std::size_t slot = 0; slot < attributes.size(); ++slot) {
            const TCKind kind = attributes[slot]->GetValueKind();
            if (kind != tk_shared && kind != tk_composite) continue;
            for (const VELDrxValue& value : feature.ValRootAt(slot).Values()) {
                if (const VELSpecObject* target = value.GetSpecObject()) {
                    edges.push_back(reinterpret_cast<std::uintptr_t>(
                        static_cast<const VELSpecVirtualRoot*>(target)));
                }
            }
        }
    }
    firstEdge[count] = edges.size();
    // Each address becomes the number of its feature, or count for one that is not new; the
    // table slots are fetched a few edges ahead.
    {
        constexpr std::size_t kAhead = 16;
        const std::size_t total = edges.size();
        for (std::size_t k = 0; k < total; ++k) {
            if (k + kAhead < total) {
                indexOf.Prefetch(reinterpret_cast<const VELSpecVirtualRoot*>(edges[k + kAhead]));
            }
            const long n = indexOf.Find(reinterpret_cast<const VELSpecVirtualRoot*>(edges[k]));
            edges[k] = n >= 0 ? static_cast<std::uintptr_t>(n) : count;
        }
    }
    // The feature whose element names each feature as the super that it pulled in (none
    // when no element names a super).
    std::vector<long> puller;
    for (std::size_t j = 0; j < count; ++j) {
        if (!made[j].links || !links_[made[j].links - 1].superRef) continue;
        if (puller.empty()) puller.assign(count, -1);
        const long super = indexOf.Find(made[j].feature->GetSuper());
        if (super >= 0) puller[static_cast<std::size_t>(super)] = static_cast<long>(j);
    }
    std::vector<bool> written(count, false);
    std::vector<std::size_t> stack;
    // Marks everything that the walk of feature start writes: it and, not written yet, its
    // super (or reference feature) and its reference targets, and theirs.
    auto walk = [&](std::size_t start) {
        stack.push_back(start);
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            if (written[i]) continue;
            written[i] = true;
            for (std::size_t k = firstEdge[i]; k < firstEdge[i + 1]; ++k) {
                const std::size_t n = edges[k];
                if (n < count && !written[n]) stack.push_back(n);
            }
        }
    };
    std::vector<VELSpecVirtualRoot*> order;
    order.reserve(count);
    std::vector<bool> top(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        if (written[i]) continue;
        std::size_t first = i;
        // A chain of supers that leads back to itself ends after as many steps as features.
        for (std::size_t steps = 0; steps < count && !puller.empty(); ++steps) {
            const long p = puller[first];
            if (p < 0 || written[static_cast<std::size_t>(p)]) break;
            first = static_cast<std::size_t>(p);
        }
        top[first] = true;
        order.push_back(made[first].feature);
        walk(first);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!top[i]) order.push_back(made[i].feature);
    }
    // Members that stand in that order already are left as they are.
    bool arranged = true;
    for (std::size_t k = 0; k < count && arranged; ++k) {
        arranged = model_.Member(firstMember_ + static_cast<int>(k)) == order[k];
    }
    if (!arranged) model_.ArrangeMembers(firstMember_, order);
}

void LoadSession::PutInDocumentOrder(const std::vector<Made>& made) {
    const std::size_t count = made.size();
    std::size_t k = 0;
    while (k < count && model_.Member(firstMember_ + static_cast<int>(k)) == made[k].feature) ++k;
    if (k == count) return;
    std::vector<VELSpecVirtualRoot*> order;
    order.reserve(count);
    for (const Made& m : made) order.push_back(m.feature);
    model_.ArrangeMembers(firstMember_, order);
}

// The 1-based line of each problem that has a place: its offset's line feeds counted in one
// pass over the text, the places taken in their order.
void LocateProblems(const char* text, const std::vector<std::size_t>& places,
                    std::vector<VELXMLLoadProblem>& problems) {
    std::vector<std::size_t> order;
    order.reserve(places.size());
    for (std::size_t i = 0; i < places.size() && i < problems.size(); ++i) {
        if (places[i] != kNoPlace) order.push_back(i);
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return places[a] < places[b]; });
    int line = 1;
    const char* at = text;
    for (const std::size_t i : order) {
        const char* to = text + places[i];
        while (at < to) {
            const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(to - at));
            if (!feed) {
                at = to;
                break;
            }
            ++line;
            at = static_cast<const char*>(feed) + 1;
        }
        problems[i].line = line;
    }
}

}  // namespace

long VELXMLLoader::Load(VELIContainer* container, const char* text, int& created) {
    created = 0;
    problems_.clear();
    if (!container || !text) return E_INVALIDARG;
    VELBaseUnknown* impl = container->GetImpl(0);
    auto* model = impl ? dynamic_cast<VELFeatContainer*>(impl) : nullptr;
    if (!model) return E_INVALIDARG;
    // The feature elements are found first, and each is parsed when its conversion needs it.
    VELXMLStreamedDocument document(text);
    VELSpecXMLScanParent package;
    try {
        if (!document.ScanUnder("Package", package)) return E_FAIL;
    } catch (const std::bad_alloc&) {
        return VELXML_E_OUTOFMEMORY;
    }

    std::vector<std::size_t> places;
    const VELFeatContainer::Checkpoint checkpoint = model->MakeCheckpoint();
    long code = S_OK;
    try {
        LoadSession session(*model, document, keepUuids_, strict_, resolver_, problems_, places);
        session.Run(container, package);
    } catch (const LoadRefused&) {
        code = VELXML_E_LOAD_REFUSED;
    } catch (const std::bad_alloc&) {
        code = VELXML_E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        code = VELXML_E_OUTOFMEMORY;
    }
    if (code != S_OK) {
        model->Rollback(checkpoint);
    } else {
        created = model->MemberCount() - static_cast<int>(checkpoint.members);
    }
    try {
        LocateProblems(text, places, problems_);
    } catch (const std::bad_alloc&) {
        // The problems keep line 0: unknown.
    }
    return code;
}

std::string VELXMLLoader::PackageNameOf(const char* text) {
    if (!text) return {};
    const char* package = std::strstr(text, "<Package");
    if (!package) return {};
    const char* tagEnd = std::strchr(package, '>');
    const char* name = std::strstr(package, " Name=\"");
    if (!name || (tagEnd && name > tagEnd)) return {};
    name += std::strlen(" Name=\"");
    const char* end = std::strchr(name, '"');
    return end ? std::string(name, end) : std::string();
}

// VELXMLLoader: a whole model read back from its container document. The feature elements go
// through the import engine; this unit adds the identities, the links that the feature import
// leaves out, the catalog uses, the problem list, the member order and the rollback.
#include "VELXMLLoad.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "VELSpecXMLNodeCompact.h"
#include "VELXMLServices.h"
#include "VELXMLServicesImportInternal.h"

VELXMLCatalogResolver::~VELXMLCatalogResolver() = default;

VELXMLLoader::VELXMLLoader() = default;

VELXMLLoader::~VELXMLLoader() = default;

namespace {

// True when text holds a '<' that does not begin an end tag.
bool HoldsStartTag(const char* text) {
    for (const char* p = std::strchr(text, '<'); p; p = std::strchr(p + 1, '<')) {
        if (p[1] != '/') return true;
    }
    return false;
}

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

// The identity that VELUuid(text) reads: the canonical text (8-4-4-4-12 hexadecimal digits,
// either case) is read here a pair of digits at a time, without measuring it first; any other
// text, null included, gives the nil UUID as VELUuid's reader does.
VELUuid IdentityOfText(const char* text) {
    static_assert(std::is_trivially_copyable_v<VELUuid> && sizeof(VELUuid) == 16,
                  "a VELUuid is its 16 bytes");
    if (!text) return VELUuid::Nil();
    unsigned char bytes[16];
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
        bytes[byte] = static_cast<unsigned char>(high * 16 + low);
        p += 2;
    }
    if (*p != '\0') return VELUuid::Nil();
    VELUuid identity = VELUuid::Nil();
    std::memcpy(static_cast<void*>(&identity), bytes, sizeof bytes);
    return identity;
}

// The forms that export writes ("%.14e", and "%.16e" for exact doubles): [-]d.<1 to 17
// digits>e(+|-)<2 or 3 digits>, the exponent at most 280 either way. Every such text is a
// whole number that the general reader takes, finite and not below the normal doubles, so its
// check needs no conversion.
bool IsScientificText(const char* text) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = *text == '-' ? text + 1 : text;
    if (!digit(p[0]) || p[1] != '.') return false;
    p += 2;
    const char* digits = p;
    while (digit(*p)) ++p;
    if (p == digits || p - digits > 17 || p[0] != 'e' || (p[1] != '+' && p[1] != '-')) {
        return false;
    }
    p += 2;
    int exponent = 0;
    int count = 0;
    while (count < 4 && digit(*p)) {
        exponent = exponent * 10 + (*p++ - '0');
        ++count;
    }
    return (count == 2 || count == 3) && *p == '\0' && exponent <= 280;
}

// A whole number as export writes doubles (any digits, inf, nan; or the decimal comma shape
// that the import also reads), finite unless it is written as infinity; null passes.
bool IsDoubleText(const char* text) {
    if (!text) return true;
    if (IsScientificText(text)) return true;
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

constexpr const char* kClassAttributes[] = {
    "Uuid",        "Name",          "Type",     "Alias",     "Base64EncodedAlias",
    "UpdateStamp", "MustBeRebuilt", "SuperRef", "SuperName", "ReferenceRef",
    "Father",      "UpdateVersion", "Literal"};

// One load: the hooks that the import engine calls, and the passes before and after its walk.
class LoadSession : public VELXMLImportHooks {
public:
    LoadSession(VELFeatContainer& model, bool keepUuids, bool strict,
                VELXMLCatalogResolver* resolver, std::vector<VELXMLLoadProblem>& problems,
                std::vector<VELSpecXMLNode*>& problemNodes)
        : model_(model),
          keepUuids_(keepUuids),
          strict_(strict),
          resolver_(resolver),
          problems_(problems),
          problemNodes_(problemNodes) {}

    void Run(VELIContainer* container, VELSpecXMLNode* root);

    VELSpecObject* Instantiate(VELFeatContainer& container, VELSpecObject* startUp,
                               const char* name, const char* uuid,
                               VELSpecXMLNode* classNode) override;
    void Report(Problem problem, VELSpecXMLNode* classNode, VELSpecXMLNode* node,
                const char* text) override;
    void CheckValue(VELSpecXMLNode* classNode, VELSpecXMLNode* valueNode, TCKind type,
                    const char* value, const char* base64, const char* valueStamp) override;
    void AttributeDone(VELSpecXMLNode* classNode, VELSpecXMLNode* attributeNode,
                       VELBaseUnknown* object, const AttributeRead& read) override;

private:
    // "SuperRef", "ReferenceRef" and "Father" of a feature element that holds any of them.
    struct Links {
        const char* superRef = nullptr;
        const char* referenceRef = nullptr;
        const char* father = nullptr;
    };
    struct Made {
        VELSpecXMLNode* node;
        VELSpecObject* feature;
        // The number plus one of its links in links_, 0 when it has none.
        std::uint32_t links = 0;
        // Its attributes hold a problem, reported after the conversions.
        bool flagged = false;
    };

    // Records a problem; in strict mode (or when refuse is set) the document is refused.
    void Add(VELXMLLoadProblem::Kind kind, VELSpecXMLNode* classNode, VELSpecXMLNode* node,
             std::string message, const char* action, bool refuse = false);
    void UseCatalogs(VELSpecXMLNode* package);
    void CheckNumber(VELSpecXMLNode* classNode, VELSpecXMLNode* node, const char* what,
                     const char* text, long long low, long long high) {
        if (!IsDecimalText(text, low, high)) ReportBadNumber(classNode, node, what, text);
    }
    void ReportBadNumber(VELSpecXMLNode* classNode, VELSpecXMLNode* node, const char* what,
                         const char* text);
    void CollectElements(VELXMLImporter& importer, VELSpecXMLNode* parent,
                         std::vector<VELSpecXMLNode*>& elements);
    bool ReadFeatureElement(Made& made, bool report);
    void RestoreLinks(VELXMLImporter& importer, const Made& made);
    void ArrangeMembers(const std::vector<Made>& made);

    VELFeatContainer& model_;
    const bool keepUuids_;
    const bool strict_;
    VELXMLCatalogResolver* resolver_;
    std::vector<VELXMLLoadProblem>& problems_;
    std::vector<VELSpecXMLNode*>& problemNodes_;  // parallel to problems_
    // The feature whose attribute elements AttributeDone met last, the slot to try first, and
    // the number of attributes that its startup declares.
    const VELSpecObject* hintFeature_ = nullptr;
    std::size_t slotHint_ = 0;
    std::size_t declared_ = 0;
    // What the feature elements' attribute positions held last.
    VELXMLImporter::NameTexts<std::size(kClassAttributes)> classNames_;
    int firstMember_ = 0;
    std::vector<Links> links_;
};

void LoadSession::Add(VELXMLLoadProblem::Kind kind, VELSpecXMLNode* classNode, VELSpecXMLNode* node,
                      std::string message, const char* action, bool refuse) {
    VELXMLLoadProblem problem;
    problem.kind = kind;
    const char* uuid = classNode ? classNode->getAttributeValue("Uuid", nullptr) : nullptr;
    if (uuid) problem.uuid = uuid;
    problem.message = std::move(message);
    problem.action = refuse || strict_ ? "document refused" : action;
    problemNodes_.reserve(problems_.size() + 1);
    problems_.push_back(std::move(problem));
    problemNodes_.push_back(node ? node : classNode);
    if (refuse || strict_) throw LoadRefused();
}

VELSpecObject* LoadSession::Instantiate(VELFeatContainer& container, VELSpecObject* startUp,
                                        const char* name, const char* uuid,
                                        VELSpecXMLNode* classNode) {
    const VELUnicodeString featureName(name);
    if (!keepUuids_) return container.InstantiateStartUp(startUp, featureName);
    const VELUuid identity = IdentityOfText(uuid);
    if (identity.IsNil()) {
        Add(VELXMLLoadProblem::BadIdentity, classNode, classNode,
            "no UUID to keep in " + Quoted(uuid), "a fresh identity given");
        return container.InstantiateStartUp(startUp, featureName);
    }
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

void LoadSession::CheckValue(VELSpecXMLNode* classNode, VELSpecXMLNode* valueNode, TCKind type,
                             const char* value, const char* base64, const char* valueStamp) {
    switch (type) {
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
            if (base64 && !IsBase64Text(base64)) {
                Add(VELXMLLoadProblem::BadBase64, classNode, valueNode,
                    "invalid Base64 " + Quoted(base64), "the plain form taken, if any");
            }
            break;
        default:
            break;
    }
    CheckNumber(classNode, valueNode, "value update stamp", valueStamp, INT_MIN, INT_MAX);
}

void LoadSession::UseCatalogs(VELSpecXMLNode* package) {
    const char* names = package->getAttributeValue("UseNames", nullptr);
    if (!names) return;
    std::string_view rest(names);
    while (!rest.empty()) {
        const std::size_t blank = rest.find(' ');
        const std::string name(rest.substr(0, blank));
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        if (name.empty()) continue;
        VELFeatContainer* catalog = resolver_ ? resolver_->FindCatalog(name.c_str()) : nullptr;
        if (!catalog) {
            Add(VELXMLLoadProblem::CatalogNotFound, package, package,
                "catalog " + Quoted(name.c_str()) + " not found",
                "references into it stay unresolved");
        } else if (model_.UseCatalog(catalog) != S_OK) {
            Add(VELXMLLoadProblem::CatalogNotFound, package, package,
                "catalog " + Quoted(name.c_str()) + " cannot be used by this container",
                "references into it stay unresolved");
        }
    }
}

void LoadSession::Run(VELIContainer* container, VELSpecXMLNode* root) {
    firstMember_ = model_.MemberCount();
    // A container document's feature elements are the children of "Package", which stands
    // under the header element (or is the root when the text has no header line).
    VELSpecXMLNode* parent = root;
    if (IsText(root->getTag(), "Package")) {
        parent = root;
    } else {
        void* position = root->getFirstNodePosition();
        VELSpecXMLNode* first = root->getNextNode(position);
        if (first && IsText(first->getTag(), "Package")) parent = first;
    }
    if (parent != root || IsText(root->getTag(), "Package")) UseCatalogs(parent);

    VELListValVELUnicodeString uuidList;
    VELListPtrVELBaseUnknown objectList;
    VELXMLImporter importer(container, parent, uuidList, objectList);
    importer.SetHooks(this);
    importer.IndexRootChildren();

    std::vector<VELSpecXMLNode*> elements;
    CollectElements(importer, parent, elements);

    std::vector<Made> made;
    made.reserve(elements.size());
    model_.ReserveMembers(elements.size());
    // Each feature element's own attributes are read while the conversion has them at hand;
    // what they hold wrong is reported after all conversions, in document order.
    bool flagged = false;
    for (VELSpecXMLNode* element : elements) {
        VELBaseUnknown* converted = importer.ConvertClass(element);
        if (!converted) continue;
        VELSpecObject* feature = VELAsSpecObject(converted);
        converted->Release();  // the container keeps the feature
        if (!feature) continue;
        made.push_back({element, feature});
        Made& m = made.back();
        if (!ReadFeatureElement(m, false)) flagged = m.flagged = true;
    }
    if (flagged) {
        for (Made& m : made) {
            if (m.flagged) ReadFeatureElement(m, true);
        }
    }
    for (const Made& m : made) {
        if (m.links) RestoreLinks(importer, m);
    }
    ArrangeMembers(made);
}

// The feature elements among the children of parent, with a problem for each other child and
// the document refused for a "Uuid" given twice. The index of the importer holds each "Uuid"
// of them once: as many entries as elements with a "Uuid" mean no identity twice, and the
// children are looked up one by one only when there is one (or another child to report).
void LoadSession::CollectElements(VELXMLImporter& importer, VELSpecXMLNode* parent,
                                  std::vector<VELSpecXMLNode*>& elements) {
    std::size_t identified = 0;
    bool others = false;
    elements.reserve(importer.IndexedRootElements());
    void* position = parent->getFirstNodePosition();
    while (position) {
        VELSpecXMLNode* child = parent->getNextNode(position);
        if (!child) break;
        if (!IsText(child->getTag(), "Class")) {
            others = true;
            break;
        }
        if (VELXMLUuidOf(*child)) ++identified;
        elements.push_back(child);
    }
    if (!others && identified == importer.IndexedRootElements()) return;
    elements.clear();
    position = parent->getFirstNodePosition();
    while (position) {
        VELSpecXMLNode* child = parent->getNextNode(position);
        if (!child) break;
        if (!IsText(child->getTag(), "Class")) {
            Add(VELXMLLoadProblem::NotAFeature, nullptr, child,
                "element " + Quoted(child->getTag()) + " among the feature elements",
                "element skipped");
            continue;
        }
        const char* uuid = child->getAttributeValue("Uuid", nullptr);
        if (uuid && importer.IndexedElementOf(uuid) != child) {
            Add(VELXMLLoadProblem::DuplicateIdentity, child, child,
                "a second feature element of identity " + Quoted(uuid), "", true);
        }
        elements.push_back(child);
    }
}

// Reads the links of the feature element and checks its own attributes: true when they hold
// no problem. With report (once more, for an element whose check failed), each problem is
// recorded as it is met.
bool LoadSession::ReadFeatureElement(Made& made, bool report) {
    const char* classTexts[std::size(kClassAttributes)];
    // Elements of an exported document hold the format's attributes alone, "Uuid", "Name"
    // and "Type" among them, unless a text held a '"' or a '>'.
    const bool known = AttributeReader(kClassAttributes, classNames_, classTexts).Read(*made.node);
    if (!report) {
        if (classTexts[7] || classTexts[9] || classTexts[10]) {
            links_.push_back({classTexts[7], classTexts[9], classTexts[10]});
            made.links = static_cast<std::uint32_t>(links_.size());
        }
        return known && classTexts[0] && classTexts[1] && classTexts[2] &&
               IsDecimalText(classTexts[5], INT_MIN, INT_MAX) &&
               IsDecimalText(classTexts[6], INT_MIN, INT_MAX) &&
               IsDecimalText(classTexts[11], 0, 255);
    }
    if (!known || !classTexts[0] || !classTexts[1] || !classTexts[2]) {
        Add(VELXMLLoadProblem::MalformedElement, made.node, made.node,
            "feature element with attributes that are not the format's",
            "read as the feature import reads it");
    }
    CheckNumber(made.node, made.node, "update stamp", classTexts[5], INT_MIN, INT_MAX);
    CheckNumber(made.node, made.node, "must-be-rebuilt flag", classTexts[6], INT_MIN, INT_MAX);
    CheckNumber(made.node, made.node, "update version", classTexts[11], 0, 255);
    return false;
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
    CheckNumber(classNode, element, "attribute update stamp", read.stamp, INT_MIN, INT_MAX);
    if (!feature || feature->IsLiteral()) return;
    // Attribute elements come in the order of the feature's attributes: the slot after the
    // last one is tried first.
    if (feature != hintFeature_) {
        hintFeature_ = feature;
        slotHint_ = 0;
        const VELSpecObject* startUp = VELAsSpecObject(feature->GetSuper());
        declared_ = startUp ? startUp->Attributes().size() : 0;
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

void LoadSession::RestoreLinks(VELXMLImporter& importer, const Made& made) {
    const Links& links = links_[made.links - 1];
    const char* const texts[] = {links.superRef, links.referenceRef, links.father};
    VELSpecObject& feature = *made.feature;
    auto resolve = [&](const char* text, const char* what) -> VELSpecVirtualRoot* {
        VELSpecVirtualRoot* found = VELAsSpecVirtualRoot(importer.IdentityOf(text));
        if (!found) {
            Add(VELXMLLoadProblem::UnresolvedReference, made.node, made.node,
                std::string(what) + " " + Quoted(text) + " resolves to nothing", "link not set");
        }
        return found;
    };
    if (texts[0]) {
        VELSpecObject* super = VELAsSpecObject(resolve(texts[0], "super"));
        if (super && feature.SetSuper(super) != S_OK) {
            Add(VELXMLLoadProblem::UnresolvedReference, made.node, made.node,
                "super " + Quoted(texts[0]) + " is the feature itself", "link not set");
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

// The line of each problem's element: the parser makes one element of every '<' that does
// not start an end tag, so the k-th such tag of the text is the k-th element of the tree in
// document order.
void LocateProblems(VELSpecXMLNode* root, const char* text,
                    const std::vector<VELSpecXMLNode*>& nodes,
                    std::vector<VELXMLLoadProblem>& problems) {
    std::unordered_map<const VELSpecXMLNode*, std::size_t> wanted;
    for (const VELSpecXMLNode* node : nodes) {
        if (node) wanted.emplace(node, 0);
    }
    if (wanted.empty()) return;
    // Element numbers in document order, by an iterative walk of the tree.
    std::vector<const VELSpecXMLNode*> stack{root};
    std::size_t number = 0;
    std::size_t found = 0;
    std::vector<const VELSpecXMLNode*> children;
    while (!stack.empty() && found < wanted.size()) {
        const VELSpecXMLNode* node = stack.back();
        stack.pop_back();
        auto entry = wanted.find(node);
        if (entry != wanted.end()) {
            entry->second = number;
            ++found;
        }
        ++number;
        children.clear();
        void* position = node->getFirstNodePosition();
        while (position) {
            if (VELSpecXMLNode* child = node->getNextNode(position)) children.push_back(child);
        }
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    std::vector<std::size_t> numbers;
    for (const auto& entry : wanted) numbers.push_back(entry.second);
    std::sort(numbers.begin(), numbers.end());
    std::unordered_map<std::size_t, int> lineOf;
    int line = 1;
    std::size_t tag = 0;
    std::size_t next = 0;
    for (const char* p = text; *p && next < numbers.size(); ++p) {
        if (*p == '\n') ++line;
        if (*p != '<' || p[1] == '/') continue;
        while (next < numbers.size() && numbers[next] == tag) {
            lineOf.emplace(tag, line);
            ++next;
        }
        ++tag;
        // The tag ends at its first '>'.
        while (p[1] && p[1] != '>') {
            if (*++p == '\n') ++line;
        }
    }
    for (std::size_t i = 0; i < problems.size() && i < nodes.size(); ++i) {
        auto entry = nodes[i] ? wanted.find(nodes[i]) : wanted.end();
        if (entry == wanted.end()) continue;
        auto at = lineOf.find(entry->second);
        if (at != lineOf.end()) problems[i].line = at->second;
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
    VELSpecXMLNode* root = nullptr;
    try {
        root = VELCreateCompactSpecXMLTree(text);
    } catch (const std::bad_alloc&) {
        return VELXML_E_OUTOFMEMORY;
    }
    // The parser makes a tree of every text that holds a start tag; none for such a text means
    // that memory ran out.
    if (!root) return HoldsStartTag(text) ? VELXML_E_OUTOFMEMORY : E_FAIL;
    NodeReference rootReference(root);

    std::vector<VELSpecXMLNode*> problemNodes;
    const VELFeatContainer::Checkpoint checkpoint = model->MakeCheckpoint();
    long code = S_OK;
    try {
        LoadSession session(*model, keepUuids_, strict_, resolver_, problems_, problemNodes);
        session.Run(container, root);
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
        LocateProblems(root, text, problemNodes, problems_);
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

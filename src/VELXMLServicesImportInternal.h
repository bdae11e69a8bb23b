// Internal to import: locale-free readers of the numbers in feature documents, and the engine
// that re-creates features from a parsed document with an explicit work stack.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VELFeatureModeler.h"
#include "VELLists.h"
#include "VELSpecXMLNode.h"
#include "VELUnicodeString.h"
#include "VELUuid.h"
#include "VELXMLServicesImportIndex.h"
#include "VELXMLServicesImportStack.h"
#include "VELXMLServicesText.h"

class VELXMLStreamedDocument;

// The numbers below are read as the C library reads them in the "C" locale, without looking at
// or changing the process's locale, so imports need no locale switch.

// atoi: leading white space, an optional sign, digits; 0 without digits (null included).
// Values beyond int saturate at INT_MIN or INT_MAX.
int VELXMLReadDecimalInt(const char* text) noexcept;
// sscanf "%d": true and value set when the text starts with a number (as above), else false
// with value untouched.
bool VELXMLScanDecimalInt(const char* text, int& value) noexcept;
// sscanf "%le" / strtod: true and value set when the text starts with a number (decimal,
// hexadecimal, inf or nan), else false with value untouched. Overflow gives +-infinity,
// underflow a signed zero.
bool VELXMLScanDouble(const char* text, double& value) noexcept;
// The form that export writes ("%.14e": [-]d.<14 digits>e(+|-)<2 or 3 digits>, nothing after)
// with an exponent of -8 to 36, read exactly without a general conversion: true and value set
// (as strtod sets it), else false with value untouched. No comma precedes its "e", so
// ConvertCommaDouble takes no such text.
bool VELXMLReadScientific14(const char* text, double& value) noexcept;
// The forms that export writes ("%.14e", and "%.16e" or shorter for exact doubles: [-]d.<1 to
// 17 digits>e(+|-)<2 or 3 digits>, nothing after) within the range of the doubles: true and
// value set (as strtod sets it), else false with value untouched. Such a text is one whole
// number, finite, not rounded to zero or infinity, and holds no comma.
bool VELXMLReadExportedDouble(const char* text, double& value) noexcept;
// "0", or a '-' or nothing, then one to nine digits without a leading zero, nothing after:
// true and value set (as atoi sets it), else false with value untouched. Such a text is a
// whole number within int.
// Inline: documents hold several such numbers per value.
inline bool VELXMLReadWholeDecimalInt(const char* text, int& value) noexcept {
    if (!text) return false;
    const bool negative = *text == '-';
    const char* p = negative ? text + 1 : text;
    const auto digit = [p](int i) {
        return static_cast<unsigned>(static_cast<unsigned char>(p[i])) - '0';
    };
    unsigned magnitude = digit(0);
    if (magnitude > 9) return false;
    if (magnitude == 0) {
        if (p[1] != '\0') return false;
        value = 0;
        return true;
    }
    // Nine digits at most: the value fits an int, so atoi gives it as well.
    for (int i = 1; i < 10; ++i) {
        const unsigned d = digit(i);
        if (d > 9) {
            if (p[i] != '\0') return false;
            value = negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
            return true;
        }
        if (i == 9) return false;
        magnitude = magnitude * 10 + d;
    }
    return false;
}
// atof: as VELXMLScanDouble, 0.0 without a number.
double VELXMLReadDouble(const char* text) noexcept;

// The "Uuid" of an element (its first attribute of that name), or null. Exported elements
// carry it first, which is tried before the search.
inline const char* VELXMLUuidOf(const VELSpecXMLNode& element) {
    void* position = element.getFirstAttributePosition();
    if (!position) return nullptr;
    const VELSpecXMLAttribute* first = element.getNextAttribute(position);
    if (std::strcmp(first->getName(), "Uuid") == 0) return first->getValue();
    return element.getAttributeValue("Uuid", nullptr);
}

// Reads a "%.14e" text written with a decimal comma; 1 and *value set, or 0.
int ConvertCommaDouble(const char* text, double* value);

// Sets the update stamp of key's attribute in the feature behind access; nothing when either
// is null or access leads to no feature.
void SetAttributeUpdateStamp(VELISpecAttrAccess_var access, VELISpecAttrKey_var key, int stamp);

// WriteLiteralValue without its guard: a failing allocation throws, so that the import that
// calls it can report it. literal and text must not be null.
void VELXMLWriteLiteralText(TCKind type, const char* text, VELSpecLiteral* literal);

// Decodes the Base64 text of UTF-8 bytes into text; false (text untouched) when it is not Base64.
// A text of at most kVELXMLBase64OnStack bytes takes no memory unless it is Base64.
bool VELXMLDecodeBase64Text(const char* base64, VELUnicodeString& text);
constexpr std::size_t kVELXMLBase64OnStack = 192;

// What a loader of whole models asks of the import engine beyond the feature import: how a
// feature is made, what the conversions meet that the feature import passes over silently,
// and a look at each value before it is written. Without hooks (the default) every
// conversion runs exactly as the feature import defines it.
class VELXMLImportHooks {
public:
    enum class Problem {
        UnknownType,           // no startup for a feature element's "Type"
        InvalidAttributeType,  // an attribute element rejected for its "Type"
        InvalidQuality,        // an attribute element rejected for its "UpdateFacet"
        UnresolvedReference,   // a reference value whose target is nowhere
    };
    virtual ~VELXMLImportHooks() = default;
    // Makes the feature of classNode (whose "Uuid" text is uuid, may be null) from a modeler
    // startup, in place of InstantiateStartUp; null when refused.
    virtual VELSpecObject* Instantiate(VELFeatContainer& container, VELSpecObject* startUp,
                                       const char* name, const char* uuid,
                                       VELSpecXMLNode* classNode) = 0;
    // A problem met at node, an element inside the feature element classNode (or that element
    // itself); text is what was not understood. May throw to end the conversion.
    virtual void Report(Problem problem, VELSpecXMLNode* classNode, VELSpecXMLNode* node,
                        const char* text) = 0;
    // The texts of a value element as the conversion read them.
    struct ValueRead {
        const char* value = nullptr;       // "Value" (or "TargetRef"), or null
        const char* base64 = nullptr;      // "Base64EncodedValue" of a string, or null
        const char* valueStamp = nullptr;  // "ValUpdateStamp" of a list value, or null
        // The conversion read value (or base64) on a short path that takes only a whole
        // number in the type's range, a double in an exported form, or valid Base64; false
        // says nothing about the text.
        bool valueWhole = false;
        // valueStamp is null or a whole short decimal (VELXMLReadWholeDecimalInt).
        bool valueStampWhole = false;
    };
    // The texts of a value element of an attribute of type, before the value is written;
    // not called when the conversion read value (a target counts as read) and valueStamp
    // whole.
    virtual void CheckValue(VELSpecXMLNode* classNode, VELSpecXMLNode* valueNode, TCKind type,
                            const ValueRead& read) = 0;
    // What the conversion read of an attribute element and found of its attribute.
    struct AttributeRead {
        const char* name = nullptr;    // "Name", or null
        const char* access = nullptr;  // "Access", or null
        const char* stamp = nullptr;   // "UpdateStamp", or null
        TCKind type = tk_null;         // of "Type"
        int quality = 0;               // of "UpdateFacet"
        bool multi = false;            // "MultiValuated" is "Yes"
        // Every attribute of the element is one of the format's ("Name", "Type",
        // "MultiValuated", "Access", "UpdateFacet", "UpdateStamp"), and the first three are
        // there.
        bool wellFormed = false;
        bool stampWhole = false;  // stamp is null or a whole short decimal
        // The feature whose slots the conversion wrote, and the slot of the attribute in it
        // (-1 when it has none); slotFeature is null when the conversion went through the
        // attribute access calls, and slot says nothing then.
        const VELSpecObject* slotFeature = nullptr;
        int slot = -1;
    };
    // An attribute element of the feature element classNode converted for object (may be
    // null), told once it is done with, while it is still at hand; not told of a plain one (see
    // PlainSlots).
    virtual void AttributeDone(VELSpecXMLNode* classNode, VELSpecXMLNode* attributeNode,
                               VELBaseUnknown* object, const AttributeRead& read) = 0;
    // For feature, just made by the conversion of its element: how many of its first slots
    // take plain attribute elements, those that are well formed, have a whole stamp and are
    // written to one of these slots of feature, which AttributeDone is then not told of. None
    // by default.
    virtual int PlainSlots(VELSpecObject& feature) {
        (void)feature;
        return 0;
    }
    // What the conversion read of a feature element's own attributes.
    struct ClassRead {
        enum Text {
            kUuid,
            kName,
            kType,
            kAlias,
            kBase64EncodedAlias,
            kUpdateStamp,
            kMustBeRebuilt,
            kUpdateVersion,
            kSuperRef,
            kSuperName,
            kReferenceRef,
            kFather,
            kLiteral,
            kTexts
        };
        static constexpr const char* kNames[kTexts] = {
            "Uuid",         "Name",          "Type",          "Alias",    "Base64EncodedAlias",
            "UpdateStamp",  "MustBeRebuilt", "UpdateVersion", "SuperRef", "SuperName",
            "ReferenceRef", "Father",        "Literal"};
        // The first attribute of each name, or null; texts of the tree.
        const char* texts[kTexts] = {};
        bool wellFormed = false;  // every attribute of the element is one of the names
        // "UpdateStamp" and "MustBeRebuilt" are null or whole short decimals, and
        // "UpdateVersion" is null or one within 0 to 255.
        bool marksWhole = false;
    };
    // The feature of the feature element classNode was just made (object: no reference for
    // the hook), before its attribute elements convert. May throw to end the conversion.
    virtual void FeatureElementBegins(VELSpecXMLNode* /*classNode*/, VELBaseUnknown* /*object*/,
                                      const ClassRead& /*read*/) {}
};

// Converts one import's feature elements, attribute elements and values. Nested conversions
// (a reference to an element not converted yet) run on an explicit stack of frames instead of
// the call stack, so a chain of a million features converts at any stack size; the order of
// creations, writes and log records is the one of the recursive definition.
// Note: uuidList and objectList belong to the caller and must outlive the importer.
class VELXMLImporter {
public:
    VELXMLImporter(VELBaseUnknown* container, VELSpecXMLNode* root,
                   VELListValVELUnicodeString& uuidList, VELListPtrVELBaseUnknown& objectList);
    ~VELXMLImporter();
    VELXMLImporter(const VELXMLImporter&) = delete;
    VELXMLImporter& operator=(const VELXMLImporter&) = delete;

    // Finds "Class" elements through an index of the root's direct children (first in document
    // order per "Uuid"), built now, instead of running the node query per reference; the same
    // index answers which "Uuid" texts are in uuidList. From now on converted objects are
    // recorded in the index alone and the lists stay as they are, so texts given to the
    // conversions must outlive the importer (the tree's do).
    // Note: from now on the tree and the lists must not change.
    void IndexRootChildren();

    // The same for a document whose root children are parsed one at a time, each when a
    // conversion needs it (see VELXMLStreamedDocument): the walk over the root's children is
    // then ConvertStreamedChild for each child in order, and no other conversion is called.
    // Note: document must outlive the importer; the hooks' nodes go with their elements.
    void IndexStreamedChildren(VELXMLStreamedDocument& document);
    // ConvertClass of the child with that number (document order) of a streamed document's
    // root: parsed, converted and released, or, when a reference converted it first, given
    // its stamp, flag and version again without a parse.
    VELBaseUnknown* ConvertStreamedChild(std::size_t child);

    // Note: hooks (may be null) must outlive the importer.
    void SetHooks(VELXMLImportHooks* hooks) noexcept { hooks_ = hooks; }
    // For a loader after the root walk (needs IndexRootChildren): the first root child whose
    // "Uuid" is uuid, or null; and the object that uuid stands for, converted from the
    // document or found in a used catalog (looked up there now), or null.
    VELSpecXMLNode* IndexedElementOf(const char* uuid) { return FindClassElement(uuid); }
    VELBaseUnknown* IdentityOf(const char* uuid);
    // After IndexRootChildren: how many distinct "Uuid" texts the root's "Class" children hold.
    std::size_t IndexedRootElements() const noexcept { return rootOrder_.size(); }

    // The exported conversions, with the importer's container, root and lists.
    VELBaseUnknown* ConvertClass(VELSpecXMLNode* classNode);
    void ConvertSpecAttribute(VELBaseUnknown* feature, VELSpecXMLNode* attributeNode);
    long WriteAttributeValue(TCKind type, const char* value, const char* base64Value,
                             VELISpecAttrAccess* access, VELISpecAttrKey* key);

private:
    struct AttributeFrame;
    struct ClassFrame;
    struct CatalogIndex;
    enum class Resolution { Found, NotFound, Convert };

    VELBaseUnknown* Run(ClassFrame frame);
    ClassFrame BeginClass(VELSpecXMLNode* classNode);
    VELSpecXMLNode* AdvanceClass(ClassFrame& frame);
    VELBaseUnknown* FinishClass(ClassFrame& frame);
    VELBaseUnknown* CreateFeature(const char* type, const char* name, const VELUnicodeString& alias,
                                  const char* uuid, VELSpecXMLNode* classNode);
    // The feature element being converted (top frame), or null.
    VELSpecXMLNode* CurrentClassNode() noexcept;
    void ReportUnresolved(VELSpecXMLNode* valueNode, const char* targetRef);
    const VELISpecObject_var& StartUpOf(const char* type);

    // The two ways to a feature's attributes, and the way that feature takes: its slots when
    // access is the own access interface of a modeler feature, else access's calls.
    struct KeyTarget;
    struct SlotTarget;
    static VELSpecObject* SlotFeatureOf(VELBaseUnknown* feature, const VELISpecAttrAccess* access);
    // Runs work on the target of a's way.
    template <class Work>
    decltype(auto) OnTarget(AttributeFrame& a, Work&& work);

    bool BeginAttribute(AttributeFrame& a, const ClassFrame& feature, VELSpecXMLNode* node);
    VELSpecXMLNode* AdvanceAttribute(AttributeFrame& a);
    void CompleteReference(AttributeFrame& a, VELBaseUnknown* converted);
    template <class Target>
    VELSpecXMLNode* AdvanceAttribute(Target& target);
    template <class Target>
    void FinishAttribute(Target& target);
    // Whether the attribute element of target is a plain one (see PlainSlots); finds its slot.
    template <class Target>
    bool IsPlainAttribute(Target& target);
    // Tells the hooks of the attribute element of target.
    template <class Target>
    void TellAttributeDone(Target& target);
    template <class Target>
    void FindOrAddAttribute(Target& target);
    // Adds the attribute of a to its feature through the feature interface; false when the
    // feature has no such interface or refuses.
    static bool AddAttributeKey(const AttributeFrame& a);
    template <class Target>
    VELSpecXMLNode* WriteValueElement(Target& target, VELSpecXMLNode* valueNode);
    template <class Target>
    void AfterValueWritten(Target& target, long written);

    Resolution Resolve(const char* targetRef, VELISpecObject_var& target, VELSpecXMLNode*& element);
    VELSpecXMLNode* FindClassElement(const char* uuid);
    using UuidEntry = VELXMLUuidIndex::Entry;
    // The entry of uuid (valid when indexed_), or null.
    UuidEntry* EntryOf(const char* uuid);
    // The entry that BeginClass(classNode) may take without a lookup, or null.
    UuidEntry* TakeKnownEntry(VELSpecXMLNode* classNode);
    // The object converted for uuid so far, and the recording of a converted object: in the
    // index when indexed_ (entry is EntryOf(uuid) then, or null), else in the lists.
    bool FindConverted(const char* uuid, UuidEntry* entry, VELBaseUnknown*& object);
    void RecordConverted(const char* uuid, VELBaseUnknown* object, UuidEntry* entry = nullptr);
    VELISpecObject_var FindInCatalogs(const char* targetRef);
    void ListCatalogs();
    void IndexCatalog(CatalogIndex& catalog);

    VELIContainer_var containerInterface_;  // the container given; null when it is not a container
    VELFeatContainer* containerImpl_;       // the modeler container behind it, or null
    VELSpecXMLNode* root_;                  // the caller's; no reference held
    VELListValVELUnicodeString& uuidList_;
    VELListPtrVELBaseUnknown& objectList_;

    bool indexed_ = false;
    // Valid when indexed_; long texts are kept as pointers to texts of the tree, of uuidList
    // or of the conversions' callers, which outlive the index.
    VELXMLUuidIndex uuids_;
    // Numbers of the entries whose element is a root child, in document order, and the next
    // one that the walk over the root's children converts; and the number plus one of the
    // entry of the element that a reference asks to convert now (0 for none). They spare
    // BeginClass its lookup.
    std::vector<std::uint32_t> rootOrder_;
    std::size_t rootCursor_ = 0;
    std::size_t knownEntry_ = 0;
    // The stamp, flag and version that a root child's element gave when it was converted,
    // by entry number (read false until then): the walk over the root's children applies
    // them again to an element that a reference converted first, without reading its
    // attributes again. Sized for the root's children; later entries have none.
    struct ClassMarks {
        int stamp = 0;
        int mustBeRebuilt = 1;
        int version = 0;
        bool read = false;
    };
    std::vector<ClassMarks> marks_;
    std::unordered_map<std::string, VELISpecObject_var> startUps_;  // per type text, null kept
    const std::pair<const std::string, VELISpecObject_var>* lastStartUp_ = nullptr;

    bool catalogsListed_ = false;
    VELICatalogManager_var catalogManager_;  // valid when catalogsListed_; may be null
    std::vector<std::unique_ptr<CatalogIndex>> catalogs_;  // valid when catalogsListed_

    VELXMLBlockStack<ClassFrame> stack_;  // frames of the conversions in progress

    // Streamed: the document; the entry number plus one of each root child that an entry
    // stands for (0 for the others), and the child of each such entry. The element of such
    // an entry is Unparsed() but while the child is parsed (its conversion in progress).
    VELXMLStreamedDocument* streamed_ = nullptr;
    std::vector<std::uint32_t> entryOfChild_;
    std::vector<std::size_t> childOfEntry_;
    // Copies of the long texts recorded after the index was built (their elements' go).
    std::vector<std::unique_ptr<char[]>> keptTexts_;
    // The entry number plus one of the element that Resolve parsed for the next frame.
    std::uint32_t openedEntry_ = 0;
    static VELSpecXMLNode* Unparsed() noexcept;
    // Parses the child of entry (whose element is Unparsed()) for a conversion.
    VELSpecXMLNode* OpenStreamed(UuidEntry& entry);
    // Releases the element of the entry with that number plus one, parsed for a conversion.
    void CloseStreamed(std::uint32_t entryNumber) noexcept;
    VELXMLImportHooks* hooks_ = nullptr;  // the caller's, or null

    // The slot that the next attribute name is tried at first (SlotTarget).
    std::size_t slotHint_ = 0;

public:
    // What ReadAttributes met at each attribute position of one kind of element: the name
    // text (a text of the tree) and its index among the wanted names (N for none). The tree
    // does not change while the importer works, so the texts stay valid.
    template <std::size_t N>
    struct NameTexts {
        static constexpr std::size_t kPositions = 16;
        const char* expected[kPositions] = {};
        unsigned char index[kPositions] = {};
    };

private:
    NameTexts<VELXMLImportHooks::ClassRead::kTexts> classNames_;
    NameTexts<6> attributeNames_;
    NameTexts<5> valueNames_;
};

// Reads the first attribute of each given name in one walk over the element's attributes;
// names that the element lacks stay null; true when every attribute is one of the names.
// Elements of one kind carry their attributes in the same order: seen keeps, per position,
// the name text met there last (a text of the tree, which does not change while the importer
// works) and what it was, so that one comparison mostly settles each attribute. A tree that
// keeps one copy of equal short texts gives the same text again, which settles it without
// reading the name; the text kept is the one met last, as the tree may start a new copy.
// The parser's records are read as the array they are; attributes added by edits follow.
template <std::size_t N>
class AttributeReader {
public:
    AttributeReader(const char* const (&names)[N], VELXMLImporter::NameTexts<N>& seen,
                    const char* (&values)[N]) noexcept
        : names_(names), seen_(seen), values_(values) {
        for (const char*& v : values_) v = nullptr;
    }

    bool Read(const VELSpecXMLNode& node) noexcept {
        std::size_t count = 0;
        const VELSpecXMLAttribute* parsed = node.getParsedAttributes(count);
        const std::size_t cached = count < kPositions ? count : kPositions;
        std::size_t k = 0;
        for (; k < cached; ++k) Take<true>(parsed[k], k);
        for (; k < count; ++k) Take<false>(parsed[k], k);
        void* position = node.getFirstAddedAttributePosition();
        for (; position; ++k) {
            const VELSpecXMLAttribute& attribute = *node.getNextAttribute(position);
            if (k < kPositions) {
                Take<true>(attribute, k);
            } else {
                Take<false>(attribute, k);
            }
        }
        return known_;
    }

private:
    static constexpr std::size_t kPositions = VELXMLImporter::NameTexts<N>::kPositions;

    // The attribute at position k (below kPositions when Cached).
    template <bool Cached>
    void Take(const VELSpecXMLAttribute& attribute, std::size_t k) noexcept {
        const char* name = attribute.getName();
        std::size_t i = N;
        const char* expected = Cached ? seen_.expected[k] : nullptr;
        if (expected && name == expected) {
            i = seen_.index[k];
        } else if (expected && std::strcmp(name, expected) == 0) {
            i = seen_.index[k];
            seen_.expected[k] = name;  // the copy that the next elements likely share
        } else {
            for (i = 0; i < N; ++i) {
                if (name[0] == names_[i][0] && std::strcmp(name, names_[i]) == 0) break;
            }
            if (Cached) {
                seen_.expected[k] = name;
                seen_.index[k] = static_cast<unsigned char>(i);
            }
        }
        if (i == N) {
            known_ = false;
        } else if (!values_[i]) {
            values_[i] = attribute.getValue();
        }
    }

    const char* const (&names_)[N];
    VELXMLImporter::NameTexts<N>& seen_;
    const char* (&values_)[N];
    bool known_ = true;
};

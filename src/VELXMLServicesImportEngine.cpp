// The import engine: feature elements become features, attribute elements their attributes,
// value elements their values, and references resolve to features of the document (converted
// on the spot when not yet done) or of the catalogs that the container uses.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "VELSystem.h"
#include "VELXMLMemoryHints.h"
#include "VELXMLServices.h"
#include "VELXMLServicesImportInternal.h"
#include "VELXMLServicesImportStream.h"

namespace {

constexpr const char* kSourceUnit = "VELXMLServices";
constexpr const char* kLogTag = "DRX-XML";

// True when text (may be null) is the literal keyword. Compared byte by byte up to the
// keyword's end, which the compiler unrolls for these short literals, so no call is made.
template <std::size_t N>
inline bool IsText(const char* text, const char (&keyword)[N]) noexcept {
    if (!text) return false;
    for (std::size_t i = 0; i < N; ++i) {
        // A shorter text differs at its end, so no byte after it is read.
        if (text[i] != keyword[i]) return false;
    }
    return true;
}

template <std::size_t N>
bool ReadAttributes(const VELSpecXMLNode* node, const char* const (&names)[N],
                    VELXMLImporter::NameTexts<N>& seen, const char* (&values)[N]) {
    return AttributeReader<N>(names, seen, values).Read(*node);
}

bool TypeOfKeyword(const char* keyword, TCKind& type) {
    if (!keyword) return false;
    TCKind found = tk_null;
    switch (keyword[0]) {
        case 'I':
            if (IsText(keyword, "Integer")) found = tk_integer;
            break;
        case 'B':
            if (IsText(keyword, "Binary")) {
                found = tk_octet;
            } else if (IsText(keyword, "Boolean")) {
                found = tk_boolean;
            }
            break;
        case 'D':
            if (IsText(keyword, "Double")) found = tk_double;
            break;
        case 'S':
            if (IsText(keyword, "String")) {
                found = tk_string;
            } else if (IsText(keyword, "Shared")) {
                found = tk_shared;
            }
            break;
        case 'C':
            if (IsText(keyword, "Composite")) found = tk_composite;
            break;
        case 'E':
            if (IsText(keyword, "External")) found = tk_external;
            break;
        default:
            break;
    }
    if (found == tk_null) return false;
    type = found;
    return true;
}

bool QualityOfKeyword(const char* keyword, int& quality) {
    if (IsText(keyword, "NEUTRAL")) {
        quality = VELQualityNeutral;
    } else if (IsText(keyword, "IN")) {
        quality = VELQualityIn;
    } else if (IsText(keyword, "OUT")) {
        quality = VELQualityOut;
    } else {
        return false;
    }
    return true;
}

bool IsYes(const char* text) {
    return IsText(text, "Yes");
}

std::size_t Index(int slot) {
    return static_cast<std::size_t>(slot);
}

bool IsReferenceType(TCKind type) {
    return type == tk_composite || type == tk_shared;
}

// The implementation object behind a component, as a feature-modeler root, or null.
VELSpecVirtualRoot* VirtualRootOf(VELBaseUnknown* component) {
    return component ? VELAsSpecVirtualRoot(component->GetImpl(0)) : nullptr;
}

// The root of an implementation object that is its own implementation (as the modeler's
// objects are), looked up once per feature. Where it is known, VirtualRootOf(object) and the
// root behind any interface whose GetImpl(0) gives object are this root; null when unknown,
// and the callers then take the general path.
VELSpecVirtualRoot* KnownRootOf(VELBaseUnknown* object) {
    return object && object->GetImpl(0) == object ? VELAsSpecVirtualRoot(object) : nullptr;
}

// The root behind an interface (dynamic_cast of its GetImpl(0)), taken from the known root
// of object when the interface leads to object.
VELSpecVirtualRoot* RootBehind(VELBaseUnknown* face, VELBaseUnknown* object,
                               VELSpecVirtualRoot* knownRoot) {
    VELBaseUnknown* impl = face->GetImpl(0);
    if (knownRoot && impl == object) return knownRoot;
    return impl ? VELAsSpecVirtualRoot(impl) : nullptr;
}

// The literal behind a feature, or null when the feature is none.
VELSpecLiteral* LiteralOf(VELBaseUnknown* feature) {
    VELSpecVirtualRoot* root = VirtualRootOf(feature);
    VELSpecObject* object = root ? root->GetSpecObject() : nullptr;
    return object && object->IsLiteral() ? dynamic_cast<VELSpecLiteral*>(object) : nullptr;
}

// The text of a string value or alias: the Base64 form when there is one, else the plain form.
// A Base64 form that the converter refuses gives the empty text, as the converter's empty
// sequence does; the plain form beside it is not consulted.
bool DecodeTextValue(const char* plain, const char* base64, VELUnicodeString& text) {
    if (base64) {
        if (!VELXMLDecodeBase64Text(base64, text)) text = VELUnicodeString();
        return true;
    }
    if (!plain) return false;
    text = VELUnicodeString(plain);
    return true;
}

// Sets a value of a non-reference type through sink; the results of WriteAttributeValue.
// Before the value is stored, read(clean) is told whether its text was read on a short path
// that takes only texts in their exported form and range (an integer, octet or boolean of a
// few digits, a double in the form export writes, a valid Base64 form); false says nothing.
template <class Sink, class Read>
long WriteScalarValue(TCKind type, const char* value, const char* base64Value, Sink&& sink,
                      Read&& read) {
    switch (type) {
        case tk_integer:
        case tk_boolean:
        case tk_octet:
        case tk_double:
            if (!value) {
                read(false);
                return 1;
            }
            break;
        case tk_string:
            break;
        case tk_external:
            // The document carries no value of an External attribute to store.
            read(false);
            return 1;
        default:
            read(false);
            return 0;
    }
    switch (type) {
        case tk_integer:
        case tk_boolean:
        case tk_octet: {
            int number = 0;
            const bool whole = VELXMLReadWholeDecimalInt(value, number);
            if (!whole) number = VELXMLReadDecimalInt(value);
            read(whole && (type == tk_integer || (number >= 0 && number <= 255)));
            if (type == tk_integer) {
                sink.Integer(number);
            } else if (type == tk_boolean) {
                sink.Boolean(static_cast<unsigned char>(number));
            } else {
                sink.Octet(static_cast<unsigned char>(number));
            }
            break;
        }
        case tk_double: {
            double number = 0.0;
            const bool exported = VELXMLReadExportedDouble(value, number);
            // Told before the comma reader, which may take memory.
            read(exported);
            if (!exported && !ConvertCommaDouble(value, &number)) number = VELXMLReadDouble(value);
            sink.Double(number);
            break;
        }
        default: {
            VELUnicodeString text;
            if (!base64Value) {
                read(false);
                if (!value) return 1;
                text = VELUnicodeString(value);
            } else {
                // A short form decodes without taking memory before its validity is known; a
                // longer one is told before its buffer is taken.
                const bool onStack = std::strlen(base64Value) <= kVELXMLBase64OnStack;
                if (!onStack) read(false);
                const bool decoded = VELXMLDecodeBase64Text(base64Value, text);
                if (onStack) read(decoded);
                // A Base64 form that the converter refuses gives the empty text, as the
                // converter's empty sequence does; the plain form beside it is not consulted.
                if (!decoded) text = VELUnicodeString();
            }
            sink.String(std::move(text));
            break;
        }
    }
    return 0;
}

template <class Sink>
long WriteScalarValue(TCKind type, const char* value, const char* base64Value, Sink&& sink) {
    return WriteScalarValue(type, value, base64Value, std::forward<Sink>(sink), [](bool) {});
}

// Values written through an attribute access interface.
struct AccessSink {
    VELISpecAttrAccess* access;
    VELISpecAttrKey* key;
    void Integer(int value) const { access->SetInteger(key, value, 0); }
    void Boolean(unsigned char value) const { access->SetBoolean(key, value, 0); }
    void Octet(unsigned char value) const { access->SetOctet(key, value, 0); }
    void Double(double value) const { access->SetDouble(key, value, 0); }
    void String(const VELUnicodeString& value) const { access->SetString(key, value, 0); }
};

// Values written into a slot of a modeler feature, as its own access interface writes them.
struct SlotSink {
    VELSpecObject& feature;
    std::size_t slot;
    void Integer(int value) const { feature.StoreValueAt(slot, VELDrxValue(value)); }
    void Boolean(unsigned char value) const {
        VELDrxValue holder;  // the byte as it is, as the access interface keeps it
        holder.SetBoolean(value);
        feature.StoreValueAt(slot, std::move(holder));
    }
    void Octet(unsigned char value) const { feature.StoreValueAt(slot, VELDrxValue::Octet(value)); }
    void Double(double value) const { feature.StoreValueAt(slot, VELDrxValue(value)); }
    // The decoded text moves into the value that the slot keeps.
    void String(VELUnicodeString&& value) const {
        feature.StoreValueAt(slot, VELDrxValue(std::move(value)));
    }
};

// Room in a feature's list for one value per value element of the list element, so that the
// list takes its storage once instead of growing value by value. Elements without a value make
// the room a little larger than needed, so the count stops at a bound.
void ReserveListValues(VELSpecObject& feature, std::size_t slot, const VELSpecXMLNode& element) {
    constexpr std::size_t kMostReserved = 1024;
    std::size_t count = 0;
    void* position = element.getFirstNodePosition();
    while (position && count < kMostReserved) {
        if (element.getNextNode(position)) ++count;
    }
    if (count < 2) return;
    VELDrxValueList& values = feature.MutableValRootAt(slot).Values();
    values.Reserve(values.size() + count);
}

// The modeler container behind a container interface, when its class is the modeler's own.
VELFeatContainer* ModelerContainerOf(VELIContainer* container) {
    VELBaseUnknown* impl = container ? container->GetImpl(0) : nullptr;
    return VELExactCast<VELFeatContainer>(impl);
}

// The modeler feature that object is when its class is the modeler's own, whose interfaces
// are the modeler's facets (their GetImpl(0) gives object); null for any other object.
VELSpecObject* OwnFeatureOf(VELBaseUnknown* object) {
    if (VELSpecObject* feature = VELExactCast<VELSpecObject>(object)) return feature;
    return VELExactCast<VELSpecLiteral>(object);
}

// A handle of its own on an interface that the caller holds, without an interface cast.
template <class I>
VELVar<I> SharedHandle(I* face) {
    if (face) face->AddRef();
    return VELVar<I>::Adopt(face);
}

}  // namespace

// One attribute element in progress. The frames of a chain a million features deep are all
// kept at once, so the members are ordered to leave no padding.
struct VELXMLImporter::AttributeFrame {
    VELSpecXMLNode* node = nullptr;      // the attribute element; null when none is in progress
    VELBaseUnknown* feature = nullptr;   // no reference held; may be null
    VELSpecVirtualRoot* root = nullptr;  // KnownRootOf(feature) when known, else null
    const char* name = nullptr;          // text of the element, owned by the tree
    // The feature's attribute access, held by the class frame; null when it has none.
    VELISpecAttrAccess* access = nullptr;
    VELISpecAttrKey_var key;  // the attribute, once found or added (through access)
    // The modeler feature whose own access interface access is (SlotFeatureOf), written by
    // slot instead; then slot is the attribute's, once found or added (-1 before), and key
    // stays null.
    VELSpecObject* own = nullptr;
    void* position = nullptr;           // the next value element
    VELSpecXMLNode* pending = nullptr;  // value element waiting for its target's conversion
    const char* accessText = nullptr;   // "Access" and "UpdateStamp", for the hooks
    const char* stampText = nullptr;
    TCKind type = tk_null;
    int quality = VELQualityNeutral;
    int stamp = 0;  // the element's "UpdateStamp", 0 when absent or no number
    int slot = -1;
    int sizeBefore = 0;        // list size before the pending value was written
    int valueStampNumber = 0;  // "ValUpdateStamp" of the value being written, when valueStamped
    int plainSlots = 0;        // the class frame's
    bool multi = false;
    bool wellFormed = false;  // for the hooks: see VELXMLImportHooks::AttributeRead
    bool valueStamped = false;
    bool stampWhole = false;  // for the hooks: stampText is null or a whole short decimal
};

// One feature element in progress; an attribute-only frame (node null) serves direct calls of
// ConvertSpecAttribute.
struct VELXMLImporter::ClassFrame {
    VELSpecXMLNode* node = nullptr;
    VELBaseUnknown* object = nullptr;    // implementation object, no reference held; may be null
    VELSpecVirtualRoot* root = nullptr;  // KnownRootOf(object) when known, else null
    void* position = nullptr;            // the next attribute element; null when none is left
    VELISpecAttrAccess_var access;       // the object's, queried once for all its attributes
    VELSpecObject* own = nullptr;        // SlotFeatureOf(object, access), chosen once
    int stamp = 0;
    int mustBeRebuilt = 1;
    int version = 0;
    int plainSlots = 0;  // the hooks' PlainSlots of own, once it is made here; else 0
    // The number plus one of the index entry whose element node is (0 for none). The index
    // holds fewer than 2^32 entries.
    std::uint32_t entryNumber = 0;
    // Streamed: the entry number plus one whose element was parsed for this frame (0 for
    // none), released when the frame ends.
    std::uint32_t openedEntry = 0;
    // Streamed: node's children come one at a time from the document (position is then only
    // not null while one may follow).
    bool byChild = false;
    AttributeFrame attribute;
};

// One used catalog, listed and indexed by UUID at its first use in this call.
struct VELXMLImporter::CatalogIndex {
    VELUnicodeString name;
    bool indexed = false;
    VELBaseUnknown* catalog = nullptr;     // reference from GetUsedCatalog, or null
    _SEQUENCE_VELBaseUnknown_ptr members;  // one reference each
    std::unordered_map<VELUuid, VELBaseUnknown*> memberOfUuid;  // first member per UUID

    CatalogIndex() = default;
    CatalogIndex(const CatalogIndex&) = delete;
    CatalogIndex& operator=(const CatalogIndex&) = delete;
    ~CatalogIndex() {
        members.ReleaseAll();
        if (catalog) catalog->Release();
    }
};

// ---------------------------------------------------------------------------------------------
// VELXMLImporter

VELXMLImporter::VELXMLImporter(VELBaseUnknown* container, VELSpecXMLNode* root,
                               VELListValVELUnicodeString& uuidList,
                               VELListPtrVELBaseUnknown& objectList)
    : containerInterface_(container),
      containerImpl_(ModelerContainerOf(containerInterface_.get())),
      root_(root),
      uuidList_(uuidList),
      objectList_(objectList) {}

VELXMLImporter::~VELXMLImporter() = default;

namespace {

// What reading a root child needs, fetched in three steps so that none waits for the one
// before: the node 32 children ahead of k, its first attribute record 24 ahead, the tag and
// the first attribute's name 16 ahead.
void PrefetchChildrenAhead(const std::vector<VELSpecXMLNode*>& children, std::size_t k) {
    constexpr std::size_t kAhead = 32;
    const std::size_t count = children.size();
    if (k + kAhead < count) VELPrefetch(children[k + kAhead]);
    if (k + kAhead * 3 / 4 < count) {
        if (void* first = children[k + kAhead * 3 / 4]->getFirstAttributePosition()) {
            VELPrefetch(first);
        }
    }
    if (k + kAhead / 2 < count) {
        const VELSpecXMLNode* soon = children[k + kAhead / 2];
        VELPrefetch(soon->getTag());
        if (void* first = soon->getFirstAttributePosition()) {
            VELPrefetch(soon->getNextAttribute(first)->getName());
        }
    }
}

}  // namespace

void VELXMLImporter::IndexRootChildren() {
    indexed_ = true;
    uuids_ = VELXMLUuidIndex();
    rootOrder_.clear();
    rootCursor_ = 0;
    knownEntry_ = 0;
    marks_.clear();
    // The children first, in one walk along the sibling links: their number sizes the index,
    // and each child's tag and "Uuid" can then be fetched from memory ahead of their reading
    // (the node, then its first attribute record, then the texts), since children lie far
    // apart in a large tree.
    std::vector<VELSpecXMLNode*> children;
    void* position = root_ ? root_->getFirstNodePosition() : nullptr;
    while (position) {
        if (VELSpecXMLNode* child = root_->getNextNode(position)) children.push_back(child);
    }
    uuids_.Reserve(children.size());
    rootOrder_.reserve(children.size());
    marks_.assign(children.size(), ClassMarks());
    // Each child's "Uuid" (null for a child that is not a "Class" or has none) and its hash, read
    // a few children ahead of the insertion so that the index slot can be fetched meanwhile.
    struct Read {
        const char* uuid = nullptr;
        std::uint64_t hash = 0;
    };
    constexpr std::size_t kReadAhead = 4;
    Read reads[kReadAhead];
    const std::size_t count = children.size();
    auto read = [&](std::size_t k) {
        const VELSpecXMLNode* child = children[k];
        Read& r = reads[k % kReadAhead];
        r.uuid = IsText(child->getTag(), "Class") ? VELXMLUuidOf(*child) : nullptr;
        if (r.uuid) {
            r.hash = VELXMLUuidIndex::HashOf(r.uuid);
            uuids_.PrefetchSlot(r.hash);
        }
    };
    for (std::size_t k = 0; k < count && k < kReadAhead; ++k) read(k);
    for (std::size_t k = 0; k < count; ++k) {
        PrefetchChildrenAhead(children, k);
        const Read r = reads[k % kReadAhead];
        if (k + kReadAhead < count) read(k + kReadAhead);
        if (!r.uuid) continue;
        UuidEntry& entry = uuids_.FindOrAdd(r.uuid, r.hash);
        if (!entry.element) {
            entry.element = children[k];
            rootOrder_.push_back(static_cast<std::uint32_t>(uuids_.NumberOf(entry)));
        }
    }
    for (int i = 1; i <= uuidList_.Size(); ++i) {
        UuidEntry& entry = uuids_.FindOrAdd(uuidList_[i].view());
        if (!entry.converted) {
            entry.converted = true;
            entry.object = objectList_[i];
        }
    }
}

VELSpecXMLNode* VELXMLImporter::Unparsed() noexcept {
    // Never a node: the address stands for an element of the text not parsed now.
    alignas(VELSpecXMLNode) static unsigned char storage[sizeof(VELSpecXMLNode)];
    return reinterpret_cast<VELSpecXMLNode*>(storage);
}

void VELXMLImporter::IndexStreamedChildren(VELXMLStreamedDocument& document) {
    indexed_ = true;
    streamed_ = &document;
    uuids_ = VELXMLUuidIndex();
    rootOrder_.clear();
    rootCursor_ = 0;
    knownEntry_ = 0;
    const std::vector<VELSpecXMLRootChild>& children = document.Children();
    const char* text = document.Text();
    uuids_.Reserve(children.size());
    rootOrder_.reserve(children.size());
    entryOfChild_.assign(children.size(), 0);
    childOfEntry_.clear();
    childOfEntry_.reserve(children.size());
    marks_.assign(children.size(), ClassMarks());
    for (std::size_t k = 0; k < children.size(); ++k) {
        const VELSpecXMLRootChild& child = children[k];
        if (!child.isClass || !child.hasUuid) continue;
        // The text's own bytes are the value's bytes: the index may point into the text.
        UuidEntry& entry =
            uuids_.FindOrAdd(std::string_view(text + child.uuidStart, child.uuidLength));
        const std::size_t number = uuids_.NumberOf(entry);
        if (childOfEntry_.size() <= number) childOfEntry_.resize(number + 1, 0);
        if (!entry.element) {
            entry.element = Unparsed();
            rootOrder_.push_back(static_cast<std::uint32_t>(number));
            entryOfChild_[k] = static_cast<std::uint32_t>(number + 1);
            childOfEntry_[number] = k;
        }
    }
    for (int i = 1; i <= uuidList_.Size(); ++i) {
        UuidEntry& entry = uuids_.FindOrAdd(uuidList_[i].view());
        if (!entry.converted) {
            entry.converted = true;
            entry.object = objectList_[i];
        }
    }
}

VELSpecXMLNode* VELXMLImporter::OpenStreamed(UuidEntry& entry) {
    const std::size_t number = uuids_.NumberOf(entry);
    VELSpecXMLNode* node = streamed_->OpenStart(childOfEntry_[number]);
    entry.element = node;
    openedEntry_ = static_cast<std::uint32_t>(number + 1);
    return node;
}

void VELXMLImporter::CloseStreamed(std::uint32_t entryNumber) noexcept {
    UuidEntry& entry = uuids_.At(entryNumber - 1);
    VELSpecXMLNode* node = entry.element;
    entry.element = Unparsed();
    streamed_->Close(node);
}

VELBaseUnknown* VELXMLImporter::ConvertStreamedChild(std::size_t child) {
    const std::uint32_t known = entryOfChild_[child];
    if (known) {
        const std::size_t number = known - 1;
        // Converted by a reference first: as ConvertClass, the walk applies the marks again
        // (BeginClass takes them without reading the element, which stays unparsed).
        if (uuids_.At(number).converted && number < marks_.size() && marks_[number].read &&
            rootCursor_ < rootOrder_.size() && rootOrder_[rootCursor_] == number) {
            return ConvertClass(Unparsed());
        }
    }
    // The conversion reads an element's children once, in order, and no character data, which
    // its start tag and one child at a time give.
    VELSpecXMLNode* node = streamed_->OpenStart(child);
    if (known) uuids_.At(known - 1).element = node;
    // When the conversion throws, the elements still open (this one and those of nested
    // conversions above it) go with the document.
    VELBaseUnknown* converted = ConvertClass(node);
    if (known) {
        CloseStreamed(known);
    } else {
        streamed_->Close(node);
    }
    return converted;
}

VELSpecXMLNode* VELXMLImporter::CurrentClassNode() noexcept {
    return stack_.empty() ? nullptr : stack_.back().node;
}

void VELXMLImporter::ReportUnresolved(VELSpecXMLNode* valueNode, const char* targetRef) {
    if (hooks_) {
        hooks_->Report(VELXMLImportHooks::Problem::UnresolvedReference, CurrentClassNode(),
                       valueNode, targetRef);
    }
}

VELBaseUnknown* VELXMLImporter::IdentityOf(const char* uuid) {
    if (!uuid) return nullptr;
    VELBaseUnknown* object = nullptr;
    if (FindConverted(uuid, indexed_ ? EntryOf(uuid) : nullptr, object)) return object;
    if (FindClassElement(uuid)) return nullptr;
    VELISpecObject_var found = FindInCatalogs(uuid);
    return found ? found->GetImpl(0) : nullptr;
}

VELXMLImporter::UuidEntry* VELXMLImporter::EntryOf(const char* uuid) {
    return uuids_.Find(uuid);
}

bool VELXMLImporter::FindConverted(const char* uuid, UuidEntry* entry, VELBaseUnknown*& object) {
    if (indexed_) {
        if (!entry || !entry->converted) return false;
        object = entry->object;
        return true;
    }
    int i = uuidList_.Locate(VELUnicodeString(uuid), 1);
    if (!i) return false;
    object = objectList_[i];
    return true;
}

void VELXMLImporter::RecordConverted(const char* uuid, VELBaseUnknown* object, UuidEntry* entry) {
    if (!indexed_) {
        uuidList_.Append(VELUnicodeString(uuid));
        objectList_.Append(object);
        return;
    }
    if (!entry) {
        const std::string_view text(uuid);
        // Streamed, a long text of an element goes with the element: the index keeps a copy.
        if (streamed_ && text.size() > VELXMLUuidIndex::kInlineText && !uuids_.Find(text)) {
            if (keptTexts_.size() == keptTexts_.capacity())
                keptTexts_.reserve(2 * keptTexts_.size() + 4);
            auto copy = std::make_unique<char[]>(text.size() + 1);
            std::memcpy(copy.get(), uuid, text.size() + 1);
            entry = &uuids_.FindOrAdd(std::string_view(copy.get(), text.size()));
            keptTexts_.push_back(std::move(copy));
        } else {
            entry = &uuids_.FindOrAdd(text);
        }
    }
    // The first object recorded for a text is the one that it stands for.
    if (!entry->converted) {
        entry->converted = true;
        entry->object = object;
    }
}

VELBaseUnknown* VELXMLImporter::ConvertClass(VELSpecXMLNode* classNode) {
    VEL_ASSERT(classNode, kSourceUnit, "ClassNode");
    // The walk over the root's children meets them in the order they were indexed.
    if (!knownEntry_ && rootCursor_ < rootOrder_.size()) {
        const std::size_t number = rootOrder_[rootCursor_];
        UuidEntry& entry = uuids_.At(number);
        if (entry.element == classNode) {
            ++rootCursor_;
            // Also when a reference converted this element first: its attributes are not
            // converted again, but its version, stamp and flag are applied again, as for any
            // element whose "Uuid" is known (another implementation may have changed them).
            knownEntry_ = number + 1;
        }
    }
    return Run(BeginClass(classNode));
}

VELXMLImporter::UuidEntry* VELXMLImporter::TakeKnownEntry(VELSpecXMLNode* classNode) {
    const std::size_t known = std::exchange(knownEntry_, 0);
    if (!known) return nullptr;
    UuidEntry& entry = uuids_.At(known - 1);
    // The entry made from the element's own "Uuid" text, which is the text BeginClass reads.
    return entry.element == classNode ? &entry : nullptr;
}

void VELXMLImporter::ConvertSpecAttribute(VELBaseUnknown* feature, VELSpecXMLNode* attributeNode) {
    ClassFrame frame;
    frame.object = feature;
    frame.access = feature;
    frame.own = SlotFeatureOf(feature, frame.access.get());
    if (!BeginAttribute(frame.attribute, frame, attributeNode)) return;
    Run(std::move(frame));
}

long VELXMLImporter::WriteAttributeValue(TCKind type, const char* value, const char* base64Value,
                                         VELISpecAttrAccess* access, VELISpecAttrKey* key) {
    if (!access || !key) return E_INVALIDARG;
    if (!IsReferenceType(type)) {
        return WriteScalarValue(type, value, base64Value, AccessSink{access, key});
    }
    if (!value) return 1;
    VELISpecObject_var target;
    VELSpecXMLNode* element = nullptr;
    if (Resolve(value, target, element) == Resolution::Convert) {
        VELBaseUnknown* converted = ConvertClass(element);
        target = converted;
        if (converted) converted->Release();
    }
    if (!target) return 1;
    access->SetSpecObject(key, target, 0, 0, 0);
    return 0;
}

// The work loop. A reference to an element that is not converted yet suspends the frame on
// top (its attribute keeps the pending value element) and pushes a frame for that element;
// when a frame ends, its object completes the suspended value below it. The stack grows on
// the heap, so the depth of a reference chain costs no call stack.
VELBaseUnknown* VELXMLImporter::Run(ClassFrame first) {
    const std::size_t base = stack_.size();
    stack_.push_back(std::move(first));
    for (;;) {
        VELSpecXMLNode* next = AdvanceClass(stack_.back());
        if (next) {
            const std::uint32_t opened = std::exchange(openedEntry_, 0);
            ClassFrame frame = BeginClass(next);
            frame.openedEntry = opened;
            stack_.push_back(std::move(frame));
            continue;
        }
        VELBaseUnknown* converted = FinishClass(stack_.back());
        if (stack_.back().openedEntry) CloseStreamed(stack_.back().openedEntry);
        stack_.pop_back();
        if (stack_.size() == base) return converted;
        CompleteReference(stack_.back().attribute, converted);
    }
}

VELXMLImporter::ClassFrame VELXMLImporter::BeginClass(VELSpecXMLNode* classNode) {
    // An element met again after its conversion (the root walk reaching an element that a
    // reference converted first) takes the texts read then: the tree has not changed since.
    UuidEntry* entry = TakeKnownEntry(classNode);
    if (entry && entry->converted) {
        const std::size_t number = uuids_.NumberOf(*entry);
        if (number < marks_.size() && marks_[number].read) {
            const ClassMarks& marks = marks_[number];
            ClassFrame frame;
            frame.node = classNode;
            frame.stamp = marks.stamp;
            frame.mustBeRebuilt = marks.mustBeRebuilt;
            frame.version = marks.version;
            frame.entryNumber = static_cast<std::uint32_t>(number + 1);
            frame.object = entry->object;
            frame.root = KnownRootOf(frame.object);
            return frame;
        }
    }
    using Texts = VELXMLImportHooks::ClassRead;
    Texts read;
    const char* const* texts = read.texts;
    read.wellFormed = ReadAttributes(classNode, Texts::kNames, classNames_, read.texts);
    const char* uuid = texts[Texts::kUuid];
    const char* name = texts[Texts::kName];
    const char* type = texts[Texts::kType];

    ClassFrame frame;
    frame.node = classNode;
    // A stamp or flag text that holds no number gives the value of an absent one. The short
    // whole forms that documents hold are read first; the rest take the general readers.
    frame.stamp = 0;
    frame.mustBeRebuilt = 1;
    const char* stamp = texts[Texts::kUpdateStamp];
    const char* flag = texts[Texts::kMustBeRebuilt];
    const char* version = texts[Texts::kUpdateVersion];
    const bool stampWhole = !stamp || VELXMLReadWholeDecimalInt(stamp, frame.stamp);
    if (!stampWhole) VELXMLScanDecimalInt(stamp, frame.stamp);
    const bool flagWhole = !flag || VELXMLReadWholeDecimalInt(flag, frame.mustBeRebuilt);
    if (!flagWhole) VELXMLScanDecimalInt(flag, frame.mustBeRebuilt);
    frame.version = 0;
    const bool versionWhole = !version || VELXMLReadWholeDecimalInt(version, frame.version);
    if (!versionWhole) frame.version = VELXMLReadDecimalInt(version);
    read.marksWhole =
        stampWhole && flagWhole && versionWhole && frame.version >= 0 && frame.version <= 255;

    // An element without "Uuid" cannot be referred to and is never taken for another one.
    // Its entry is looked up once, for the test and for the recording.
    if (uuid) {
        if (indexed_ && !entry) entry = EntryOf(uuid);
        if (entry && entry->element == classNode) {
            const std::size_t number = uuids_.NumberOf(*entry);
            frame.entryNumber = static_cast<std::uint32_t>(number + 1);
            if (number < marks_.size()) {
                marks_[number] = ClassMarks{frame.stamp, frame.mustBeRebuilt, frame.version, true};
            }
        }
        if (FindConverted(uuid, entry, frame.object)) {
            frame.root = KnownRootOf(frame.object);
            return frame;
        }
    }
    VELUnicodeString alias;
    if (!DecodeTextValue(texts[3], texts[4], alias)) alias = VELUnicodeString();
    if ((frame.object = CreateFeature(type, name, alias, uuid, classNode))) {
        frame.root = KnownRootOf(frame.object);
        // Recorded before any attribute converts, so references back to it find it.
        if (uuid) RecordConverted(uuid, frame.object, entry);
        if (hooks_) hooks_->FeatureElementBegins(classNode, frame.object, read);
    }
    if (VELSpecObject* own = OwnFeatureOf(frame.object)) {
        // What its interface cast gives, without the cast.
        VELISpecAttrAccess* access = own->OwnAttrAccess();
        access->AddRef();
        frame.access = VELISpecAttrAccess_var::Adopt(access);
    } else {
        frame.access = frame.object;
    }
    frame.own = SlotFeatureOf(frame.object, frame.access.get());
    if (hooks_ && frame.own) frame.plainSlots = hooks_->PlainSlots(*frame.own);
    if (streamed_ && streamed_->ClaimChildren(classNode)) {
        frame.byChild = true;
        frame.position = classNode;  // any address but null: a child may follow
    } else {
        frame.position = classNode->getFirstNodePosition();
    }
    return frame;
}

// Instantiates the startup of type and gives the feature its alias; returns the feature's
// implementation object (the container holds it), or null.
VELBaseUnknown* VELXMLImporter::CreateFeature(const char* type, const char* name,
                                              const VELUnicodeString& alias, const char* uuid,
                                              VELSpecXMLNode* classNode) {
    const VELISpecObject_var* startUp = type ? &StartUpOf(type) : nullptr;
    if (!startUp || !*startUp) {
        if (hooks_)
            hooks_->Report(VELXMLImportHooks::Problem::UnknownType, classNode, classNode, type);
        return nullptr;
    }
    // A modeler startup instantiated into a modeler container, as its Instantiate does it.
    VELSpecObject* own = containerImpl_ ? OwnFeatureOf((*startUp)->GetImpl(0)) : nullptr;
    if (own) {
        if (!own->IsStartUp()) return nullptr;
        VELSpecObject* feature =
            hooks_ ? hooks_->Instantiate(*containerImpl_, own, name, uuid, classNode)
                   : containerImpl_->InstantiateStartUp(own, VELUnicodeString(name));
        if (feature) feature->SetAlias(alias);
        return feature;
    }
    // The reference that creation hands out is dropped at the end of the block; the container
    // keeps the feature.
    VELISpecObject_var feature = VELISpecObject_var::Adopt(
        (*startUp)->Instantiate(VELUnicodeString(name), containerInterface_, 0));
    if (!feature) return nullptr;
    feature->SetAlias(alias);
    return feature->GetImpl(0);
}

// Startups are looked up once per type text and kept for the call.
const VELISpecObject_var& VELXMLImporter::StartUpOf(const char* type) {
    // Documents mostly hold runs of one type: the last type answers without hashing.
    if (lastStartUp_ && std::strcmp(lastStartUp_->first.c_str(), type) == 0) {
        return lastStartUp_->second;
    }
    auto found = startUps_.find(type);
    if (found != startUps_.end()) {
        lastStartUp_ = &*found;
        return found->second;
    }
    VELISpecObject_var startUp;
    if (containerInterface_) {
        VELUnicodeString typeText(type);
        VELBaseUnknown* component =
            FindStartUp(VELISpecObject::ClassName(), typeText, typeText, containerInterface_);
        startUp = component;
        if (component) component->Release();
    }
    lastStartUp_ = &*startUps_.emplace(type, std::move(startUp)).first;
    return lastStartUp_->second;
}

VELSpecXMLNode* VELXMLImporter::AdvanceClass(ClassFrame& frame) {
    for (;;) {
        if (frame.attribute.node) {
            if (VELSpecXMLNode* next = AdvanceAttribute(frame.attribute)) return next;
        }
        if (!frame.position) return nullptr;
        VELSpecXMLNode* child = frame.byChild ? streamed_->NextChild(frame.node)
                                              : frame.node->getNextNode(frame.position);
        if (!child) {
            frame.position = nullptr;
            return nullptr;
        }
        BeginAttribute(frame.attribute, frame, child);
    }
}

// Applied after the attributes, so that the document's version, stamp and flag win over what
// writing the values changed.
VELBaseUnknown* VELXMLImporter::FinishClass(ClassFrame& frame) {
    if (!frame.node || !frame.object) return nullptr;
    // The version goes to the feature implementation behind the object, the stamp and the
    // flag to the root behind its feature interface.
    VELSpecObject* versioned = nullptr;
    VELSpecRoot* stamped = nullptr;
    if (VELSpecObject* own = OwnFeatureOf(frame.object)) {
        // A modeler feature is its own root and its own feature implementation.
        versioned = own;
        stamped = own;
    } else {
        VELSpecVirtualRoot* root = frame.root ? frame.root : VirtualRootOf(frame.object);
        versioned = root ? root->GetSpecObject() : nullptr;
        VELISpecObject_var spec(frame.object);
        if (VELSpecVirtualRoot* impl =
                spec ? RootBehind(spec.get(), frame.object, frame.root) : nullptr) {
            // A feature implementation is a VELSpecRoot by its type; only other roots need a
            // cast.
            if (VELSpecObject* feature = impl->GetSpecObject()) {
                if (feature->IsASpecObject()) stamped = feature;
            } else if (impl->IsASpecObject()) {
                stamped = dynamic_cast<VELSpecRoot*>(impl);
            }
        }
    }
    if (versioned) {
        versioned->SetIsUpToDateVersion(
            VELDrxUpdateVersion(static_cast<unsigned char>(frame.version)));
    }
    if (stamped) {
        stamped->SetUpdateStamp(frame.stamp);
        stamped->SetMustBeRebuilt(frame.mustBeRebuilt);
    }
    frame.object->AddRef();
    return frame.object;
}

// ---------------------------------------------------------------------------------------------
// The two ways to an attribute of a feature. The rules of the attribute elements are written
// once (BeginAttribute to FinishAttribute) over these few operations; which way a feature
// takes is chosen once per feature (SlotFeatureOf), and each attribute then runs the rules
// compiled for that way.

// Through the feature's attribute access interface, by key.
struct VELXMLImporter::KeyTarget {
    AttributeFrame& a;

    bool Has() const { return static_cast<bool>(a.key); }
    // Looks the attribute up by name; true when found.
    bool Find() {
        if (!a.access) return false;
        a.key = VELISpecAttrKey_var::Adopt(a.access->GetAttrKey(VELUnicodeString(a.name)));
        return Has();
    }
    // After AddAttributeKey: the added attribute is found by its name.
    void FindAdded() { Find(); }
    void ReserveList(const VELSpecXMLNode& /*element*/) {}
    int ListSize() const { return a.access->GetListSize(a.key); }
    bool Given() const { return a.access->HasValue(a.key) != 0; }
    void SetEmptyList() { a.access->SetEmptyList(a.key); }
    AccessSink Sink() const { return AccessSink{a.access, a.key}; }
    void StoreTarget(VELISpecObject* target) { a.access->SetSpecObject(a.key, target, 0, 0, 0); }
    void StampValue(int stamp, int position) {
        VELSpecObject* feature = nullptr;
        VELBaseUnknown* impl = a.access->GetImpl(0);
        if (a.root && impl == a.feature) {
            feature = a.root->GetSpecObject();
        } else {
            feature = VELDrxMainCastTo(impl, VELCastSpecObject);
        }
        VEL_ASSERT(feature, kSourceUnit, "impl");
        if (VELValRoot* values = feature->FindValRoot(a.key->GetImpl(0), 1)) {
            values->SetValueUpdateStamp(stamp, position);
        }
    }
    void SetQuality() { a.access->SetQuality(a.key, a.quality); }
    void Stamp() { SetAttributeUpdateStamp(SharedHandle(a.access), a.key, a.stamp); }
};

// Into the slots of a modeler feature, as its own access interface writes them.
struct VELXMLImporter::SlotTarget {
    AttributeFrame& a;
    // The slot that the next attribute name is tried at first (the importer's).
    std::size_t& hint;

    VELSpecObject& Feature() const { return *a.own; }
    std::size_t Slot() const { return Index(a.slot); }

    bool Has() const { return a.slot >= 0; }
    // Attribute elements mostly come in declaration order, so the slot after the last one
    // found is tried first; names are unique per feature, so a slot whose attribute has the
    // name is the one.
    bool Find() {
        a.slot = Feature().SlotOfName(a.name, hint);
        if (a.slot < 0) return false;
        hint = Slot() + 1;
        return true;
    }
    // The feature had no attribute of the name, so the added one takes the last slot.
    void FindAdded() { a.slot = static_cast<int>(Feature().Attributes().size()) - 1; }
    void ReserveList(const VELSpecXMLNode& element) {
        ReserveListValues(Feature(), Slot(), element);
    }
    int ListSize() const { return static_cast<int>(Feature().ValRootAt(Slot()).Values().size()); }
    bool Given() const { return Feature().ValRootAt(Slot()).Given(); }
    void SetEmptyList() { Feature().SetEmptyListAt(Slot()); }
    SlotSink Sink() const { return SlotSink{Feature(), Slot()}; }
    void StoreTarget(VELISpecObject* target) {
        VELSpecVirtualRoot* root = VELAsSpecVirtualRoot(target->GetImpl(0));
        if (VELSpecObject* feature = root ? root->GetSpecObject() : nullptr) {
            Feature().StoreValueAt(Slot(), VELDrxValue(feature));
        }
    }
    void StampValue(int stamp, int position) {
        Feature().MutableValRootAt(Slot()).SetValueUpdateStamp(stamp, position);
    }
    void SetQuality() { Feature().SetQualityAt(Slot(), a.quality); }
    void Stamp() { Feature().MutableValRootAt(Slot()).SetUpdateStamp(a.stamp); }
};

template <class Work>
decltype(auto) VELXMLImporter::OnTarget(AttributeFrame& a, Work&& work) {
    if (a.own) return work(SlotTarget{a, slotHint_});
    return work(KeyTarget{a});
}

VELSpecObject* VELXMLImporter::SlotFeatureOf(VELBaseUnknown* feature,
                                             const VELISpecAttrAccess* access) {
    VELSpecObject* own = OwnFeatureOf(feature);
    return own && access && own->OwnAttrAccess() == access ? own : nullptr;
}

bool VELXMLImporter::BeginAttribute(AttributeFrame& a, const ClassFrame& feature,
                                    VELSpecXMLNode* node) {
    if (!node) return false;
    static constexpr const char* kNames[] = {"Name",        "MultiValuated", "Type",
                                             "UpdateStamp", "UpdateFacet",   "Access"};
    const char* texts[std::size(kNames)];
    const bool known = ReadAttributes(node, kNames, attributeNames_, texts);
    TCKind type = tk_null;
    if (!TypeOfKeyword(texts[2], type)) {
        logerr('E', kLogTag, "Invalid attribute type", 0)
            .parm("type", texts[2] ? texts[2] : "")
            .end();
        if (hooks_) {
            hooks_->Report(VELXMLImportHooks::Problem::InvalidAttributeType, CurrentClassNode(),
                           node, texts[2]);
        }
        return false;
    }
    const char* facet = texts[4] ? texts[4] : "NEUTRAL";
    int quality = VELQualityNeutral;
    if (!QualityOfKeyword(facet, quality)) {
        logerr('E', kLogTag, "Invalid attribute quality", 0).parm("quality", facet).end();
        if (hooks_) {
            hooks_->Report(VELXMLImportHooks::Problem::InvalidQuality, CurrentClassNode(), node,
                           facet);
        }
        return false;
    }
    a = AttributeFrame();
    a.node = node;
    a.feature = feature.object;
    a.root = feature.root;
    a.name = texts[0];
    a.stamp = 0;
    a.stampWhole = !texts[3] || VELXMLReadWholeDecimalInt(texts[3], a.stamp);
    if (!a.stampWhole) VELXMLScanDecimalInt(texts[3], a.stamp);
    a.type = type;
    a.quality = quality;
    a.multi = IsYes(texts[1]);
    a.access = feature.access.get();
    a.own = feature.own;
    a.plainSlots = feature.plainSlots;
    a.accessText = texts[5];
    a.stampText = texts[3];
    a.wellFormed = known && texts[0] && texts[1];
    OnTarget(a, [&](auto target) {
        // A list attribute is found or added once, before its values; without it they are
        // skipped. An External attribute is too: the document carries no value element for
        // it, and an attribute left out here would be lost from the feature after one round
        // trip.
        if (a.multi || type == tk_external) FindOrAddAttribute(target);
        if (a.multi && target.Has()) target.ReserveList(*node);
        a.position = !a.multi || target.Has() ? node->getFirstNodePosition() : nullptr;
    });
    return true;
}

VELSpecXMLNode* VELXMLImporter::AdvanceAttribute(AttributeFrame& a) {
    return OnTarget(a, [&](auto target) { return AdvanceAttribute(target); });
}

template <class Target>
VELSpecXMLNode* VELXMLImporter::AdvanceAttribute(Target& target) {
    AttributeFrame& a = target.a;
    while (a.position) {
        VELSpecXMLNode* value = a.node->getNextNode(a.position);
        if (!value) break;
        if (VELSpecXMLNode* next = WriteValueElement(target, value)) return next;
    }
    FinishAttribute(target);
    a = AttributeFrame();
    return nullptr;
}

template <class Target>
inline bool VELXMLImporter::IsPlainAttribute(Target& target) {
    if constexpr (std::is_same_v<Target, SlotTarget>) {
        AttributeFrame& a = target.a;
        // Found now, as after the hook; the hook may add the attribute, which is then found
        // there.
        if (!target.Has()) target.Find();
        return a.wellFormed && a.stampWhole && a.slot >= 0 && a.slot < a.plainSlots;
    } else {
        (void)target;
        return false;
    }
}

template <class Target>
void VELXMLImporter::TellAttributeDone(Target& target) {
    AttributeFrame& a = target.a;
    VELXMLImportHooks::AttributeRead read;
    read.name = a.name;
    read.access = a.accessText;
    read.stamp = a.stampText;
    read.type = a.type;
    read.quality = a.quality;
    read.multi = a.multi;
    read.wellFormed = a.wellFormed;
    read.stampWhole = a.stampWhole;
    if constexpr (std::is_same_v<Target, SlotTarget>) {
        read.slotFeature = a.own;
        read.slot = a.slot;
    }
    hooks_->AttributeDone(CurrentClassNode(), a.node, a.feature, read);
}

// After the values: the document's quality and attribute stamp win over what the writes set.
template <class Target>
void VELXMLImporter::FinishAttribute(Target& target) {
    AttributeFrame& a = target.a;
    if (hooks_ && !IsPlainAttribute(target)) TellAttributeDone(target);
    if (!a.access) return;
    // A list element stands for a list that is given, also when no value of it landed: export
    // writes the element of an empty list only because the list is given, and a list left not
    // given here would drop out of the next export, losing the attribute's element.
    if (a.multi && target.Has() && !target.Given()) target.SetEmptyList();
    if (!target.Has() && !target.Find()) return;
    target.SetQuality();
    target.Stamp();
}

template <class Target>
void VELXMLImporter::FindOrAddAttribute(Target& target) {
    if (!target.Find() && AddAttributeKey(target.a)) target.FindAdded();
}

bool VELXMLImporter::AddAttributeKey(const AttributeFrame& a) {
    VELISpecObject_var spec(a.feature);
    if (!spec) return false;
    VELUnicodeString name(a.name);
    VELISpecAttrKey* added = a.multi ? spec->AddListAttribute(name, tk_list, a.type, a.quality)
                                     : spec->AddAttribute(name, a.type, a.quality);
    if (!added) return false;
    added->Release();
    return true;
}

// Writes one value element; returns the feature element to convert first when the value
// refers to one that is not converted yet (the value then stays pending).
template <class Target>
VELSpecXMLNode* VELXMLImporter::WriteValueElement(Target& target, VELSpecXMLNode* valueNode) {
    AttributeFrame& a = target.a;
    static constexpr const char* kNames[] = {"Value", "Base64EncodedValue", "TargetRef", "Modified",
                                             "ValUpdateStamp"};
    const char* texts[std::size(kNames)];
    ReadAttributes(valueNode, kNames, valueNames_, texts);
    const char* value = IsReferenceType(a.type) ? texts[2] : texts[0];
    const char* base64 = a.type == tk_string ? texts[1] : nullptr;

    // A list value's "ValUpdateStamp" is read here, for the position where the value lands.
    const char* valueStamp = nullptr;
    bool valueStampWhole = true;
    if (a.multi) {
        if (!value && !base64) return nullptr;
        valueStamp = texts[4];
        a.valueStamped = valueStamp != nullptr;
        valueStampWhole = !valueStamp || VELXMLReadWholeDecimalInt(valueStamp, a.valueStampNumber);
        if (!valueStampWhole) a.valueStampNumber = VELXMLReadDecimalInt(valueStamp);
        a.sizeBefore = target.ListSize();
    } else {
        a.valueStamped = false;
        // Found or added once per element; every later child finds the same attribute.
        if (!target.Has()) FindOrAddAttribute(target);
        if (IsYes(texts[3])) {
            // A literal value goes to the literal; on a feature that is not a literal the mark is
            // ignored and the value is written as an ordinary value.
            if (VELSpecLiteral* literal = LiteralOf(a.feature)) {
                if (hooks_) {
                    VELXMLImportHooks::ValueRead read;
                    read.value = texts[0];
                    hooks_->CheckValue(CurrentClassNode(), valueNode, a.type, read);
                }
                // Unguarded, so that running out of memory fails the import instead of
                // leaving the literal's value unset.
                if (texts[0]) VELXMLWriteLiteralText(a.type, texts[0], literal);
                return nullptr;
            }
        }
        if (!target.Has() || (!value && !base64)) return nullptr;
    }

    // The value's texts are checked once the conversion has read them, before the value is
    // stored; texts that it read whole need no check.
    auto check = [&](bool valueWhole) {
        if (!hooks_ || (valueWhole && valueStampWhole)) return;
        VELXMLImportHooks::ValueRead read;
        read.value = value;
        read.base64 = base64;
        read.valueStamp = valueStamp;
        read.valueWhole = valueWhole;
        read.valueStampWhole = valueStampWhole;
        hooks_->CheckValue(CurrentClassNode(), valueNode, a.type, read);
    };
    if (!IsReferenceType(a.type)) {
        AfterValueWritten(target, WriteScalarValue(a.type, value, base64, target.Sink(), check));
        return nullptr;
    }
    // A target is no number: only the stamp may need a check.
    check(true);
    if (!value) {
        ReportUnresolved(valueNode, value);
        AfterValueWritten(target, 1);
        return nullptr;
    }
    VELISpecObject_var found;
    VELSpecXMLNode* element = nullptr;
    switch (Resolve(value, found, element)) {
        case Resolution::Convert:
            a.pending = valueNode;
            return element;
        case Resolution::Found:
            target.StoreTarget(found);
            AfterValueWritten(target, 0);
            return nullptr;
        case Resolution::NotFound:
            break;
    }
    ReportUnresolved(valueNode, value);
    AfterValueWritten(target, 1);
    return nullptr;
}

void VELXMLImporter::CompleteReference(AttributeFrame& a, VELBaseUnknown* converted) {
    VELISpecObject_var found(converted);
    if (converted) converted->Release();
    VELSpecXMLNode* valueNode = std::exchange(a.pending, nullptr);
    OnTarget(a, [&](auto target) {
        if (!found) {
            if (hooks_ && valueNode) {
                ReportUnresolved(valueNode, valueNode->getAttributeValue("TargetRef", ""));
            }
            AfterValueWritten(target, 1);
            return;
        }
        target.StoreTarget(found);
        AfterValueWritten(target, 0);
    });
}

// A list value's "ValUpdateStamp" goes to the position where that value landed, found from
// the list's growth: values that were skipped or refused move no later stamp.
template <class Target>
void VELXMLImporter::AfterValueWritten(Target& target, long written) {
    const AttributeFrame& a = target.a;
    if (!a.multi || written != 0 || !a.valueStamped) return;
    const int position = target.ListSize();
    if (position <= a.sizeBefore) return;
    target.StampValue(a.valueStampNumber, position);
}

// A reference resolves to the feature element of the document with that "Uuid" (converted
// now unless done already), and only when the document has none, to a used catalog's member.
VELXMLImporter::Resolution VELXMLImporter::Resolve(const char* targetRef,
                                                   VELISpecObject_var& target,
                                                   VELSpecXMLNode*& element) {
    // One lookup of the index answers both questions. A reference to the element that follows
    // the one being converted (as in a chain) is tried first without hashing: its entry
    // follows that element's entry.
    UuidEntry* entry = nullptr;
    if (indexed_) {
        const std::size_t next = stack_.empty() ? 0 : stack_.back().entryNumber;
        entry = next ? uuids_.Find(targetRef, next) : EntryOf(targetRef);
    }
    element = indexed_ ? (entry ? entry->element : nullptr) : FindClassElement(targetRef);
    if (element) {
        VELBaseUnknown* converted = nullptr;
        if (!FindConverted(targetRef, entry, converted)) {
            if (entry) knownEntry_ = uuids_.NumberOf(*entry) + 1;
            // Streamed: parsed now unless its conversion is in progress (then it is at hand).
            if (element == Unparsed()) element = OpenStreamed(*entry);
            return Resolution::Convert;
        }
        target = converted;
    } else {
        target = FindInCatalogs(targetRef);
    }
    return target ? Resolution::Found : Resolution::NotFound;
}

VELSpecXMLNode* VELXMLImporter::FindClassElement(const char* uuid) {
    if (indexed_) {
        const UuidEntry* entry = EntryOf(uuid);
        return entry ? entry->element : nullptr;
    }
    VELSpecXMLNodeQuery query("Class", "Uuid", uuid);
    return query.FindFirst(root_);
}

VELISpecObject_var VELXMLImporter::FindInCatalogs(const char* targetRef) {
    // A text that is not a UUID names no catalog member.
    VELUuid uuid(targetRef);
    if (uuid.IsNil()) return nullptr;
    if (!catalogsListed_) ListCatalogs();
    for (const std::unique_ptr<CatalogIndex>& catalog : catalogs_) {
        if (!catalog->indexed) IndexCatalog(*catalog);
        auto found = catalog->memberOfUuid.find(uuid);
        if (found == catalog->memberOfUuid.end()) continue;
        VELISpecObject_var target(found->second);
        if (!target) continue;
        RecordConverted(targetRef, target.get());
        return target;
    }
    return nullptr;
}

void VELXMLImporter::ListCatalogs() {
    catalogsListed_ = true;
    catalogManager_ = containerInterface_.get();
    if (!catalogManager_) return;
    std::unique_ptr<VELListValVELUnicodeString> names(catalogManager_->ListUseNames());
    if (!names) return;
    for (int i = 1; i <= names->Size(); ++i) {
        auto catalog = std::make_unique<CatalogIndex>();
        catalog->name = (*names)[i];
        catalogs_.push_back(std::move(catalog));
    }
}

void VELXMLImporter::IndexCatalog(CatalogIndex& catalog) {
    catalog.indexed = true;
    VELBaseUnknown* used =
        catalogManager_->GetUsedCatalog(catalog.name, VELIContainer::ClassName());
    VELIContainer_var members(used);
    if (!members) {
        if (used) used->Release();
        return;
    }
    catalog.catalog = used;
    catalog.members = members->ListMembers(VELISpecObject::ClassName());
    catalog.memberOfUuid.reserve(catalog.members.length());
    for (unsigned long i = 0; i < catalog.members.length(); ++i) {
        VELIUuid_var identity(catalog.members[i]);
        const VELUuid* id = identity ? identity->GetUuid() : nullptr;
        if (id) catalog.memberOfUuid.try_emplace(*id, catalog.members[i]);
    }
}

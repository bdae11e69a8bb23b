// Export half of the tag writers: the pieces of a feature XML document and the text value
// encoder.
#include "VELXMLServices.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "VELContainerServices.h"
#include "VELSystem.h"
#include "VELXMLGuard.h"
#include "VELXMLServicesInternal.h"
#include "VELXMLServicesText.h"

using namespace std::literals;

namespace {

constexpr const char* kUnit = "VELXMLServices";

// One attribute piece: name="value" followed by a blank, the length bytes of the value
// written in place by fill. The name is a literal, so that its copy has a fixed length.
template <std::size_t N, class Fill>
void AppendFilledPiece(DocumentText& text, const char (&name)[N], std::size_t length,
                       const Fill& fill) {
    constexpr std::size_t kNameLength = N - 1;
    char* out = text.AppendRoom(kNameLength + 2 + length + 2);
    std::memcpy(out, name, kNameLength);
    out += kNameLength;
    *out++ = '=';
    *out++ = '"';
    fill(out);
    out += length;
    *out++ = '"';
    *out = ' ';
}

// name="value" followed by a blank.
template <std::size_t N>
void AppendAttributePiece(DocumentText& text, const char (&name)[N], std::string_view value) {
    AppendFilledPiece(text, name, value.size(), [value](char* out) {
        if (!value.empty()) std::memcpy(out, value.data(), value.size());
    });
}

// A piece whose value is a literal: both copies have a fixed length.
template <std::size_t N, std::size_t M>
void AppendAttributePiece(DocumentText& text, const char (&name)[N], const char (&value)[M]) {
    AppendAttributePiece(text, name, std::string_view(value, M - 1));
}

// name="<Base64 of bytes>" followed by a blank, encoded straight into the document.
template <std::size_t N>
void AppendBase64Piece(DocumentText& text, const char (&name)[N], std::string_view bytes) {
    AppendFilledPiece(text, name, VELBase64Length(bytes.size()), [bytes](char* out) {
        VELEncodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
    });
}

// name="<UUID text>" followed by a blank; a null uuid gives the empty text.
template <std::size_t N>
void AppendUuidPiece(DocumentText& text, const char (&name)[N], const VELUuid* uuid) {
    if (!uuid) {
        AppendAttributePiece(text, name, std::string_view());
        return;
    }
    AppendFilledPiece(text, name, VELUuid::kTextLength,
                      [uuid](char* out) { uuid->WriteText(out); });
}

// The feature behind an implementation object, or null when it is none.
VELSpecObject* FeatureBehind(VELBaseUnknown* object) {
    VELSpecVirtualRoot* root = VELAsSpecVirtualRoot(object);
    if (!root) return nullptr;
    if (VELSpecObject* feature = root->GetSpecObject())
        return feature->IsASpecObject() ? feature : nullptr;
    return root->IsASpecObject() ? VELAsSpecObject(root) : nullptr;
}

// The Type keyword of a value kind; empty when the kind has no keyword: the reader rejects such
// a Type anyway.
std::string_view TypeKeyword(TCKind kind) {
    switch (kind) {
        case tk_double:
            return "Double"sv;
        case tk_boolean:
            return "Boolean"sv;
        case tk_octet:
            return "Binary"sv;
        case tk_string:
            return "String"sv;
        case tk_shared:
            return "Shared"sv;
        case tk_external:
            return "External"sv;
        case tk_composite:
            return "Composite"sv;
        case tk_integer:
            return "Integer"sv;
        default:
            return {};
    }
}

void AppendAccessPiece(DocumentText& text, int accessMode) {
    if (accessMode == VELAccessPublic) return AppendAttributePiece(text, "Access", "Public");
    AppendAttributePiece(text, "Access", "Private");
}

void AppendUpdateFacetPiece(DocumentText& text, int quality) {
    if (quality == VELQualityOut) return AppendAttributePiece(text, "UpdateFacet", "OUT");
    if (quality == VELQualityIn) return AppendAttributePiece(text, "UpdateFacet", "IN");
    AppendAttributePiece(text, "UpdateFacet", "NEUTRAL");
}

// The plain form of a text: the text itself, or the placeholder when it cannot stand in a
// document.
std::string_view PlainForm(const VELUnicodeString& value) {
    return VELXMLIsPlainText(value.view()) ? value.view()
                                           : std::string_view(VELXMLNotRepresentablePlaceholder);
}

void AppendNumberElement(DocumentText& text, const NumberText& number) {
    text += "<Value "sv;
    AppendAttributePiece(text, "Value", number.view());
    AppendAttributePiece(text, "Modified", "No");
    text += "/> \n"sv;
}

void AppendStringElement(DocumentText& text, const VELUnicodeString& value) {
    text += "<Value "sv;
    AppendAttributePiece(text, "Value", PlainForm(value));
    AppendAttributePiece(text, "Modified", "No");
    AppendBase64Piece(text, "Base64EncodedValue", value.view());
    text += "/>\n"sv;
}

// The feature whose attribute an access reads, as the two stamp readers take it.
struct StampSource {
    // Behind the access's implementation object (GetSpecObject taken), or null.
    VELSpecObject* feature = nullptr;
    // The implementation object as it comes, for the stamps of list positions.
    VELBaseUnknown* owner = nullptr;
};

StampSource StampSourceOf(VELISpecAttrAccess* access) {
    StampSource source;
    source.owner = access->GetImpl(0);
    source.feature = FeatureBehind(source.owner);
    return source;
}

// 0 when the stamp cannot be read: no feature behind the access, no value root.
int ReadAttributeUpdateStamp(const StampSource& source, VELISpecAttrKey* key) {
    if (!source.feature) return 0;
    VELValRoot* valRoot = source.feature->GetValRoot(VELDrxAttrKey(key->GetImpl(0)), 0);
    return valRoot ? valRoot->GetUpdateStamp() : 0;
}

// Stamp of the value at a list position, read from the owning feature's value root.
int ReadValueUpdateStamp(const StampSource& source, VELISpecAttrKey* key, int position) {
    VEL_ASSERT(source.owner, kUnit, "impl");
    VELSpecObject* feature = VELAsSpecObject(source.owner);
    VELValRoot* valRoot = nullptr;
    if (feature) valRoot = feature->GetValRoot(VELDrxAttrKey(key->GetImpl(0)), 0);
    VEL_ASSERT(valRoot, kUnit, "valroot");
    return valRoot->GetValueUpdateStamp(position);
}

// An attribute element is written from one of two sources with the same operations: an
// AccessAttribute reads any attribute access interface, a SlotAttribute reads a slot of a
// modeler feature whose own access is the one handed in (the answers of that access without an
// interface call or a copy). The source is chosen once per feature; every rule of the element
// is written once, over either (AppendAttributeElement and the value writers below).

// One attribute read through an attribute access interface: any implementation of it.
class AccessAttribute {
public:
    // key may be null: such an attribute holds no value.
    AccessAttribute(VELISpecAttrAccess* access, VELISpecAttrKey* key, const StampSource& source)
        : access_(access), key_(key), source_(source) {}

    bool HoldsValue() const { return key_ && access_->HasValue(key_); }
    VELUnicodeString Name() const { return key_->GetName(); }
    TCKind Kind() const { return key_->GetType(); }
    TCKind ElementKind() const { return key_->GetElementType(); }
    int AccessMode() const { return access_->GetAccessMode(key_); }
    int Quality() const { return access_->GetQuality(key_); }
    int UpdateStamp() const { return ReadAttributeUpdateStamp(source_, key_); }
    int ListSize() const { return access_->GetListSize(key_); }
    // A key is not known to describe the attribute of other features: no start tag is shared.
    const VELSpecAttribute* SharedAttribute() const { return nullptr; }

    int Integer(int position) const { return access_->GetInteger(key_, position); }
    double Double(int position) const { return access_->GetDouble(key_, position); }
    unsigned char Boolean(int position) const { return access_->GetBoolean(key_, position); }
    unsigned char Octet(int position) const { return access_->GetOctet(key_, position); }
    VELUnicodeString String(int position) const { return access_->GetString(key_, position); }
    VELISpecObject_var Target(int position) const {
        return VELISpecObject_var::Adopt(access_->GetSpecObject(key_, position));
    }
    int ValueStamp(int position) const { return ReadValueUpdateStamp(source_, key_, position); }

private:
    VELISpecAttrAccess* access_;
    VELISpecAttrKey* key_;
    const StampSource& source_;
};

// The attributes of an access, in the order of its keys.
class AccessAttributes {
public:
    AccessAttributes(VELISpecAttrAccess* access, const StampSource& source)
        : access_(access), source_(source), keys_(access->ListAttributeKeys()) {}

    std::size_t Count() const { return keys_ ? static_cast<std::size_t>(keys_->Size()) : 0; }
    AccessAttribute At(std::size_t index) const {
        return AccessAttribute(access_, (*keys_)[static_cast<int>(index) + 1].get(), source_);
    }

private:
    VELISpecAttrAccess* access_;
    const StampSource& source_;
    std::unique_ptr<VELListValVELISpecAttrKey_var> keys_;
};

// One attribute of a modeler feature, read from its slot and value root.
class SlotAttribute {
public:
    SlotAttribute(const VELSpecObject& feature, std::size_t slot)
        : feature_(feature),
          slot_(slot),
          attribute_(*feature.Attributes()[slot]),
          root_(feature.ValRootAt(slot)) {}

    bool HoldsValue() const { return root_.Given(); }
    const VELUnicodeString& Name() const { return attribute_.GetName(); }
    TCKind Kind() const { return attribute_.GetType(); }
    TCKind ElementKind() const { return attribute_.GetElementType(); }
    int AccessMode() const { return feature_.AccessModeAt(slot_); }
    int Quality() const { return feature_.QualityAt(slot_); }
    int UpdateStamp() const { return root_.GetUpdateStamp(); }
    int ListSize() const { return static_cast<int>(root_.Values().size()); }
    // The features of a type share the attribute, and so the head of its start tag.
    const VELSpecAttribute* SharedAttribute() const { return &attribute_; }

    int Integer(int position) const {
        const VELDrxValue* value = At(position);
        return value ? value->GetInteger() : 0;
    }
    double Double(int position) const {
        const VELDrxValue* value = At(position);
        return value ? value->GetDouble() : 0.0;
    }
    unsigned char Boolean(int position) const {
        const VELDrxValue* value = At(position);
        return value ? value->GetBoolean() : 0;
    }
    unsigned char Octet(int position) const {
        const VELDrxValue* value = At(position);
        return value ? value->GetOctet() : 0;
    }
    const VELUnicodeString& String(int position) const {
        static const VELUnicodeString empty;
        const VELDrxValue* value = At(position);
        return value ? value->StringRef() : empty;
    }
    VELISpecObject_var Target(int position) const {
        const VELDrxValue* value = At(position);
        VELSpecObject* target = value ? value->GetSpecObject() : nullptr;
        return target ? VELISpecObject_var(target) : VELISpecObject_var();
    }
    int ValueStamp(int position) const { return root_.GetValueUpdateStamp(position); }

private:
    const VELDrxValue* At(int position) const {
        const int index = root_.IndexOf(position);
        return index < 0 ? nullptr : &root_.Values()[static_cast<std::size_t>(index)];
    }

    const VELSpecObject& feature_;
    std::size_t slot_;
    const VELSpecAttribute& attribute_;
    const VELValRoot& root_;
};

// The attributes of a modeler feature, in the order of its slots (declaration order).
class SlotAttributes {
public:
    explicit SlotAttributes(const VELSpecObject& feature) : feature_(feature) {}

    std::size_t Count() const { return feature_.Attributes().size(); }
    SlotAttribute At(std::size_t slot) const { return SlotAttribute(feature_, slot); }

private:
    const VELSpecObject& feature_;
};

template <class Attribute>
void AppendTargetElement(DocumentText& text, const Attribute& attribute,
                         std::vector<VELISpecObject_var>& targets, int position) {
    VELISpecObject_var target = attribute.Target(position);
    if (!target) return;
    VELBaseUnknown* impl = target->GetImpl(0);
    targets.push_back(std::move(target));
    // A target that is not a feature stays in the target list; the walk decides what to do.
    if (!impl || !FeatureBehind(impl)) return;

    text += "<Target "sv;
    // The UUID is that of the object GetImpl gives, not of the feature it stands for.
    VELSpecObject* own = VELAsSpecObject(impl);
    const VELUuid* uuid = own ? own->GetUUID() : nullptr;
    if (!uuid) logerr('E', "DRX-XML", "No UUID for target value \n", 0).end();
    AppendUuidPiece(text, "TargetRef", uuid);
    AppendAttributePiece(text, "Modified", "No");
    if (position > 0) {
        AppendAttributePiece(text, "ValUpdateStamp",
                             NumberText(attribute.ValueStamp(position)).view());
    }
    text += "/> \n"sv;
}

template <class Attribute>
void AppendValueElement(DocumentText& text, TCKind kind, const Attribute& attribute,
                        std::vector<VELISpecObject_var>& targets, int position) {
    switch (kind) {
        case tk_integer:
            AppendNumberElement(text, NumberText(attribute.Integer(position)));
            break;
        case tk_double:
            AppendNumberElement(text, NumberText(attribute.Double(position)));
            break;
        case tk_boolean:
            AppendNumberElement(text, NumberText(static_cast<int>(attribute.Boolean(position))));
            break;
        case tk_octet:
            AppendNumberElement(text, NumberText(static_cast<int>(attribute.Octet(position))));
            break;
        case tk_string:
            AppendStringElement(text, attribute.String(position));
            break;
        case tk_shared:
        case tk_composite:
            AppendTargetElement(text, attribute, targets, position);
            break;
        default:  // External and kinds without a keyword carry no value element
            break;
    }
}
void AppendTargets(VELListValVELISpecObject_var& list, std::vector<VELISpecObject_var>& met) {
    for (const VELISpecObject_var& target : met) list.Append(target);
}

// Use names end in a five-character suffix that the document leaves out; a shorter name
// leaves nothing.
void AppendUseName(DocumentText& text, const VELUnicodeString& useName) {
    VELUnicodeString cut = useName;
    int length = cut.GetLengthInChar() - 5;
    cut.Resize(length > 0 ? length : 0);
    text += cut.view();
}

// The exported writers build their piece apart and append it whole: when memory runs out, the
// text is left as it was and no exception leaves the library. The targets that a piece met join
// the caller's list after its text; if memory runs out among them, the list lacks the rest.
template <class Write>
bool AppendGuarded(VELUnicodeString& text, Write&& write) {
    return VELXMLGuardAllocation(false, [&] {
        DocumentText piece;
        write(piece);
        text += piece.view();
        return true;
    });
}

template <class Write>
void AppendGuarded(VELUnicodeString& text, Write&& write, VELListValVELISpecObject_var& targets,
                   std::vector<VELISpecObject_var>& met) {
    if (!AppendGuarded(text, std::forward<Write>(write))) return;
    VELXMLGuardAllocation(0, [&] {
        AppendTargets(targets, met);
        return 0;
    });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Document frame

void AppendHeaderLine(DocumentText& text) {
    text += "<? xml version=\"1.0\" ?> \n"sv;
}

void CreateStream(VELUnicodeString& text) {
    AppendGuarded(text, [&](DocumentText& piece) { AppendHeaderLine(piece); });
}

void WriteXMLHeaderTag(VELUnicodeString& text) {
    CreateStream(text);
}

char* CreateUUID() {
    char* buffer = new (std::nothrow) char[60];
    if (!buffer) return nullptr;
    buffer[0] = '\0';
    VELUuid uuid;
    uuid.UUID_to_chaine(buffer);
    return buffer;
}

void AppendContainerTag(DocumentText& text, std::string_view name,
                        VELListValVELUnicodeString* useNames) {
    std::unique_ptr<char[]> uuid(CreateUUID());
    if (!uuid) throw std::bad_alloc();
    text += "<Package "sv;
    AppendAttributePiece(text, "Uuid", uuid.get());
    AppendAttributePiece(text, "Name", name);
    text += "UseNames=\""sv;
    if (useNames) {
        for (int i = 1; i <= useNames->Size(); ++i) {
            AppendUseName(text, (*useNames)[i]);
            if (i != useNames->Size()) text += ' ';
        }
    }
    text += "\"  "sv;
    text += "> \n"sv;
}

void WriteContainerTag(VELUnicodeString& text, VELUnicodeString& name,
                       VELListValVELUnicodeString* useNames) {
    AppendGuarded(text,
                  [&](DocumentText& piece) { AppendContainerTag(piece, name.view(), useNames); });
}

void WriteHeaderTag(VELUnicodeString& text, VELUnicodeString& name) {
    AppendGuarded(text, [&](DocumentText& piece) {
        piece += "<Package "sv;
        piece += name.view();
        piece += "\"  "sv;
        piece += "> \n"sv;
    });
}

void WriteEndTag(VELUnicodeString& text, const char* tag) {
    AppendGuarded(text, [&](DocumentText& piece) {
        AppendEndTag(piece, tag ? std::string_view(tag) : std::string_view());
    });
}

void WriteEndTag(VELUnicodeString& text, char* tag) {
    WriteEndTag(text, static_cast<const char*>(tag));
}

// ---------------------------------------------------------------------------------------------
// Feature, attribute, value and literal elements

void AppendSpecStartTag(DocumentText& text, VELSpecObject* impl, int updateStamp,
                        const VELUuid* uuid, std::string_view type, std::string_view name,
                        const VELUnicodeString& alias, const VELUuid* superRef,
                        std::string_view superName, const VELUuid* referenceRef,
                        const VELUuid* father, int isLiteral, int updateVersion) {
    text += "<Class "sv;
    // A null uuid gives an empty text, as the optional UUIDs below would.
    AppendUuidPiece(text, "Uuid", uuid);
    AppendAttributePiece(text, "Name", name);
    AppendAttributePiece(text, "Type", type);
    AppendAttributePiece(text, "Alias", PlainForm(alias));
    AppendBase64Piece(text, "Base64EncodedAlias", alias.view());
    AppendAttributePiece(text, "UpdateStamp", NumberText(updateStamp).view());
    AppendAttributePiece(text, "MustBeRebuilt", NumberText(impl->MustBeRebuilt()).view());
    if (superRef) {
        AppendUuidPiece(text, "SuperRef", superRef);
        AppendAttributePiece(text, "SuperName", superName);
    }
    if (referenceRef) AppendUuidPiece(text, "ReferenceRef", referenceRef);
    if (father) AppendUuidPiece(text, "Father", father);
    AppendAttributePiece(text, "UpdateVersion", NumberText(updateVersion).view());
    if (isLiteral != 0) AppendAttributePiece(text, "Literal", NumberText(isLiteral).view());
    text += "> \n"sv;
}

void WriteSpecTag(VELUnicodeString& text, VELISpecObject_var feature, VELUuid* uuid,
                  VELUnicodeString type, VELUnicodeString name, VELUnicodeString& alias,
                  VELUuid* superRef, VELUnicodeString& superName, VELUuid* referenceRef,
                  VELUuid* father, int isLiteral, int updateVersion) {
    if (!feature) return;
    // Everything that can fail is asked before the first piece is appended.
    int updateStamp = feature->GetUpdateStamp();
    VELSpecObject* impl = FeatureBehind(feature->GetImpl(0));
    VEL_ASSERT(impl, kUnit, "specimpl && specimpl->IsASpecObject()");
    AppendGuarded(text, [&](DocumentText& piece) {
        AppendSpecStartTag(piece, impl, updateStamp, uuid, type.view(), name.view(), alias,
                           superRef, superName.view(), referenceRef, father, isLiteral,
                           updateVersion);
    });
}

int GetAttributeUpdateStamp(VELISpecAttrAccess_var access, VELISpecAttrKey_var key) {
    if (!access || !key) return 0;
    return ReadAttributeUpdateStamp(StampSourceOf(access.get()), key.get());
}

namespace {

// An attribute's start tag is its head (every piece but the update stamp), then its tail.
void AppendAttributeTagHead(DocumentText& text, std::string_view name, TCKind valueKind,
                            bool isList, int accessMode, int quality) {
    text += "<SpecAttribute "sv;
    AppendAttributePiece(text, "Name", name);
    AppendAttributePiece(text, "Type", TypeKeyword(valueKind));
    if (isList) {
        AppendAttributePiece(text, "MultiValuated", "Yes");
    } else {
        AppendAttributePiece(text, "MultiValuated", "No");
    }
    AppendAccessPiece(text, accessMode);
    AppendUpdateFacetPiece(text, quality);
}

void AppendAttributeTagTail(DocumentText& text, int updateStamp) {
    AppendAttributePiece(text, "UpdateStamp", NumberText(updateStamp).view());
    text += "> \n"sv;
}

// The value elements of an attribute that holds a value: position 0 of a single value, 1 to
// count of a list.
template <class Attribute>
void AppendValueElements(DocumentText& text, TCKind valueKind, bool isList, int count,
                         const Attribute& attribute, std::vector<VELISpecObject_var>& targets) {
    if (!isList) {
        AppendValueElement(text, valueKind, attribute, targets, 0);
        return;
    }
    for (int position = 1; position <= count; ++position) {
        AppendValueElement(text, valueKind, attribute, targets, position);
    }
}

// The element of one attribute: its start tag, its value elements when it holds a value, its
// end tag. tags, when given, keeps the heads of the start tags of attributes that features
// share.
template <class Attribute>
void AppendAttributeElement(DocumentText& text, const Attribute& attribute,
                            std::vector<VELISpecObject_var>& targets, AttributeTagCache* tags) {
    TCKind kind = attribute.Kind();
    bool isList = kind == tk_list;
    TCKind valueKind = isList ? attribute.ElementKind() : kind;
    const VELSpecAttribute* shared = tags ? attribute.SharedAttribute() : nullptr;
    if (shared) {
        text += tags->Head(*shared, attribute.AccessMode(), attribute.Quality());
    } else {
        AppendAttributeTagHead(text, attribute.Name().view(), valueKind, isList,
                               attribute.AccessMode(), attribute.Quality());
    }
    AppendAttributeTagTail(text, attribute.UpdateStamp());
    if (attribute.HoldsValue()) {
        int count = isList ? attribute.ListSize() : 0;
        AppendValueElements(text, valueKind, isList, count, attribute, targets);
    }
    AppendEndTag(text, "SpecAttribute"sv);
}

// The elements of the attributes that hold a value, in the order of the source.
template <class Attributes>
void AppendHeldAttributeElements(DocumentText& text, const Attributes& attributes,
                                 std::vector<VELISpecObject_var>& targets, ReadAhead* readAhead,
                                 AttributeTagCache* tags) {
    const std::size_t count = attributes.Count();
    for (std::size_t index = 0; index < count; ++index) {
        if (readAhead) readAhead->Step();
        const auto attribute = attributes.At(index);
        if (!attribute.HoldsValue()) continue;
        AppendAttributeElement(text, attribute, targets, tags);
    }
}

}  // namespace

std::string_view AttributeTagCache::Head(const VELSpecAttribute& attribute, int accessMode,
                                         int quality) {
    std::uint64_t key = reinterpret_cast<std::uintptr_t>(&attribute) ^
                        (static_cast<std::uint64_t>(static_cast<unsigned>(accessMode)) << 1) ^
                        (static_cast<std::uint64_t>(static_cast<unsigned>(quality)) << 3);
    key *= 0x9E3779B97F4A7C15ull;
    // Open addressing: probe from the key's slot to the entry or to a free slot.
    std::size_t i = static_cast<std::size_t>(key >> 58) % kSlots;
    for (;; i = (i + 1) % kSlots) {
        const Entry& entry = entries_[i];
        if (!entry.attribute) break;
        if (entry.attribute == &attribute && entry.accessMode == accessMode &&
            entry.quality == quality) {
            return entry.head;
        }
    }
    // A walk over many feature types starts again once the table is three quarters full.
    if (used_ >= kSlots / 4 * 3) {
        for (Entry& entry : entries_) entry.attribute = nullptr;
        used_ = 0;
        i = static_cast<std::size_t>(key >> 58) % kSlots;
    }
    Entry& entry = entries_[i];
    DocumentText head;
    TCKind kind = attribute.GetType();
    bool isList = kind == tk_list;
    AppendAttributeTagHead(head, attribute.GetName().view(),
                           isList ? attribute.GetElementType() : kind, isList, accessMode, quality);
    entry.head.assign(head.view());
    entry.attribute = &attribute;
    entry.accessMode = accessMode;
    entry.quality = quality;
    ++used_;
    return entry.head;
}

void AppendSpecAttributeElements(DocumentText& text, VELISpecAttrAccess* access,
                                 std::vector<VELISpecObject_var>& targets, ReadAhead* readAhead,
                                 AttributeTagCache* tags) {
    StampSource source = StampSourceOf(access);
    // The modeler's own access of the feature behind it reads that feature's slots.
    if (source.feature && source.owner == source.feature &&
        source.feature->OwnAttrAccess() == access) {
        AppendHeldAttributeElements(text, SlotAttributes(*source.feature), targets, readAhead,
                                    tags);
        return;
    }
    AppendHeldAttributeElements(text, AccessAttributes(access, source), targets, readAhead, tags);
}

void AppendSpecAttributeElement(DocumentText& text, VELISpecAttrAccess* access,
                                VELISpecAttrKey* key, std::vector<VELISpecObject_var>& targets) {
    StampSource source = StampSourceOf(access);
    AppendAttributeElement(text, AccessAttribute(access, key, source), targets, nullptr);
}

// Null handles write nothing: there is no attribute to describe.
void WriteSpecAttributeTag(VELUnicodeString& text, VELISpecAttrAccess_var access,
                           VELISpecAttrKey_var key, VELListValVELISpecObject_var& targets) {
    if (!access || !key) return;
    std::vector<VELISpecObject_var> met;
    AppendGuarded(
        text,
        [&](DocumentText& piece) {
            AppendSpecAttributeElement(piece, access.get(), key.get(), met);
        },
        targets, met);
}

void WriteValue(VELUnicodeString& text, TCKind kind, VELISpecAttrAccess_var access,
                VELISpecAttrKey_var key, VELListValVELISpecObject_var& targets, int position) {
    if (!access || !key) return;
    std::vector<VELISpecObject_var> met;
    AppendGuarded(
        text,
        [&](DocumentText& piece) {
            StampSource source = StampSourceOf(access.get());
            AppendValueElement(piece, kind, AccessAttribute(access.get(), key.get(), source), met,
                               position);
        },
        targets, met);
}

void AppendLiteralBody(DocumentText& text, VELSpecLiteral* literal) {
    if (!literal) return;
    VELISpecObject_var handle(literal);
    VELUnicodeString name = handle ? handle->GetName() : literal->GetName();
    TCKind kind = literal->GetType();
    bool isInteger = kind == tk_long || kind == tk_integer;
    std::string_view keyword = isInteger           ? "Integer"sv
                               : kind == tk_string ? "String"sv
                                                   : "Double"sv;
    text += "<SpecAttribute "sv;
    AppendAttributePiece(text, "Name", name.view());
    AppendAttributePiece(text, "Type", keyword);
    AppendAttributePiece(text, "MultiValuated", "No");
    AppendAttributePiece(text, "Access", "Public");
    text += "> \n"sv;

    VELDrxValue value;
    literal->GetValue(value);
    text += "<Value "sv;
    if (isInteger) {
        AppendAttributePiece(text, "Value", NumberText(value.GetInteger()).view());
    } else if (kind == tk_string) {
        AppendAttributePiece(text, "Value", value.GetString().view());
    } else {
        AppendAttributePiece(text, "Value", NumberText(value.GetDouble()).view());
    }
    AppendAttributePiece(text, "Modified", "Yes");
    text += "/> \n"sv;
    AppendEndTag(text, "SpecAttribute"sv);
}

void WriteLiteralTag(VELUnicodeString& text, VELSpecLiteral* literal) {
    AppendGuarded(text, [&](DocumentText& piece) { AppendLiteralBody(piece, literal); });
}

// ---------------------------------------------------------------------------------------------
// Text value encoder

void EncodeTextValue(const VELUnicodeString& value, VELUnicodeString& plain,
                     VELUnicodeString& base64) {
    const std::string_view bytes = value.view();
    std::string encoded(VELBase64Length(bytes.size()), '\0');
    VELEncodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    encoded.data());
    base64 = VELUnicodeString(std::string_view(encoded));
    plain = VELXMLIsPlainText(bytes) ? value : VELUnicodeString(VELXMLNotRepresentablePlaceholder);
}

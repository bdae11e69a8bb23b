// Features of the in-memory feature modeler: attribute descriptors, the implementation
// classes (virtual root, proxy, root, feature, literal) and the interfaces they answer.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "VELFeatureModeler.h"
#include "VELFeatureModelerFacet.h"
#include "VELFeatureModelerLiterals.h"

namespace {

// The kinds an attribute value (single or list element) may have.
bool IsAttributeValueKind(TCKind kind) {
    // tk_list is refused here, so a list of lists cannot be declared: for a list, AppendAttribute
    // passes the element kind. tk_long and tk_float are kinds a value holder may carry, and
    // AcceptsValue takes them for tk_integer and tk_double attributes, but no attribute is
    // declared with them.
    switch (kind) {
        case tk_double:
        case tk_boolean:
        case tk_octet:
        case tk_string:
        case tk_shared:
        case tk_external:
        case tk_composite:
        case tk_integer:
            return true;
        default:
            return false;
    }
}

bool IsQuality(int quality) {
    return quality == VELQualityNeutral || quality == VELQualityIn || quality == VELQualityOut;
}

bool IsAccessMode(int mode) {
    return mode == VELAccessPublic || mode == VELAccessPrivate;
}

// True when value may be stored in an attribute whose values are of kind valueKind.
bool AcceptsValue(TCKind valueKind, const VELDrxValue& value) {
    // Matches kinds without converting: an integer attribute takes a tk_long holder, but a
    // tk_double holding 3.0 is refused. Literals differ, since VELConvertLiteralValue does
    // convert.
    const TCKind kind = value.GetKind();
    switch (valueKind) {
        case tk_integer:
            return kind == tk_integer || kind == tk_long;
        case tk_double:
            return kind == tk_double || kind == tk_float;
        case tk_boolean:
        case tk_octet:
            // Boolean and octet do not stand in for each other, although both travel as unsigned
            // char.
            return kind == valueKind;
        case tk_string:
        case tk_external:
            return kind == tk_string;
        case tk_shared:
        case tk_composite:
            // A reference with a null target is refused here, so a slot is not given a reference
            // that leads nowhere.
            return value.GetSpecObject() != nullptr;
        default:
            return false;
    }
}

// A stored reference holds one reference on its target; the holder itself holds none.
void RetainTarget(const VELDrxValue& value) {
    // Has to be matched by one ReleaseTarget when the value leaves its slot. Values without a
    // target pass through both helpers unchanged, so callers need not test the kind first.
    if (VELSpecObject* target = value.GetSpecObject()) target->AddRef();
}

void ReleaseTarget(const VELDrxValue& value) {
    if (VELSpecObject* target = value.GetSpecObject()) target->Release();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Interface names

const char* VELIContainer::ClassName() {
    // VELAnswerInterface compares these texts with the id it is asked for, so each has to stay
    // equal to its IID_ constant in VELFeatureModelerInterfaces.h. If they drift apart,
    // QueryInterface answers E_NOINTERFACE.
    return "VELIContainer";
}
const char* VELICatalogManager::ClassName() {
    return "VELICatalogManager";
}
const char* VELISpecAttrKey::ClassName() {
    return "VELISpecAttrKey";
}
const char* VELISpecObject::ClassName() {
    return "VELISpecObject";
}
const char* VELISpecAttrAccess::ClassName() {
    return "VELISpecAttrAccess";
}
const char* VELIUuid::ClassName() {
    return "VELIUuid";
}

// ---------------------------------------------------------------------------------------------
// VELSpecAttribute

class VELSpecAttribute::KeyFacet : public VELFacet<VELISpecAttrKey, VELSpecAttribute> {
public:
    using VELFacet::VELFacet;
    // The key reports the declaration alone. Values, quality and access mode belong to a feature's
    // slot, because features that share an attribute list share its keys too.
    VELUnicodeString GetName() override { return owner_->GetName(); }
    TCKind GetType() override { return owner_->GetType(); }
    TCKind GetElementType() override { return owner_->GetElementType(); }
};

// The element kind is dropped unless the kind is tk_list, so a single-valued attribute reports
// tk_null whatever was passed. plainName_ is worked out once here because IsNamed asks for it at
// each comparison. The key facet receives this before construction ends, which is fine as it just
// stores the pointer.
VELSpecAttribute::VELSpecAttribute(const VELUnicodeString& name, TCKind kind, TCKind elementKind,
                                   int quality, int accessMode)
    : name_(name),
      kind_(kind),
      elementKind_(kind == tk_list ? elementKind : tk_null),
      quality_(quality),
      accessMode_(accessMode),
      plainName_(name.view().find('\0') == std::string_view::npos),
      key_(new KeyFacet(this)) {}

// References on the key are counted on the attribute, so the key needs no release of its own and
// goes with its owner.
VELSpecAttribute::~VELSpecAttribute() {
    delete key_;
}

long VELSpecAttribute::QueryInterface(VELIID iid, void** out) {
    if (!out) return E_INVALIDARG;
    if (VELAnswerInterface<VELISpecAttrKey>(iid, key_, out)) return S_OK;
    // The base interface is the attribute itself and not key_, so that a query through the key and
    // one through the attribute give the same pointer.
    if (VELAnswerInterface<VELBaseUnknown>(iid, this, out)) return S_OK;
    *out = nullptr;
    return E_NOINTERFACE;
}

// ---------------------------------------------------------------------------------------------
// VELSpecVirtualRoot, VELSpecProxy, VELSpecRoot

int VELSpecVirtualRoot::IsASpecObject() {
    return 0;
}
int VELSpecVirtualRoot::IsLiteral() {
    return 0;
}
int VELSpecVirtualRoot::IsEarly() {
    return 0;
}
bool VELSpecVirtualRoot::IsAProxy() {
    return false;
}
// AccessFacet::SetSpecObject resolves its argument through this call, so a root that keeps this
// null answer cannot be stored as a reference.
VELSpecObject* VELSpecVirtualRoot::GetSpecObject() {
    return nullptr;
}
VELIContainer_var VELSpecVirtualRoot::GetFeatContainer() {
    return VELIContainer_var();
}

VELSpecProxy::VELSpecProxy(VELSpecObject* target) : target_(target) {
    if (target_) target_->AddRef();
}

VELSpecProxy::~VELSpecProxy() {
    Detach();
}

// The member is null before Release runs, so a release that leads back here, or the destructor
// after an explicit Detach, finds nothing left to give up.
void VELSpecProxy::Detach() {
    if (target_) std::exchange(target_, nullptr)->Release();
}

const char* VELSpecRoot::UpdateEvent() {
    return "VELSpecRoot::UpdateEvent";
}

VELSpecRoot::~VELSpecRoot() {
    ClearFather();
}

// The new father is retained before the old one is released, because the old one may hold the last
// other reference on it. A null father removes the link. When CanHoldLinks refuses, the call is
// ignored without an error.
void VELSpecRoot::SetFather(VELSpecVirtualRoot* father) {
    if (!CanHoldLinks() || father == father_) return;
    if (father) father->AddRef();
    VELSpecVirtualRoot* old = std::exchange(father_, father);
    if (old) old->Release();
}

// Unlike SetFather this does not ask CanHoldLinks, so that Detach and the destructor can drop the
// link in whatever state the object is.
void VELSpecRoot::ClearFather() {
    if (father_) std::exchange(father_, nullptr)->Release();
}

// ---------------------------------------------------------------------------------------------
// Interfaces of a feature

class VELSpecObject::ObjectFacet : public VELFacet<VELISpecObject, VELSpecObject> {
public:
    using VELFacet::VELFacet;
    VELUnicodeString GetName() override { return owner_->name_; }
    VELUnicodeString GetType() override { return owner_->type_; }
    int GetUpdateStamp() override { return owner_->VELSpecRoot::GetUpdateStamp(); }
    // Leaves the update stamp as it is and accepts startups and detached features too, since an
    // alias is not a value.
    long SetAlias(const VELUnicodeString& alias) override {
        owner_->alias_ = alias;
        return S_OK;
    }
    // The container arrives as an interface and GetImpl leads to its implementation, which has to
    // be a VELFeatContainer to create features. The flags are not used. A null from the container
    // is passed on as null.
    VELISpecObject* Instantiate(const VELUnicodeString& name, VELIContainer* container,
                                int) override {
        if (!container || !owner_->startUp_) return nullptr;
        VELBaseUnknown* impl = container->GetImpl(0);
        auto* target = VELFastCast<VELFeatContainer>(impl);
        if (!target) return nullptr;
        VELSpecObject* feature = target->InstantiateStartUp(owner_, name);
        return feature ? InterfaceOf(feature) : nullptr;
    }
    // A list has to name its element kind, so tk_list is sent away here and goes through
    // AddListAttribute. The other checks, on name, kind and quality, are made by AppendAttribute,
    // whose refusal arrives as null and stays null in KeyOf.
    VELISpecAttrKey* AddAttribute(const VELUnicodeString& name, TCKind kind, int quality) override {
        if (kind == tk_list) return nullptr;
        return KeyOf(owner_->AppendAttribute(name, kind, tk_null, quality));
    }
    VELISpecAttrKey* AddListAttribute(const VELUnicodeString& name, TCKind listKind,
                                      TCKind elementKind, int quality) override {
        if (listKind != tk_list) return nullptr;
        return KeyOf(owner_->AppendAttribute(name, tk_list, elementKind, quality));
    }

private:
    // The feature interface of a feature, with one reference for the caller.
    static VELISpecObject* InterfaceOf(VELSpecObject* feature) {
        // The temporary handle obtains the interface with one reference, and Detach gives that
        // reference to the caller instead of letting the handle's destructor release it.
        return VELISpecObject_var(feature).Detach();
    }
    // The key of an attribute, with one reference for the caller; null for null.
    static VELISpecAttrKey* KeyOf(VELSpecAttribute* attribute) {
        return attribute ? VELISpecAttrKey_var(attribute).Detach() : nullptr;
    }
};

class VELSpecObject::AccessFacet : public VELFacet<VELISpecAttrAccess, VELSpecObject> {
public:
    using VELFacet::VELFacet;

    // Walks the attributes in slot order, which is the order of declaration. The handles in the
    // list keep the keys valid even if the feature goes away first.
    VELListValVELISpecAttrKey_var* ListAttributeKeys() override {
        auto* keys =
            new VELListValVELISpecAttrKey_var(static_cast<int>(owner_->attributes_.size()));
        for (VELSpecAttribute* attribute : owner_->attributes_) {
            keys->Append(VELISpecAttrKey_var(attribute));
        }
        return keys;
    }
    VELISpecAttrKey* GetAttrKey(const VELUnicodeString& name) override {
        const int slot = owner_->SlotOfName(name.ConvertToChar());
        return slot < 0 ? nullptr : VELISpecAttrKey_var(owner_->attributes_[Index(slot)]).Detach();
    }
    // Looks at the given flag and not at the number of values: after SetEmptyList the answer is 1
    // while the list size is 0.
    unsigned char HasValue(VELISpecAttrKey* key) override {
        const int slot = owner_->SlotOf(key);
        return (slot >= 0 && owner_->slots_[Index(slot)].root.Given()) ? 1 : 0;
    }
    // An unknown key gives 0, the same number as VELAccessPrivate, so a caller that has to tell
    // the two apart must check the key first.
    int GetAccessMode(VELISpecAttrKey* key) override {
        const int slot = owner_->SlotOf(key);
        return slot < 0 ? 0 : owner_->slots_[Index(slot)].AccessMode();
    }
    // Changes this feature's slot and not the attribute, which other features may share. Startups
    // are accepted, because access modes are part of a declaration, and no update stamp is drawn.
    long SetAccessMode(VELISpecAttrKey* key, int mode) override {
        const int slot = owner_->SlotOf(key);
        if (slot < 0 || !IsAccessMode(mode)) return E_INVALIDARG;
        owner_->slots_[Index(slot)].SetAccessMode(mode);
        return S_OK;
    }
    int GetQuality(VELISpecAttrKey* key) override {
        const int slot = owner_->SlotOf(key);
        return slot < 0 ? 0 : owner_->slots_[Index(slot)].Quality();
    }
    long SetQuality(VELISpecAttrKey* key, int quality) override {
        const int slot = owner_->SlotOf(key);
        return slot < 0 ? E_INVALIDARG : owner_->SetQualityAt(Index(slot), quality);
    }
    int GetListSize(VELISpecAttrKey* key) override {
        const int slot = owner_->SlotOf(key);
        return slot < 0 ? 0 : static_cast<int>(owner_->slots_[Index(slot)].root.Values().size());
    }

    // The getters share Find, which gives null for an unknown key or a position out of range. The
    // attribute's kind is not checked here; the holder is asked directly.
    int GetInteger(VELISpecAttrKey* key, int position) override {
        const VELDrxValue* value = Find(key, position);
        return value ? value->GetInteger() : 0;
    }
    double GetDouble(VELISpecAttrKey* key, int position) override {
        const VELDrxValue* value = Find(key, position);
        return value ? value->GetDouble() : 0.0;
    }
    unsigned char GetBoolean(VELISpecAttrKey* key, int position) override {
        const VELDrxValue* value = Find(key, position);
        return value ? value->GetBoolean() : 0;
    }
    unsigned char GetOctet(VELISpecAttrKey* key, int position) override {
        const VELDrxValue* value = Find(key, position);
        return value ? value->GetOctet() : 0;
    }
    VELUnicodeString GetString(VELISpecAttrKey* key, int position) override {
        const VELDrxValue* value = Find(key, position);
        return value ? value->GetString() : VELUnicodeString();
    }
    // The slot keeps its own reference and the caller gets a second one, so the result stays valid
    // even if the attribute is set to something else.
    VELISpecObject* GetSpecObject(VELISpecAttrKey* key, int position) override {
        const VELDrxValue* value = Find(key, position);
        VELSpecObject* target = value ? value->GetSpecObject() : nullptr;
        return target ? VELISpecObject_var(target).Detach() : nullptr;
    }

    // The typed setters wrap their argument in a holder and meet in StoreValue, where the holder's
    // kind is matched with the attribute's. SetInteger on a double attribute is therefore refused,
    // not converted.
    long SetInteger(VELISpecAttrKey* key, int value, int position) override {
        return Store(key, VELDrxValue(value), position);
    }
    long SetDouble(VELISpecAttrKey* key, double value, int position) override {
        return Store(key, VELDrxValue(value), position);
    }
    // Boolean and octet arrive as the same C++ type, so the kind is set by an explicit call here
    // and in SetOctet instead of being left to a constructor.
    long SetBoolean(VELISpecAttrKey* key, unsigned char value, int position) override {
        VELDrxValue holder;
        holder.SetBoolean(value);
        return Store(key, std::move(holder), position);
    }
    long SetOctet(VELISpecAttrKey* key, unsigned char value, int position) override {
        return Store(key, VELDrxValue::Octet(value), position);
    }
    long SetString(VELISpecAttrKey* key, const VELUnicodeString& value, int position) override {
        return Store(key, VELDrxValue(value), position);
    }
    // Goes from the interface to the implementation and then asks it for its feature. What is
    // stored is the object GetSpecObject answers, which need not be the one passed in. The last
    // two arguments are not used.
    long SetSpecObject(VELISpecAttrKey* key, VELISpecObject* value, int position, unsigned char,
                       int) override {
        if (!value) return E_INVALIDARG;
        auto* root = dynamic_cast<VELSpecVirtualRoot*>(value->GetImpl(0));
        VELSpecObject* target = root ? root->GetSpecObject() : nullptr;
        if (!target) return E_INVALIDARG;
        return Store(key, VELDrxValue(target), position);
    }
    // The slot may be -1 here, as ClearSlot refuses a negative one itself. SetEmptyListAt takes an
    // unsigned index, so the next method has to test first.
    long ClearValues(VELISpecAttrKey* key) override {
        return owner_->ClearSlot(owner_->SlotOf(key), false);
    }
    long SetEmptyList(VELISpecAttrKey* key) override {
        const int slot = owner_->SlotOf(key);
        return slot < 0 ? E_INVALIDARG : owner_->SetEmptyListAt(Index(slot));
    }

private:
    // Call this after the slot was found to be at least 0: -1 would turn into the largest index.
    static std::size_t Index(int slot) { return static_cast<std::size_t>(slot); }
    const VELDrxValue* Find(VELISpecAttrKey* key, int position) const {
        return owner_->ValueAt(owner_->SlotOf(key), position);
    }
    long Store(VELISpecAttrKey* key, VELDrxValue&& value, int position) {
        return owner_->StoreValue(owner_->SlotOf(key), std::move(value), position);
    }
};

class VELSpecObject::UuidFacet : public VELFacet<VELIUuid, VELSpecObject> {
public:
    using VELFacet::VELFacet;
    const VELUuid* GetUuid() override { return owner_->GetUUID(); }
};

// The three interface objects of a feature as one unit. They are placed in facetRoom_ inside the
// feature, so a feature needs no further allocation to answer its interfaces, and they are built
// and destroyed together.
struct VELSpecObject::Facets {
    explicit Facets(VELSpecObject* owner) : object(owner), access(owner), uuid(owner) {}
    ObjectFacet object;
    AccessFacet access;
    UuidFacet uuid;
};

// ---------------------------------------------------------------------------------------------
// VELSpecObject

VELSpecObject::VELSpecObject(VELFeatContainer* container, const VELUnicodeString& type,
                             const VELUnicodeString& name, VELSpecObject* super,
                             const VELUuid* uuid)
    : container_(container),
      type_(type),
      name_(name),
      uuid_(uuid        ? *uuid
            : container ? container->NewUuid()
                        : VELUuid()),
      super_(super) {
    // A facet that gains a member or a fourth facet in Facets can break this limit; kFacetRoom
    // then has to grow with it.
    static_assert(sizeof(Facets) <= kFacetRoom && alignof(Facets) <= alignof(void*),
                  "the facets fit the room a feature keeps for them");
    // Built in raw bytes, so no member destructor cleans it up: ~VELSpecObject calls ~Facets by
    // hand.
    new (facetRoom_) Facets(this);
    if (super_) super_->AddRef();
}

// The bytes hold an object made by placement new, and std::launder is what makes the cast pointer
// refer to it. The const_cast lets const methods such as OwnAttrAccess hand out an interface that
// can be written through.
VELSpecObject::Facets* VELSpecObject::GetFacets() const noexcept {
    return std::launder(reinterpret_cast<Facets*>(const_cast<unsigned char*>(facetRoom_)));
}

// The links go first, while the facets still exist, because releasing a target can run code that
// reaches this feature. Each pointer is cleared before its release for the same reason. The father
// is dropped later, by ~VELSpecRoot.
VELSpecObject::~VELSpecObject() {
    ReleaseValues();
    if (super_) std::exchange(super_, nullptr)->Release();
    if (reference_) std::exchange(reference_, nullptr)->Release();
    GetFacets()->~Facets();
}

long VELSpecObject::QueryInterface(VELIID iid, void** out) {
    if (!out) return E_INVALIDARG;
    // The chain stops at the first match, so exactly one reference is added on success.
    // VELBaseUnknown is answered with the feature itself, which gives one identity whichever facet
    // was asked.
    if (VELAnswerInterface<VELISpecObject>(iid, &GetFacets()->object, out) ||
        VELAnswerInterface<VELISpecAttrAccess>(iid, &GetFacets()->access, out) ||
        VELAnswerInterface<VELIUuid>(iid, &GetFacets()->uuid, out) ||
        VELAnswerInterface<VELBaseUnknown>(iid, this, out)) {
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Adds no reference: the pointer is good while the feature lives and the caller must not release
// it.
VELISpecAttrAccess* VELSpecObject::OwnAttrAccess() const noexcept {
    return &GetFacets()->access;
}

// The answer is the feature's type text and not a C++ class name, so objects of one class can
// answer differently. The text belongs to type_.
const char* VELSpecObject::IsA() const {
    return type_.ConvertToChar();
}

// A startup answers with an empty handle even when container_ is set, so callers cannot take it
// for a member. A detached feature has no container left to give.
VELIContainer_var VELSpecObject::GetFeatContainer() {
    if (!container_ || startUp_) return VELIContainer_var();
    return VELIContainer_var(container_);
}

// The reference feature is returned with one reference, which the caller releases. Other link
// codes give null.
VELSpecVirtualRoot* VELSpecObject::GetLinkedObject(int linkCode) {
    if (linkCode != VELLinkReferenceFeature || !reference_) return nullptr;
    reference_->AddRef();
    return reference_;
}

void VELSpecObject::SetReferenceFeature(VELSpecVirtualRoot* reference) {
    if (!CanHoldLinks() || reference == reference_) return;
    if (reference) reference->AddRef();
    VELSpecVirtualRoot* old = std::exchange(reference_, reference);
    if (old) old->Release();
}

// Null is refused, so a super can be replaced here but is removed by Detach or the destructor.
// Setting the same super again is harmless, as the new reference is taken before the old one goes.
// The attributes are not touched; CopyAttributesFrom brings them over separately.
long VELSpecObject::SetSuper(VELSpecObject* super) {
    if (!super || super == this) return E_INVALIDARG;
    if (!CanHoldLinks()) return E_FAIL;
    super->AddRef();
    VELSpecObject* old = std::exchange(super_, super);
    if (old) old->Release();
    return S_OK;
}

VELValRoot* VELSpecObject::GetValRoot(const VELDrxAttrKey& key, int) {
    // Every attribute of a feature has its value root from the start, so create changes nothing.
    const VELSpecAttribute* attribute = key.GetAttribute();
    // attributes_[i] and slots_[i] describe the same attribute, a pairing that the code adding
    // attributes must keep. The address returned points into slots_ and is invalid once the slots
    // move, for example after AppendAttribute has grown them.
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        if (attributes_[i] == attribute) return &slots_[i].root;
    }
    return nullptr;
}

VELValRoot* VELSpecObject::FindValRoot(VELBaseUnknown* attribute, int create) {
    return GetValRoot(VELDrxAttrKey(attribute), create);
}

// Features that were not notified have no vector of their own, so they share one empty list and
// the caller can still iterate without a null test.
const std::vector<std::string>& VELSpecObject::Notifications() const noexcept {
    static const std::vector<std::string> none;
    return notifications_ ? *notifications_ : none;
}

// Records the event text and does nothing else with the impact; the second argument is unused. A
// null event is kept as an empty text, so the number of entries equals the number of calls.
long VELSpecObject::NotifyImpact(const char* event, VELBaseUnknown*) {
    if (!notifications_) notifications_ = std::make_unique<std::vector<std::string>>();
    notifications_->emplace_back(event ? event : "");
    return S_OK;
}

long VELSpecObject::SetAttribute(const char* attribute, const VELDrxValue& value, int position) {
    return StoreValue(SlotOfName(attribute), value, position);
}

// Exchanges the whole list in one step: if one value has the wrong kind, the old list stays as it
// was.
long VELSpecObject::SetAttributeList(const char* attribute,
                                     const std::vector<VELDrxValue>& values) {
    return ReplaceValues(SlotOfName(attribute), values);
}

// Gives a copy of the holder. For a reference this copy does not keep the target alive; a caller
// that needs it longer takes its own reference.
VELDrxValue VELSpecObject::GetAttribute(const char* attribute, int position) {
    const VELDrxValue* value = ValueAt(SlotOfName(attribute), position);
    return value ? *value : VELDrxValue();
}

long VELSpecObject::SetAttributeQuality(const char* attribute, int quality) {
    const int slot = SlotOfName(attribute);
    return slot < 0 ? E_INVALIDARG : SetQualityAt(static_cast<std::size_t>(slot), quality);
}

// Expects a valid slot, which both callers have checked. Like the access mode, a quality may be
// set on a startup and draws no update stamp.
long VELSpecObject::SetQualityAt(std::size_t slot, int quality) {
    if (!IsQuality(quality)) return E_INVALIDARG;
    slots_[slot].SetQuality(quality);
    return S_OK;
}

// A single-valued attribute is refused because "given but without a value" has a meaning for lists
// alone.
long VELSpecObject::SetEmptyListAt(std::size_t slot) {
    if (!attributes_[slot]->IsList()) return E_INVALIDARG;
    return ClearSlot(static_cast<int>(slot), true);
}

long VELSpecObject::SetAttributeAccessMode(const char* attribute, int accessMode) {
    const int slot = SlotOfName(attribute);
    if (slot < 0 || !IsAccessMode(accessMode)) return E_INVALIDARG;
    slots_[static_cast<std::size_t>(slot)].SetAccessMode(accessMode);
    return S_OK;
}

// The pointer is borrowed: it carries no extra reference and lives as long as the feature's
// attribute list keeps the attribute.
VELSpecAttribute* VELSpecObject::FindAttribute(const char* name) const {
    const int slot = SlotOfName(name);
    return slot < 0 ? nullptr : attributes_[static_cast<std::size_t>(slot)];
}

// Gives up the references this feature holds on others, which lets features that refer to each
// other in a ring be destroyed. Attributes and facets stay, so interfaces still held outside go on
// answering, but with container_ null the value setters return E_FAIL.
void VELSpecObject::Detach() {
    ReleaseValues();
    if (super_) std::exchange(super_, nullptr)->Release();
    if (reference_) std::exchange(reference_, nullptr)->Release();
    ClearFather();
    container_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// VELSpecObject::SlotArray and the feature's allocation

void* VELSpecObject::operator new(std::size_t size) {
    // The form with SlotRoom, declared in the class, hides the global operator new, so the plain
    // form has to be provided again.
    return ::operator new(size);
}

// Allocates the object and its slots as one block. Here size is that of the class being created,
// so for a literal the slots begin behind the literal's own members. With room.slots = 3 the block
// has size + 3 * sizeof(AttributeSlot) bytes.
void* VELSpecObject::operator new(std::size_t size, SlotRoom room) {
    static_assert(sizeof(VELSpecObject) % alignof(AttributeSlot) == 0 &&
                      sizeof(VELSpecLiteral) % alignof(AttributeSlot) == 0,
                  "slots placed behind a feature are aligned");
    // Written as a division because the product itself could wrap around and pass a comparison
    // made afterwards.
    if (room.slots > (std::numeric_limits<std::size_t>::max() - size) / sizeof(AttributeSlot)) {
        throw std::bad_alloc();
    }
    return ::operator new(size + room.slots * sizeof(AttributeSlot));
}

// Takes no size, because the block may be larger than the class when slots were placed behind it.
void VELSpecObject::operator delete(void* memory) noexcept {
    ::operator delete(memory);
}

// Called by the language when a constructor throws after the SlotRoom form of new; without this
// overload that block would leak.
void VELSpecObject::operator delete(void* memory, SlotRoom) noexcept {
    ::operator delete(memory);
}

// Destroys the slots in either place, but frees the memory when it is a heap block of its own.
// Room behind the feature belongs to the feature's allocation.
VELSpecObject::SlotArray::~SlotArray() {
    for (AttributeSlot& slot : *this) slot.~AttributeSlot();
    if (onHeap_) ::operator delete(items_);
}

// Takes raw memory and moves nothing into it, so it has to be called before the first slot is
// added.
void VELSpecObject::SlotArray::UseRoom(void* room, std::size_t count) noexcept {
    items_ = static_cast<AttributeSlot*>(room);
    capacity_ = static_cast<std::uint32_t>(count);
}

// Raw memory without any slots in it. A count of 0 makes an empty block, which AppendAttribute
// uses when the present room is enough.
VELSpecObject::SlotArray::Block::Block(std::size_t count) {
    if (count == 0) return;
    // SlotArray keeps its capacity in 32 bits, so a larger count would be cut in MoveTo.
    if (count > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    items = static_cast<AttributeSlot*>(::operator new(count * sizeof(AttributeSlot)));
    capacity = count;
}

VELSpecObject::SlotArray::Block::~Block() {
    ::operator delete(items);
}

// The slots move (a move gives up nothing and throws nothing).
void VELSpecObject::SlotArray::MoveTo(Block& block) noexcept {
    // The block must have room for size_ slots. Pointers to slots and to their value roots are
    // invalid after this loop.
    for (std::size_t i = 0; i < size_; ++i) {
        new (block.items + i) AttributeSlot(std::move(items_[i]));
        items_[i].~AttributeSlot();
    }
    // Room behind the feature is just left unused from here on; it is freed together with the
    // feature.
    if (onHeap_) ::operator delete(items_);
    // Emptying the block passes ownership to the array, so that ~Block has nothing to free.
    items_ = std::exchange(block.items, nullptr);
    capacity_ = static_cast<std::uint32_t>(std::exchange(block.capacity, 0));
    onHeap_ = true;
}

// Grows to exactly count and never shrinks. The allocation happens before any slot moves, so
// running out of memory leaves the array unchanged.
void VELSpecObject::SlotArray::reserve(std::size_t count) {
    if (count <= capacity_) return;
    Block block(count);
    MoveTo(block);
}

// ---------------------------------------------------------------------------------------------
// VELSpecObject::AttributeList

const std::vector<VELSpecAttribute*>& VELSpecObject::AttributeList::Empty() noexcept {
    static const std::vector<VELSpecAttribute*> empty;
    return empty;
}

// Overwrites shared_ without a Drop, so this list must not hold one yet. The attributes get no new
// references, since those belong to the shared list as a whole. Relaxed order is enough for the
// increment because other is already a user and keeps the list alive.
void VELSpecObject::AttributeList::ShareFrom(const AttributeList& other) noexcept {
    if (!other.shared_) return;
    other.shared_->users.fetch_add(1, std::memory_order_relaxed);
    shared_ = other.shared_;
}

// Copy on write: call this before any change to the list. A sole user gets the list it has, with
// more room if needed; otherwise a private copy is made and the other users keep theirs. The
// acquire load pairs with the release in Drop, so that whatever a former user did is finished
// before the list is changed.
VELSpecObject::AttributeList::Shared& VELSpecObject::AttributeList::Own(std::size_t capacity) {
    if (shared_ && shared_->users.load(std::memory_order_acquire) == 1) {
        shared_->items.reserve(capacity);
        return *shared_;
    }
    // A list of this object's own, made in full before it replaces the shared one.
    auto own = std::make_unique<Shared>();
    // The name index is not copied. Until an Append builds a new one, SlotOfName scans the list.
    own->items.reserve(capacity < size() ? size() : capacity);
    if (shared_) own->items.assign(shared_->items.begin(), shared_->items.end());
    // Each list holds one reference per attribute, taken here before Drop can release those of the
    // old list.
    for (VELSpecAttribute* attribute : own->items) attribute->AddRef();
    Drop();
    shared_ = own.release();
    return *shared_;
}

void VELSpecObject::AttributeList::Reserve(std::size_t count) {
    Own(count);
}

// Takes over the caller's reference, but only when it returns; after an exception the caller still
// owns it. Capacity doubles: with 4 attributes and room for 4 it asks for 8, and the fifth to
// eighth then fit without a new allocation.
void VELSpecObject::AttributeList::Append(VELSpecAttribute* attribute) {
    const std::size_t count = size();
    const std::size_t room = shared_ ? shared_->items.capacity() : 0;
    // Room for one more first, so that the append itself cannot fail; the index is brought up
    // to date before it too, so that a failure leaves the list as it was.
    Shared& list = Own(count < room ? room : std::max<std::size_t>(4, 2 * count));
    // The index keys are views into the attributes' own names and not copies. They stay valid
    // because the list that owns the index also holds the attributes.
    const std::string_view name = attribute->GetName().str();
    if (list.index) {
        list.index->emplace(name, count);
    } else if (count + 1 > kIndexedFrom) {
        // Short lists are scanned without an index. Once the new count exceeds kIndexedFrom, the
        // index is built from the attributes present plus the new one, with room for twice as
        // many.
        auto index = std::make_unique<NameIndex>();
        index->reserve(2 * (count + 1));
        for (std::size_t i = 0; i < count; ++i) index->emplace(list.items[i]->GetName().str(), i);
        index->emplace(name, count);
        list.index = std::move(index);
    }
    list.items.push_back(attribute);
}

// fetch_sub gives the count before the decrement, so 1 means that this was the last user, and just
// that one releases the attributes and deletes the list.
void VELSpecObject::AttributeList::Drop() noexcept {
    Shared* shared = std::exchange(shared_, nullptr);
    if (!shared || shared->users.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    for (VELSpecAttribute* attribute : shared->items) attribute->Release();
    delete shared;
}

// Defined before its callers and inline: it runs once per attribute of every new feature.
inline void VELSpecObject::CopySlot(const AttributeSlot& from, int stamp) {
    AttributeSlot& slot = slots_.EmplaceBackInRoom();  // the caller reserved the room
    slot.root.quality_ = from.root.quality_;
    slot.root.accessMode_ = from.root.accessMode_;
    slot.root.list_ = from.root.list_;
    slot.root.given_ = from.root.given_;
    // The copies are new values of this feature: they carry its creation stamp.
    slot.root.stamp_ = stamp;
    // An early end for attributes without values. That is the usual case when the source is a
    // startup, whose setters refuse values. The given flag is already copied, so a list given as
    // empty stays so.
    if (from.root.Values().empty()) return;
    VELDrxValueList& values = slot.root.Values();
    values = from.root.Values();
    // The copied holders lead to the same targets as the source's, and this feature needs its own
    // reference on each to balance its later release.
    for (const VELDrxValue& value : values) RetainTarget(value);
    for (std::size_t v = 0; v < values.size(); ++v) values.Stamps()[v] = stamp;
}

// Adds the source's attributes and slots to this feature. An attribute it already has wins over
// one of the same name: a feature with A and B that copies B and C ends with A, B, C.
void VELSpecObject::CopyAttributesFrom(const VELSpecObject& source) {
    const int stamp = VELSpecRoot::GetUpdateStamp();
    // Reserves for the case without clashes, which may be more than is used, so that CopySlot can
    // place slots without allocating.
    slots_.reserve(slots_.size() + source.slots_.size());
    if (attributes_.empty()) {
        // A new feature, as nearly always: it shares the list and copies every slot.
        attributes_.ShareFrom(source.attributes_);
        for (const AttributeSlot& from : source.slots_) CopySlot(from, stamp);
        return;
    }
    // The source's names are distinct, so only the attributes this feature had before can clash.
    attributes_.Reserve(attributes_.size() + source.attributes_.size());
    for (std::size_t i = 0; i < source.attributes_.size(); ++i) {
        VELSpecAttribute* attribute = source.attributes_[i];
        if (SlotOfName(attribute->GetName().ConvertToChar()) >= 0) continue;
        // The room is reserved, so the append cannot fail.
        attribute->AddRef();
        // Append and CopySlot go together, or the indices of attributes_ and slots_ would no
        // longer agree.
        attributes_.Append(attribute);
        CopySlot(source.slots_[i], stamp);
    }
}

// A key is recognised by the identity of its attribute and not by its name. A key taken from
// another feature works when both share the attribute; one that merely has the same name gives -1,
// which the value methods refuse.
int VELSpecObject::SlotOf(VELBaseUnknown* key) const {
    if (!key) return -1;
    const VELBaseUnknown* attribute = key->GetImpl(0);
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        if (attributes_[i] == attribute) return static_cast<int>(i);
    }
    return -1;
}

namespace {

// name == text, as VELUnicodeString compares with a C text, without measuring the C text first.
// Names are short and most candidates differ in their first byte, so the bytes are compared in
// place rather than through a call. The name's own NUL ends the loop for a plain name, whose
// bytes hold no other; a name with a zero byte inside never equals a C text.
bool IsNamed(const VELSpecAttribute& attribute, const char* text) noexcept {
    const char* bytes = attribute.GetName().ConvertToChar();
    // Has to precede the loop, which would stop at the inner zero byte and take the name "a\0b"
    // for the text "a".
    if (!attribute.HasPlainName()) return false;
    std::size_t i = 0;
    // For the text "ab" and the name "abc", i reaches 2, where the text's end meets 'c', and the
    // result is false. Neither side is read past its end, since the loop stops at the first
    // difference or at a common end.
    while (text[i] == bytes[i]) {
        if (text[i] == '\0') return true;
        ++i;
    }
    return false;
}

}  // namespace

// Tries the slot first as a hint, then the index if the list has one, then a scan. A caller that
// goes through attributes in order can pass the slot it expects; a wrong hint or one beyond the
// end costs just the attempt.
int VELSpecObject::SlotOfName(const char* name, std::size_t first) const {
    if (!name) return -1;
    // Names are unique per feature, so the slot tried first cannot hide another one.
    if (first < attributes_.size() && IsNamed(*attributes_[first], name)) {
        return static_cast<int>(first);
    }
    // A name with a zero byte inside is indexed under all its bytes and so, as in IsNamed, is
    // never found by a text.
    if (const AttributeList::NameIndex* index = attributes_.Index()) {
        // Names in the index are distinct, so one lookup settles the question and no scan follows
        // a miss.
        auto found = index->find(std::string_view(name));
        return found == index->end() ? -1 : static_cast<int>(found->second);
    }
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        if (IsNamed(*attributes_[i], name)) return static_cast<int>(i);
    }
    return -1;
}

// The checks come before any change, so a null result leaves the feature as it was. On a feature
// that shares its list, Append first makes a private one, and the new attribute appears here
// alone. The pointer returned is borrowed, and startups are accepted because this is how they get
// their declarations.
VELSpecAttribute* VELSpecObject::AppendAttribute(const VELUnicodeString& name, TCKind kind,
                                                 TCKind elementKind, int quality, int accessMode) {
    if (name.IsEmpty() || SlotOfName(name.ConvertToChar()) >= 0) return nullptr;
    if (!IsQuality(quality) || !IsAccessMode(accessMode)) return nullptr;
    const bool list = kind == tk_list;
    if (!IsAttributeValueKind(list ? elementKind : kind)) return nullptr;
    // Room for the slot first, taken over only once the attribute is in, so that a failing
    // allocation leaves both lists and their memory as they were; it grows geometrically, so
    // that adding attributes one by one stays linear.
    SlotArray::Block room(
        slots_.size() < slots_.capacity() ? 0 : std::max<std::size_t>(4, 2 * slots_.size()));
    // From here to the end of Append the creation reference belongs to this method, hence the
    // release in the handler.
    auto* attribute = new VELSpecAttribute(name, kind, elementKind, quality, accessMode);
    try {
        attributes_.Append(attribute);  // takes over the creation reference
    } catch (...) {
        attribute->Release();
        throw;
    }
    // The block is empty when the slots still had room; with 4 slots in a capacity of 4 it has
    // room for 8.
    if (room.items) slots_.MoveTo(room);
    AttributeSlot& slot = slots_.EmplaceBackInRoom();  // the room is reserved
    slot.root.SetList(list);
    slot.SetQuality(quality);
    slot.SetAccessMode(accessMode);
    return attribute;
}

// Checks in the order slot and startup, container, kind, position, and changes nothing before the
// last has passed. A detached feature gives E_FAIL, the others E_INVALIDARG.
long VELSpecObject::StoreValue(int slot, VELDrxValue&& value, int position) {
    if (slot < 0 || startUp_) return E_INVALIDARG;
    if (!container_) return E_FAIL;
    const VELSpecAttribute* attribute = attributes_[static_cast<std::size_t>(slot)];
    if (!AcceptsValue(attribute->GetValueKind(), value)) return E_INVALIDARG;
    VELValRoot& root = slots_[static_cast<std::size_t>(slot)].root;
    VELDrxValueList& values = root.Values();

    std::size_t index = 0;
    // A list appends at position 0. A single-valued attribute appends its first value and
    // afterwards replaces it at index 0.
    const bool append = root.IsList() ? position == 0 : values.empty();
    if (root.IsList() && position != 0) {
        // Positions of a list count from 1: with three values, position 3 is index 2 and position
        // 4 is refused.
        if (position < 1 || position > static_cast<int>(values.size())) return E_INVALIDARG;
        index = static_cast<std::size_t>(position - 1);
    } else if (!root.IsList() && position != 0) {
        return E_INVALIDARG;
    }

    // Drawn after the checks, so a refused value does not advance the counter. The value, its
    // attribute and the feature then carry this same number.
    const int stamp = NextStamp();
    // Read before the holder is moved from, as the target is needed again after that.
    VELSpecObject* target = value.GetSpecObject();
    if (append) {
        // Retained once stored, so that an append that runs out of memory keeps no reference.
        values.PushBack(std::move(value), stamp);
        if (target) target->AddRef();
    } else {
        // Retained before the old value goes, so that setting the same target again is safe.
        if (target) target->AddRef();
        // The old value is kept aside until the slot is consistent again, because releasing its
        // target may destroy an object and run further code.
        VELDrxValue old = std::exchange(values[index], std::move(value));
        values.Stamps()[index] = stamp;
        ReleaseTarget(old);
    }
    root.SetGiven(true);
    root.SetUpdateStamp(stamp);
    SetUpdateStamp(stamp);
    return S_OK;
}

// Works for lists alone. An empty vector is accepted and leaves the list given with size 0, as
// SetEmptyListAt does.
long VELSpecObject::ReplaceValues(int slot, const std::vector<VELDrxValue>& values) {
    if (slot < 0 || startUp_) return E_INVALIDARG;
    if (!container_) return E_FAIL;
    const VELSpecAttribute* attribute = attributes_[static_cast<std::size_t>(slot)];
    if (!attribute->IsList()) return E_INVALIDARG;
    for (const VELDrxValue& value : values) {
        if (!AcceptsValue(attribute->GetValueKind(), value)) return E_INVALIDARG;
    }
    VELValRoot& root = slots_[static_cast<std::size_t>(slot)].root;
    const int stamp = NextStamp();
    // Built aside, so that a failing allocation leaves the old list in place and no reference
    // taken.
    VELDrxValueList replacement;
    replacement.Reserve(values.size());
    for (const VELDrxValue& value : values) replacement.PushBack(value, stamp);
    // New targets are retained before old ones are released. When {A, B} becomes {B}, B is counted
    // up once and then down once, and so cannot be destroyed in between.
    for (const VELDrxValue& value : values) RetainTarget(value);
    VELDrxValueList old = std::exchange(root.Values(), std::move(replacement));
    for (const VELDrxValue& value : old) ReleaseTarget(value);
    root.SetGiven(true);
    root.SetUpdateStamp(stamp);
    SetUpdateStamp(stamp);
    return S_OK;
}

// keepGiven tells the two callers apart: false for ClearValues, after which HasValue is 0, and
// true for SetEmptyListAt, after which it is 1. A new stamp is drawn even when there was no value
// to remove.
long VELSpecObject::ClearSlot(int slot, bool keepGiven) {
    if (slot < 0 || startUp_) return E_INVALIDARG;
    if (!container_) return E_FAIL;
    VELValRoot& root = slots_[static_cast<std::size_t>(slot)].root;
    const int stamp = NextStamp();
    // The slot is empty before the first target is released, so code run by a release does not
    // find the old values.
    VELDrxValueList old = std::exchange(root.Values(), VELDrxValueList());
    for (const VELDrxValue& value : old) ReleaseTarget(value);
    root.SetGiven(keepGiven);
    root.SetUpdateStamp(stamp);
    SetUpdateStamp(stamp);
    return S_OK;
}

// The one place where reads turn a position into a value: IndexOf gives a negative index for a
// position out of range. The pointer is good until the attribute's values change or the slots
// move.
const VELDrxValue* VELSpecObject::ValueAt(int slot, int position) const {
    if (slot < 0) return nullptr;
    const VELValRoot& root = slots_[static_cast<std::size_t>(slot)].root;
    const int index = root.IndexOf(position);
    return index < 0 ? nullptr : &root.Values()[static_cast<std::size_t>(index)];
}

// Each list is emptied before the references it held go, so that a target whose release
// reaches back into this feature finds no value that refers to a released object. Lists that
// hold no reference are emptied in place, without a move to a temporary.
void VELSpecObject::ReleaseValues() {
    // Draws no stamps and needs no container, unlike ClearSlot, because it runs when the feature
    // is detached or destroyed.
    for (AttributeSlot& slot : slots_) {
        VELDrxValueList& values = slot.root.Values();
        slot.root.SetGiven(false);
        if (values.empty()) continue;
        bool holdsTargets = false;
        for (const VELDrxValue& value : values) holdsTargets |= value.GetSpecObject() != nullptr;
        if (!holdsTargets) {
            values.Clear();
            continue;
        }
        VELDrxValueList old = std::move(values);
        for (const VELDrxValue& value : old) ReleaseTarget(value);
    }
}

// ---------------------------------------------------------------------------------------------
// VELSpecLiteral

VELSpecLiteral::VELSpecLiteral(VELFeatContainer* container, const VELUnicodeString& type,
                               const VELUnicodeString& name, VELSpecObject* super, TCKind kind,
                               const VELUuid* uuid)
    : VELSpecObject(container, type, name, super, uuid),
      kind_(kind),
      value_(VELZeroOfLiteralKind(kind)) {}

VELSpecLiteral::~VELSpecLiteral() = default;

long VELSpecLiteral::GetValue(VELDrxValue& value, int) {
    value = value_;
    return S_OK;
}

// The value is converted to the literal's kind instead of being refused for another kind. An
// integer literal given the double 2.7 stores 2, and given 1e12 it stores the largest int.
long VELSpecLiteral::SetValue(const VELDrxValue& value, int) {
    if (IsStartUp()) return E_INVALIDARG;
    if (!GetContainer()) return E_FAIL;
    // Converted in a separate holder, so that a refused value leaves value_ and the update stamp
    // as they were.
    VELDrxValue converted;
    const long result = VELConvertLiteralValue(kind_, value, converted);
    if (result != S_OK) return result;
    // No RetainTarget is needed here: the conversion refuses references, so a literal holds a
    // number or a text.
    value_ = converted;
    SetUpdateStamp(NextStamp());
    return S_OK;
}

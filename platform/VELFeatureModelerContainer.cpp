// Containers and catalogs of the in-memory feature modeler: members, startups (feature types),
// catalog uses, and the free functions that look features and startups up.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>

#include "VELFeatureModeler.h"
#include "VELFeatureModelerFacet.h"
#include "VELFeatureModelerUuidIndex.h"
#include "VELUuidSource.h"

namespace {

// Serialises changes of catalog uses, so that the check for a cycle and the new use are one
// step even when two threads let two catalogs use each other at once.
std::mutex& CatalogUseMutex() {
    static std::mutex mutex;
    return mutex;
}

// Literal types that every container knows without a definition, with their kinds.
struct DefaultLiteralType {
    const char* type;
    TCKind kind;
};
constexpr DefaultLiteralType kDefaultLiteralTypes[] = {
    {"IntegerLiteral", tk_integer},
    {"DoubleLiteral", tk_double},
    {"StringLiteral", tk_string},
};

const DefaultLiteralType* DefaultLiteralTypeOf(const VELUnicodeString& type) {
    for (const DefaultLiteralType& entry : kDefaultLiteralTypes) {
        if (type == entry.type) return &entry;
    }
    return nullptr;
}

// The default literal type for a literal kind, or null for a kind that no literal has.
const char* DefaultLiteralTypeFor(TCKind kind) {
    switch (kind) {
        case tk_integer:
        case tk_long:
            return "IntegerLiteral";
        case tk_double:
        case tk_float:
            return "DoubleLiteral";
        case tk_string:
            return "StringLiteral";
        default:
            return nullptr;
    }
}

VELSpecObject* FeatureBehind(VELBaseUnknown* component) {
    if (!component) return nullptr;
    auto* root = dynamic_cast<VELSpecVirtualRoot*>(component->GetImpl(0));
    return root ? root->GetSpecObject() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Interfaces of a container

class VELFeatContainer::ContainerFacet : public VELFacet<VELIContainer, VELFeatContainer> {
public:
    using VELFacet::VELFacet;
    _SEQUENCE_VELBaseUnknown_ptr ListMembers(VELIID iid) override {
        _SEQUENCE_VELBaseUnknown_ptr members;
        for (VELSpecVirtualRoot* member : owner_->members_) {
            void* out = nullptr;
            if (member->QueryInterface(iid, &out) < 0 || !out) continue;
            VELRef<VELBaseUnknown> found(static_cast<VELBaseUnknown*>(out));
            // Out of memory, the references handed out so far go back with the one in hand.
            try {
                members.Append(found.get());
            } catch (...) {
                members.ReleaseAll();
                throw;
            }
            found.Detach();
        }
        return members;
    }
};

class VELFeatContainer::CatalogFacet : public VELFacet<VELICatalogManager, VELFeatContainer> {
public:
    using VELFacet::VELFacet;
    VELListValVELUnicodeString* ListUseNames() override {
        std::shared_lock<std::shared_mutex> lock(owner_->lookupMutex_);
        if (owner_->usedCatalogs_.empty()) return nullptr;
        auto names = std::make_unique<VELListValVELUnicodeString>(
            static_cast<int>(owner_->usedCatalogs_.size()));
        for (const VELFeatContainer* catalog : owner_->usedCatalogs_) {
            names->Append(catalog->GetCatalogName());
        }
        return names.release();
    }
    VELBaseUnknown* GetUsedCatalog(const VELUnicodeString& name, VELIID iid) override {
        std::shared_lock<std::shared_mutex> lock(owner_->lookupMutex_);
        for (VELFeatContainer* catalog : owner_->usedCatalogs_) {
            if (catalog->GetCatalogName() != name) continue;
            void* out = nullptr;
            return catalog->QueryInterface(iid, &out) >= 0 ? static_cast<VELBaseUnknown*>(out)
                                                           : nullptr;
        }
        return nullptr;
    }
};

// ---------------------------------------------------------------------------------------------
// VELFeatContainer

VELFeatContainer::VELFeatContainer(const char* className, bool isCatalog, const char* catalogName)
    : className_(className ? className : "VELFeatContainer"),
      isCatalog_(isCatalog),
      catalogName_(catalogName),
      containerFacet_(nullptr),
      catalogFacet_(nullptr) {
    // The first facet is held until the second is made, so that neither leaks when memory
    // runs out in between.
    auto containerFacet = std::make_unique<ContainerFacet>(this);
    catalogFacet_ = new CatalogFacet(this);
    containerFacet_ = containerFacet.release();
}

VELFeatContainer::~VELFeatContainer() {
    // Links between members may form cycles (references, fathers); every member drops its links
    // first, while the container still holds all of them, so that none goes in the middle.
    for (VELSpecVirtualRoot* member : members_) {
        if (auto* feature = VELAsSpecObject(member)) {
            feature->Detach();
        } else if (auto* proxy = dynamic_cast<VELSpecProxy*>(member)) {
            proxy->Detach();
        }
    }
    for (VELSpecObject* startUp : startUps_) startUp->Detach();
    for (VELSpecVirtualRoot* member : members_) member->Release();
    for (VELSpecObject* startUp : startUps_) startUp->Release();
    for (VELFeatContainer* catalog : usedCatalogs_) catalog->Release();
    delete containerFacet_;
    delete catalogFacet_;
    if (uuidSource_) uuidSource_->Wipe();
}

template <class Feature, class... Args>
Feature* VELFeatContainer::NewWithSlotsOf(const VELSpecObject& source, Args&&... args) {
    const std::size_t slots = source.slots_.size();
    auto* feature = new (VELSpecObject::SlotRoom{slots}) Feature(std::forward<Args>(args)...);
    feature->slots_.UseRoom(reinterpret_cast<unsigned char*>(feature) + sizeof(Feature), slots);
    return feature;
}

VELUuid VELFeatContainer::NewUuid() {
    if (!uuidSource_) uuidSource_ = std::make_unique<VELUuidSource>();  // zeroed: empty
    return uuidSource_->Next();
}

VELFeatContainer* VELFeatContainer::Create(const char* className) {
    return new VELFeatContainer(className, false, "");
}

VELFeatContainer* VELFeatContainer::CreateCatalog(const char* name, const char* className) {
    if (!name || !*name) return nullptr;
    return new VELFeatContainer(className ? className : "VELFeatCatalog", true, name);
}

long VELFeatContainer::QueryInterface(VELIID iid, void** out) {
    if (!out) return E_INVALIDARG;
    if (VELAnswerInterface<VELIContainer>(iid, containerFacet_, out) ||
        VELAnswerInterface<VELICatalogManager>(iid, catalogFacet_, out) ||
        VELAnswerInterface<VELBaseUnknown>(iid, this, out)) {
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

VELSpecObject* VELFeatContainer::DefineStartUp(const char* type,
                                               const std::vector<VELAttributeSpec>& attributes) {
    if (!type || !*type) return nullptr;
    // Released when a declaration is refused or memory runs out before the container has it.
    VELRef<VELSpecObject> startUp(new VELSpecObject(this, type, type, nullptr));
    startUp->startUp_ = true;
    for (const VELAttributeSpec& spec : attributes) {
        if (!spec.name || !startUp->AppendAttribute(spec.name, spec.kind, spec.elementKind,
                                                    spec.quality, spec.accessMode)) {
            return nullptr;
        }
    }
    startUp->SetUpdateStamp(NextStamp());
    VELSpecObject* defined = startUp.Detach();
    AddStartUp(defined);
    return defined;
}

VELSpecLiteral* VELFeatContainer::DefineLiteralStartUp(const char* type, TCKind kind) {
    if (!type || !*type || !DefaultLiteralTypeFor(kind)) return nullptr;
    auto* startUp = new VELSpecLiteral(this, type, type, nullptr, kind);
    startUp->startUp_ = true;
    startUp->SetUpdateStamp(NextStamp());
    AddStartUp(startUp);
    return startUp;
}

VELSpecObject* VELFeatContainer::FindStartUpOf(const VELUnicodeString& type) {
    if (VELSpecObject* startUp = FindOwnStartUp(type)) return startUp;
    if (const DefaultLiteralType* literal = DefaultLiteralTypeOf(type)) {
        return DefineLiteralStartUp(literal->type, literal->kind);
    }
    return nullptr;
}

// Own startups first, then the used catalogs in the order they were added, each with the
// catalogs it uses in turn. Uses form no cycle (UseCatalog refuses one), so this ends.
VELSpecObject* VELFeatContainer::FindOwnStartUp(const VELUnicodeString& type) const {
    std::shared_lock<std::shared_mutex> lock(lookupMutex_);
    auto found = startUpOfType_.find(type.str());
    if (found != startUpOfType_.end()) return found->second;
    for (const VELFeatContainer* catalog : usedCatalogs_) {
        if (VELSpecObject* startUp = catalog->FindOwnStartUp(type)) return startUp;
    }
    return nullptr;
}

VELSpecObject* VELFeatContainer::FindOwnLiteralStartUp(TCKind kind) const {
    std::shared_lock<std::shared_mutex> lock(lookupMutex_);
    for (auto it = startUps_.rbegin(); it != startUps_.rend(); ++it) {
        auto* literal = dynamic_cast<VELSpecLiteral*>(*it);
        if (literal && literal->GetType() == kind) return literal;
    }
    return nullptr;
}

void VELFeatContainer::AddStartUp(VELSpecObject* startUp) {
    std::unique_lock<std::shared_mutex> lock(lookupMutex_);
    // Takes over the creation reference; when memory runs out the startup is released and the
    // container is as it was.
    try {
        startUps_.push_back(startUp);
    } catch (...) {
        startUp->Detach();
        startUp->Release();
        throw;
    }
    try {
        startUpOfType_[startUp->GetTypeName().str()] = startUp;
    } catch (...) {
        startUps_.pop_back();
        startUp->Detach();
        startUp->Release();
        throw;
    }
}

template <class Fill>
void VELFeatContainer::AdoptNewMember(VELSpecObject* feature, Fill&& fill) {
    try {
        fill();
        IndexMember(feature);
        try {
            members_.push_back(feature);
        } catch (...) {
            UnindexMember(feature);
            throw;
        }
        MembersChanged();
    } catch (...) {
        feature->Detach();
        feature->Release();
        throw;
    }
}

VELSpecObject* VELFeatContainer::CreateFeature(const char* type, const char* name) {
    if (!type || !name) return nullptr;
    if (VELSpecObject* startUp = FindStartUpOf(type)) return InstantiateStartUp(startUp, name);
    auto* feature = new VELSpecObject(this, type, name, nullptr);
    AdoptNewMember(feature, [&] { feature->SetUpdateStamp(NextStamp()); });
    return feature;
}

VELSpecObject* VELFeatContainer::InstantiateStartUp(VELSpecObject* startUp,
                                                    const VELUnicodeString& name) {
    return InstantiateStartUpAs(startUp, name, nullptr);
}

VELSpecObject* VELFeatContainer::InstantiateStartUp(VELSpecObject* startUp,
                                                    const VELUnicodeString& name,
                                                    const VELUuid& uuid) {
    if (uuid.IsNil() || FindMemberByUuid(uuid)) return nullptr;
    return InstantiateStartUpAs(startUp, name, &uuid);
}

VELSpecObject* VELFeatContainer::InstantiateStartUpWithUnusedUuid(VELSpecObject* startUp,
                                                                  const VELUnicodeString& name,
                                                                  const VELUuid& uuid) {
    if (uuid.IsNil()) return nullptr;
    return InstantiateStartUpAs(startUp, name, &uuid);
}

VELSpecObject* VELFeatContainer::InstantiateStartUpAs(VELSpecObject* startUp,
                                                      const VELUnicodeString& name,
                                                      const VELUuid* uuid) {
    if (!startUp || !startUp->IsStartUp()) return nullptr;
    VELSpecObject* feature = nullptr;
    // Most startups are of the feature class itself, which is not a literal.
    auto* literalStartUp = VELFastCast<VELSpecLiteral, VELSpecObject>(startUp);
    // A given identity is taken as the feature is made, without drawing a fresh one first.
    if (literalStartUp) {
        feature = NewWithSlotsOf<VELSpecLiteral>(*startUp, this, startUp->GetTypeName(), name,
                                                 startUp, literalStartUp->GetType(), uuid);
    } else {
        feature = NewWithSlotsOf<VELSpecObject>(*startUp, this, startUp->GetTypeName(), name,
                                                startUp, uuid);
    }
    AdoptNewMember(feature, [&] {
        feature->SetUpdateStamp(NextStamp());
        feature->CopyAttributesFrom(*startUp);
    });
    return feature;
}

VELSpecObject* VELFeatContainer::CreateDerivedFeature(VELSpecObject* super, const char* name) {
    if (!super || !name || super->GetContainer() != this || super->IsStartUp()) return nullptr;
    VELSpecObject* feature = nullptr;
    if (auto* literalSuper = dynamic_cast<VELSpecLiteral*>(super)) {
        auto* literal = NewWithSlotsOf<VELSpecLiteral>(*super, this, super->GetTypeName(), name,
                                                       super, literalSuper->GetType());
        literal->value_ = literalSuper->value_;
        feature = literal;
    } else {
        feature = NewWithSlotsOf<VELSpecObject>(*super, this, super->GetTypeName(), name, super);
    }
    AdoptNewMember(feature, [&] {
        feature->SetUpdateStamp(NextStamp());
        feature->CopyAttributesFrom(*super);
    });
    return feature;
}

VELSpecLiteral* VELFeatContainer::CreateLiteral(const char* name, TCKind kind,
                                                const VELDrxValue& value) {
    const char* defaultType = DefaultLiteralTypeFor(kind);
    if (!name || !defaultType) return nullptr;
    VELSpecObject* startUp = FindOwnLiteralStartUp(kind);
    if (!startUp) startUp = FindStartUpOf(defaultType);
    // A startup of that name that is not a literal type cannot be this literal's super.
    if (startUp && !dynamic_cast<VELSpecLiteral*>(startUp)) startUp = nullptr;
    const VELUnicodeString type = startUp ? startUp->GetTypeName() : VELUnicodeString(defaultType);
    auto* literal = new VELSpecLiteral(this, type, name, startUp, kind);
    long result = S_OK;
    AdoptNewMember(literal, [&] {
        literal->SetUpdateStamp(NextStamp());
        if (startUp) literal->CopyAttributesFrom(*startUp);
        if (value.GetKind() != tk_null) result = literal->SetValue(value);
    });
    if (result != S_OK) {
        // A value that the literal's kind refuses: the literal is not kept.
        members_.pop_back();
        MembersChanged();
        UnindexMember(literal);
        literal->Detach();
        literal->Release();
        return nullptr;
    }
    return literal;
}

VELSpecProxy* VELFeatContainer::CreateProxy(VELSpecObject* target) {
    if (!target) return nullptr;
    auto* proxy = new VELSpecProxy(target);
    proxy->member_ = true;
    members_.push_back(proxy);
    MembersChanged();
    return proxy;
}

long VELFeatContainer::UseCatalog(VELFeatContainer* catalog) {
    if (!catalog || !catalog->IsCatalog() || catalog == this) return E_INVALIDARG;
    std::lock_guard<std::mutex> useLock(CatalogUseMutex());
    if (catalog->UsesCatalog(this)) return E_INVALIDARG;
    std::unique_lock<std::shared_mutex> lock(lookupMutex_);
    for (const VELFeatContainer* used : usedCatalogs_) {
        if (used == catalog) return S_OK;
        // Catalogs are found by name: two of one name would hide one another.
        if (used->GetCatalogName() == catalog->GetCatalogName()) return E_INVALIDARG;
    }
    usedCatalogs_.push_back(catalog);  // first, so that running out of memory holds nothing
    catalog->AddRef();
    return S_OK;
}

bool VELFeatContainer::UsesCatalog(const VELFeatContainer* catalog) const {
    std::shared_lock<std::shared_mutex> lock(lookupMutex_);
    for (const VELFeatContainer* used : usedCatalogs_) {
        if (used == catalog || used->UsesCatalog(catalog)) return true;
    }
    return false;
}

VELSpecVirtualRoot* VELFeatContainer::Member(int index) const {
    if (index < 0 || index >= MemberCount()) return nullptr;
    return members_[static_cast<std::size_t>(index)];
}

long VELFeatContainer::AddMember(VELSpecVirtualRoot* member) {
    auto* proxy = dynamic_cast<VELSpecProxy*>(member);
    if (!proxy || proxy->member_) return E_INVALIDARG;
    proxy->member_ = true;
    members_.push_back(proxy);
    MembersChanged();
    return S_OK;
}

void VELFeatContainer::IndexMember(VELSpecObject* feature) {
    if (memberOfUuid_) memberOfUuid_->Insert(*feature->GetUUID(), feature);
}

void VELFeatContainer::UnindexMember(VELSpecObject* feature) noexcept {
    if (memberOfUuid_) memberOfUuid_->Erase(*feature->GetUUID(), feature);
}

VELSpecObject* VELFeatContainer::FindMemberByUuid(const VELUuid& uuid) {
    if (!memberOfUuid_) {
        auto index = std::make_unique<VELMemberUuidIndex>();
        index->Reserve(members_.capacity());
        for (VELSpecVirtualRoot* member : members_) {
            // Proxies stand for features elsewhere and have no identity of their own here.
            if (auto* feature = VELAsSpecObject(member)) {
                index->Insert(*feature->GetUUID(), feature);
            }
        }
        memberOfUuid_ = std::move(index);
    }
    return memberOfUuid_->Find(uuid);
}

void VELFeatContainer::ReserveMembers(std::size_t count) {
    members_.reserve(members_.size() + count);
    if (memberOfUuid_) memberOfUuid_->Reserve(memberOfUuid_->Size() + count);
}

VELFeatContainer::Checkpoint VELFeatContainer::MakeCheckpoint() const {
    std::shared_lock<std::shared_mutex> lock(lookupMutex_);
    Checkpoint checkpoint;
    checkpoint.members = members_.size();
    checkpoint.startUps = startUps_.size();
    checkpoint.usedCatalogs = usedCatalogs_.size();
    checkpoint.stampCounter = stampCounter_;
    return checkpoint;
}

// The removed members drop their links first, as in the destructor, so that links among them
// (references, fathers, supers) free nothing in the middle; then the startups they came from.
void VELFeatContainer::Rollback(const Checkpoint& checkpoint) noexcept {
    for (std::size_t i = checkpoint.members; i < members_.size(); ++i) {
        VELSpecVirtualRoot* member = members_[i];
        if (auto* feature = VELAsSpecObject(member)) {
            UnindexMember(feature);
            feature->Detach();
        } else if (auto* proxy = dynamic_cast<VELSpecProxy*>(member)) {
            proxy->Detach();
        }
    }
    while (members_.size() > checkpoint.members) {
        VELSpecVirtualRoot* member = members_.back();
        members_.pop_back();
        member->Release();
    }
    MembersChanged();
    std::unique_lock<std::shared_mutex> lock(lookupMutex_);
    while (startUps_.size() > checkpoint.startUps) {
        VELSpecObject* startUp = startUps_.back();
        startUps_.pop_back();
        // The type goes back to its latest earlier definition, or to none; no allocation.
        auto entry = startUpOfType_.find(startUp->GetTypeName().str());
        if (entry != startUpOfType_.end() && entry->second == startUp) {
            VELSpecObject* earlier = nullptr;
            for (auto it = startUps_.rbegin(); it != startUps_.rend() && !earlier; ++it) {
                if ((*it)->GetTypeName() == startUp->GetTypeName()) earlier = *it;
            }
            if (earlier) {
                entry->second = earlier;
            } else {
                startUpOfType_.erase(entry);
            }
        }
        startUp->Detach();
        startUp->Release();
    }
    while (usedCatalogs_.size() > checkpoint.usedCatalogs) {
        usedCatalogs_.back()->Release();
        usedCatalogs_.pop_back();
    }
    stampCounter_ = checkpoint.stampCounter;
}

namespace {

// Whether order holds each of the order.size() members from members once. Each member is
// marked in a table of addresses and each entry of order takes one mark away, so the check
// costs one probe per member instead of two sorts.
bool IsPermutationOf(const std::vector<VELSpecVirtualRoot*>& order,
                     std::vector<VELSpecVirtualRoot*>::const_iterator members) {
    std::size_t slots = 16;
    while (slots < 2 * order.size()) slots *= 2;
    const std::size_t mask = slots - 1;
    struct Mark {
        const VELSpecVirtualRoot* member = nullptr;
        bool taken = false;
    };
    std::vector<Mark> marks(slots);
    auto home = [mask](const VELSpecVirtualRoot* member) {
        auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(member));
        h *= 0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(h >> 32) & mask;
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
        const VELSpecVirtualRoot* member = members[static_cast<std::ptrdiff_t>(i)];
        std::size_t at = home(member);
        while (marks[at].member) at = (at + 1) & mask;  // members are distinct
        marks[at].member = member;
    }
    for (const VELSpecVirtualRoot* member : order) {
        if (!member) return false;
        std::size_t at = home(member);
        while (marks[at].member && marks[at].member != member) at = (at + 1) & mask;
        if (marks[at].member != member || marks[at].taken) return false;
        marks[at].taken = true;
    }
    return true;
}

}  // namespace

long VELFeatContainer::ArrangeMembers(int first, const std::vector<VELSpecVirtualRoot*>& order) {
    if (first < 0 || static_cast<std::size_t>(first) > members_.size() ||
        order.size() != members_.size() - static_cast<std::size_t>(first)) {
        return E_INVALIDARG;
    }
    if (!IsPermutationOf(order, members_.begin() + first)) return E_INVALIDARG;
    std::copy(order.begin(), order.end(), members_.begin() + first);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Functions

VELBaseUnknown* FindStartUp(VELIID iid, const VELUnicodeString&, const VELUnicodeString& type,
                            VELIContainer* container) {
    if (!container) return nullptr;
    auto* impl = dynamic_cast<VELFeatContainer*>(container->GetImpl(0));
    VELSpecObject* startUp = impl ? impl->FindStartUpOf(type) : nullptr;
    if (!startUp) return nullptr;
    void* out = nullptr;
    return startUp->QueryInterface(iid, &out) >= 0 ? static_cast<VELBaseUnknown*>(out) : nullptr;
}

int VELSpecIsInCatalog(VELISpecObject_var feature) {
    const VELSpecObject* object = FeatureBehind(feature.get());
    const VELFeatContainer* container = object ? object->GetContainer() : nullptr;
    return (container && container->IsCatalog()) ? 0 : -1;
}

VELSpecObject* VELDrxMainCastTo(VELBaseUnknown* root, int kind) {
    return kind == VELCastSpecObject ? FeatureBehind(root) : nullptr;
}

/// \file
/// The in-memory feature modeler: containers and catalogs, startups (feature types), features
/// and literals with their attributes, value roots with update stamps, and the error log.
/// The interfaces, the value holders and the error log have their own headers, which this one
/// includes: a consumer includes this header alone.
///
/// Components answer interfaces through QueryInterface; the implementation classes
/// (VELSpecVirtualRoot, VELSpecRoot, VELSpecObject, VELSpecLiteral, VELFeatContainer) are what
/// GetImpl(0) of an interface returns. A container owns its members; a member handed out as a
/// plain pointer by the builder calls below carries no reference for the caller.
/// Note: the interfaces of a component share the count of its implementation object, so
/// RefCount() means something only when asked of GetImpl(0).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VELBaseUnknown.h"
#include "VELContainerServices.h"
#include "VELFeatureModelerInterfaces.h"
#include "VELFeatureModelerLog.h"
#include "VELFeatureModelerValues.h"
#include "VELLists.h"
#include "VELMemoryHints.h"
#include "VELPlatformApi.h"
#include "VELUnicodeString.h"
#include "VELUuid.h"

class VELUuidSource;

// ---------------------------------------------------------------------------------------------
// Implementation classes

/// Descriptor of one attribute: the object behind an attribute key. Shared by a startup and
/// the features instantiated from it.
class VELPLATFORM_API VELSpecAttribute : public VELBaseUnknown {
public:
    /// An attribute called name of kind (tk_list with elementKind for a list) that features
    /// start with the given quality and access mode.
    VELSpecAttribute(const VELUnicodeString& name, TCKind kind, TCKind elementKind, int quality,
                     int accessMode);
    VELSpecAttribute(const VELSpecAttribute&) = delete;
    VELSpecAttribute& operator=(const VELSpecAttribute&) = delete;
    ~VELSpecAttribute() override;
    long QueryInterface(VELIID iid, void** out) override;
    const char* IsA() const override { return "VELSpecAttribute"; }

    /// The attribute's name.
    const VELUnicodeString& GetName() const noexcept { return name_; }
    /// True when the name holds no zero byte, so that a C text equals it exactly when strcmp
    /// says so.
    bool HasPlainName() const noexcept { return plainName_; }
    /// The kind: tk_list for a list attribute.
    TCKind GetType() const noexcept { return kind_; }
    /// The kind of a list's elements; tk_null for a single-valued attribute.
    TCKind GetElementType() const noexcept { return elementKind_; }
    /// Quality and access mode that a new feature starts with.
    ///@{
    int GetDefaultQuality() const noexcept { return quality_; }
    int GetDefaultAccessMode() const noexcept { return accessMode_; }
    ///@}
    /// True for a list attribute.
    bool IsList() const noexcept { return kind_ == tk_list; }
    /// The kind of each value: the element kind of a list, else the kind.
    TCKind GetValueKind() const noexcept { return IsList() ? elementKind_ : kind_; }

private:
    class KeyFacet;
    VELUnicodeString name_;
    TCKind kind_;
    TCKind elementKind_;
    int quality_;
    int accessMode_;
    bool plainName_;
    KeyFacet* key_;  ///< owned; answers VELISpecAttrKey on behalf of this object
};

/// The base of the objects a container holds: features, literals and proxies.
class VELPLATFORM_API VELSpecVirtualRoot : public VELBaseUnknown {
public:
    VELSpecVirtualRoot() = default;
    VELSpecVirtualRoot(const VELSpecVirtualRoot&) = delete;
    VELSpecVirtualRoot& operator=(const VELSpecVirtualRoot&) = delete;
    /// Non-zero when this object is a feature (VELSpecObject or a subclass).
    virtual int IsASpecObject();
    /// Non-zero when this object is a literal.
    virtual int IsLiteral();
    /// Early objects and proxies are members that a container export leaves out.
    virtual int IsEarly();
    /// True when this object is a proxy.
    virtual bool IsAProxy();
    /// The feature implementation to use for this object, or null.
    virtual VELSpecObject* GetSpecObject();
    /// The container that holds this object; null for startups and detached objects.
    virtual VELIContainer_var GetFeatContainer();
};

/// A proxy member: stands for a feature (GetSpecObject gives it) and is itself no feature.
class VELPLATFORM_API VELSpecProxy : public VELSpecVirtualRoot {
public:
    /// Holds a reference on target.
    explicit VELSpecProxy(VELSpecObject* target);
    ~VELSpecProxy() override;
    bool IsAProxy() override { return true; }
    VELSpecObject* GetSpecObject() override { return target_; }
    const char* IsA() const override { return "VELSpecProxy"; }

private:
    friend class VELFeatContainer;
    /// Drops the target (the container does this for its members when it goes).
    void Detach();

    VELSpecObject* target_;  ///< one reference held; null after Detach
    bool member_ = false;    ///< true once a container holds it as a member
};

/// The base of features: their update state and their father.
class VELPLATFORM_API VELSpecRoot : public VELSpecVirtualRoot {
public:
    /// The must-be-rebuilt flag, and its setter.
    ///@{
    int MustBeRebuilt() const noexcept { return mustBeRebuilt_; }
    void SetMustBeRebuilt(int flag) noexcept { mustBeRebuilt_ = flag; }
    ///@}
    /// The update version, and its setter.
    ///@{
    VELDrxUpdateVersion GetUpdateVersion() const noexcept { return version_; }
    void SetIsUpToDateVersion(VELDrxUpdateVersion version) noexcept { version_ = version; }
    ///@}
    /// The update stamp: the container's count at the object's last change, and its setter.
    ///@{
    int GetUpdateStamp() const noexcept { return updateStamp_; }
    void SetUpdateStamp(int stamp) noexcept { updateStamp_ = stamp; }
    ///@}
    /// The father's implementation object (no reference for the caller), or null.
    VELSpecVirtualRoot* GetFather() const noexcept { return father_; }
    /// Holds a reference on father (null clears it). Ignored on an object whose container is
    /// gone, so that links between detached objects never keep each other alive.
    void SetFather(VELSpecVirtualRoot* father);
    /// Name of the update event sent through NotifyImpact.
    static const char* UpdateEvent();  ///< "VELSpecRoot::UpdateEvent"

protected:
    ~VELSpecRoot() override;
    /// Drops the father link (the container does this for its members when it goes).
    void ClearFather();
    /// False when the object may hold no more links to other objects.
    virtual bool CanHoldLinks() const { return true; }

private:
    int mustBeRebuilt_ = 0;
    int updateStamp_ = 0;
    VELDrxUpdateVersion version_;
    VELSpecVirtualRoot* father_ = nullptr;  ///< one reference held
};

/// A feature. Answers VELISpecObject, VELISpecAttrAccess and VELIUuid.
class VELPLATFORM_API VELSpecObject : public VELSpecRoot {
public:
    long QueryInterface(VELIID iid, void** out) override;
    /// The feature's type name.
    const char* IsA() const override;
    int IsASpecObject() override { return 1; }
    int IsEarly() override { return early_; }
    VELSpecObject* GetSpecObject() override { return this; }
    VELIContainer_var GetFeatContainer() override;

    /// Note: the UUID is owned by the feature; never null for a feature made by the modeler.
    const VELUuid* GetUUID() const noexcept { return &uuid_; }
    /// The feature's name, and its setter.
    ///@{
    VELUnicodeString GetName() const { return name_; }
    void SetName(const VELUnicodeString& name) { name_ = name; }
    ///@}
    /// The feature's alias, and its setter.
    ///@{
    VELUnicodeString GetAlias() const { return alias_; }
    void SetAlias(const VELUnicodeString& alias) { alias_ = alias; }
    ///@}
    /// The name of the feature's type.
    const VELUnicodeString& GetTypeName() const noexcept { return type_; }
    /// Marks the feature as early (see IsEarly).
    void SetEarly(int early) noexcept { early_ = early; }
    /// Non-zero for a startup (a feature type's prototype, no member of any container).
    bool IsStartUp() const noexcept { return startUp_; }
    /// The container that made this object (the defining container of a startup), or null
    /// once that container is gone. No reference for the caller.
    VELFeatContainer* GetContainer() const noexcept { return container_; }

    /// The super: the startup a feature was instantiated from, or the feature it was derived
    /// from (no reference for the caller).
    ///@{
    int HasSuper() const noexcept { return super_ != nullptr; }
    VELSpecVirtualRoot* GetSuper() const noexcept { return super_; }
    ///@}
    /// linkCode 49: the reference feature, with one reference for the caller, or null.
    VELSpecVirtualRoot* GetLinkedObject(int linkCode);
    /// Holds a reference on reference (null clears it); ignored once the container is gone.
    void SetReferenceFeature(VELSpecVirtualRoot* reference);
    /// Makes super (a startup or another feature) the super, holding a reference on it; the
    /// attributes stay as they are. E_INVALIDARG for null or the feature itself; E_FAIL once the
    /// container is gone.
    long SetSuper(VELSpecObject* super);

    /// The value root of an attribute of this feature; create non-zero makes one when missing.
    /// Null for an attribute that this feature does not have.
    VELValRoot* GetValRoot(const VELDrxAttrKey& key, int create);
    /// As GetValRoot, for the attribute key's implementation object attribute.
    VELValRoot* FindValRoot(VELBaseUnknown* attribute, int create);

    /// Records the event for the feature (see Notifications); returns S_OK.
    long NotifyImpact(const char* event, VELBaseUnknown* notification);
    /// The events recorded for the feature, in order.
    const std::vector<std::string>& Notifications() const noexcept;
    /// Forgets the recorded events.
    void ClearNotifications() {
        if (notifications_) notifications_->clear();
    }

    /// Builder access by attribute name. A value of kind tk_integer, tk_double, tk_boolean,
    /// tk_octet, tk_string, or a reference (for tk_shared and tk_composite attributes); an
    /// External attribute (tk_external) takes a text, which stands for its outside value.
    /// Positions and refusals as for VELISpecAttrAccess; E_FAIL once the container is gone.
    long SetAttribute(const char* attribute, const VELDrxValue& value, int position = 0);
    /// Replaces a list's values (an empty list leaves the list given with no values).
    long SetAttributeList(const char* attribute, const std::vector<VELDrxValue>& values);
    /// The value at position of the attribute of that name; an empty holder when there is none.
    VELDrxValue GetAttribute(const char* attribute, int position = 0);
    /// The quality and the access mode of the attribute of that name, as VELISpecAttrAccess
    /// sets them.
    ///@{
    long SetAttributeQuality(const char* attribute, int quality);
    long SetAttributeAccessMode(const char* attribute, int accessMode);
    ///@}
    /// The attributes in declaration order.
    const std::vector<VELSpecAttribute*>& Attributes() const noexcept {
        return attributes_.Items();
    }
    /// The attribute of that name, or null (no reference for the caller).
    VELSpecAttribute* FindAttribute(const char* name) const;

    /// Reading without interface calls, for writers that walk every attribute in order. slot
    /// is an index into Attributes(); each reads what the access interface gives for the key of
    /// that attribute.
    ///@{
    const VELValRoot& ValRootAt(std::size_t slot) const noexcept { return slots_[slot].root; }
    int QualityAt(std::size_t slot) const noexcept { return slots_[slot].Quality(); }
    int AccessModeAt(std::size_t slot) const noexcept { return slots_[slot].AccessMode(); }
    ///@}
    /// The name and the alias without a copy.
    ///@{
    const VELUnicodeString& NameRef() const noexcept { return name_; }
    const VELUnicodeString& AliasRef() const noexcept { return alias_; }
    ///@}
    // --- Read-ahead hints of the export walk (kept by the export side) ---
    /// Each asks the processor to fetch part of this feature and changes nothing; none of them
    /// waits for memory, so a walk may give them for features it reaches only later.
    /// The object itself.
    void PrefetchObject() const noexcept { VELPrefetchRange(this, sizeof(VELSpecObject)); }
    // --- end of the read-ahead hints ---
    /// Asks the processor to fetch what a writer reads of this feature first (the object and
    /// its attribute slots), for a walk that knows which feature comes next; changes nothing.
    void PrefetchForReading() const noexcept {
        VELPrefetchRange(this, sizeof(VELSpecObject));
        VELPrefetchRange(slots_.data(), slots_.size() * sizeof(AttributeSlot));
    }
    /// The same for the values of its attributes, once the slots have been fetched.
    void PrefetchValues() const noexcept {
        for (const AttributeSlot& slot : slots_) {
            if (slot.root.Values().OnHeap()) VELPrefetch(slot.root.Values().data());
        }
    }
    /// The feature's own attribute access interface (no reference for the caller): what it
    /// answers is what the readers above give.
    VELISpecAttrAccess* OwnAttrAccess() const noexcept;

    /// Writing by slot, for writers that find an attribute's slot once and then write to it
    /// directly. Each does what the feature's own access interface does for the key of the
    /// attribute in that slot (slot must be an index into Attributes()).
    /// The slot of the attribute of that name, or -1 (null included).
    int SlotOfName(const char* name) const { return SlotOfName(name, 0); }
    /// The same, trying the slot first first (any number: one past the end tries none first),
    /// for writers that meet the attributes mostly in declaration order.
    int SlotOfName(const char* name, std::size_t first) const;
    /// Sets the value at position of the attribute in slot, as SetAttribute does.
    long StoreValueAt(std::size_t slot, const VELDrxValue& value, int position = 0) {
        return StoreValue(static_cast<int>(slot), value, position);
    }
    /// The same, taking the value over when it is stored (a refused value stays the caller's).
    long StoreValueAt(std::size_t slot, VELDrxValue&& value, int position = 0) {
        return StoreValue(static_cast<int>(slot), std::move(value), position);
    }
    /// Sets the quality of the attribute in slot, as VELISpecAttrAccess::SetQuality does.
    long SetQualityAt(std::size_t slot, int quality);
    /// Marks the list attribute in slot as given with no values, as
    /// VELISpecAttrAccess::SetEmptyList does.
    long SetEmptyListAt(std::size_t slot);
    /// The value root of the attribute in slot, for writers that set stamps directly.
    VELValRoot& MutableValRootAt(std::size_t slot) noexcept { return slots_[slot].root; }

protected:
    friend class VELFeatContainer;
    /// A feature of type called name in container, made from super (a startup or a feature;
    /// null for none), of identity uuid when given, else a fresh one; containers make them.
    VELSpecObject(VELFeatContainer* container, const VELUnicodeString& type,
                  const VELUnicodeString& name, VELSpecObject* super,
                  const VELUuid* uuid = nullptr);
    ~VELSpecObject() override;
    /// Drops values, links and facets' hold on other features (the container does this when
    /// it goes, so that references between features never keep each other alive).
    void Detach();
    bool CanHoldLinks() const override { return container_ != nullptr; }
    /// Copies the attributes, qualities, access modes and values of source (a startup or a
    /// feature of the same type); used when instantiating and deriving.
    void CopyAttributesFrom(const VELSpecObject& source);
    /// The next update stamp of the container.
    int NextStamp() noexcept;
    /// The room behind a feature for its first attribute slots, as the container allocates it.
    struct SlotRoom {
        std::size_t slots;  ///< slots that the room holds
    };
    /// Features go back to the allocation functions they came from: those below, which the
    /// container's builders use (with SlotRoom where a feature takes its slots behind it).
    ///@{
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, SlotRoom room);
    static void operator delete(void* memory) noexcept;
    static void operator delete(void* memory, SlotRoom room) noexcept;
    ///@}

private:
    class ObjectFacet;
    class AccessFacet;
    class UuidFacet;
    struct Facets;
    friend class ObjectFacet;
    friend class AccessFacet;

    /// The attributes in declaration order, one reference each. A feature made from a startup
    /// or another feature shares that object's list until either of them adds an attribute
    /// (then the one that adds takes a copy), so that making a feature copies no list.
    class AttributeList {
    public:
        AttributeList() noexcept = default;
        AttributeList(const AttributeList&) = delete;
        AttributeList& operator=(const AttributeList&) = delete;
        ~AttributeList() { Drop(); }

        const std::vector<VELSpecAttribute*>& Items() const noexcept {
            return shared_ ? shared_->items : Empty();
        }
        std::size_t size() const noexcept { return shared_ ? shared_->items.size() : 0; }
        bool empty() const noexcept { return size() == 0; }
        VELSpecAttribute* operator[](std::size_t index) const noexcept {
            return shared_->items[index];
        }
        std::vector<VELSpecAttribute*>::const_iterator begin() const noexcept {
            return Items().begin();
        }
        std::vector<VELSpecAttribute*>::const_iterator end() const noexcept {
            return Items().end();
        }
        // Shares the list of other; this list must be empty.
        void ShareFrom(const AttributeList& other) noexcept;
        // Room for count attributes in a list of this object's own (a shared one is copied).
        void Reserve(std::size_t count);
        // Appends, taking over the caller's reference; on bad_alloc the caller keeps it.
        // The room grows geometrically, so that appends are amortised constant time.
        void Append(VELSpecAttribute* attribute);

        /// Positions by name bytes, the first attribute of each name.
        using NameIndex = std::unordered_map<std::string_view, std::size_t>;
        /// The index of a list of more than a few attributes (null for a short list, which is
        /// searched in order, and for a copy until it is appended to).
        const NameIndex* Index() const noexcept { return shared_ ? shared_->index.get() : nullptr; }

    private:
        static constexpr std::size_t kIndexedFrom = 8;
        struct Shared {
            std::atomic<long> users{1};
            std::vector<VELSpecAttribute*> items;
            std::unique_ptr<NameIndex> index;  // over items' names; never changed while shared
        };
        static const std::vector<VELSpecAttribute*>& Empty() noexcept;
        // The list, made or copied so that this object alone uses it, with room for capacity
        // attributes; on bad_alloc nothing changes.
        Shared& Own(std::size_t capacity);
        void Drop() noexcept;

        Shared* shared_ = nullptr;  // null while there is no attribute
    };

    /// Per-attribute state of this feature, parallel to attributes_.
    struct AttributeSlot {
        VELValRoot root;
        // Quality and access mode, checked before they are set.
        int Quality() const noexcept { return root.quality_; }
        int AccessMode() const noexcept { return root.accessMode_; }
        void SetQuality(int quality) noexcept {
            root.quality_ = static_cast<unsigned char>(quality);
        }
        void SetAccessMode(int accessMode) noexcept {
            root.accessMode_ = static_cast<unsigned char>(accessMode);
        }
    };

    /// The attribute slots, parallel to attributes_. A feature made by its container may start
    /// them in room allocated behind the object itself (see SlotRoom), so that the feature and
    /// its slots take one block; slots beyond that room move to a heap block of their own.
    class SlotArray {
    public:
        SlotArray() noexcept = default;
        SlotArray(const SlotArray&) = delete;
        SlotArray& operator=(const SlotArray&) = delete;
        ~SlotArray();

        std::size_t size() const noexcept { return size_; }
        std::size_t capacity() const noexcept { return capacity_; }
        AttributeSlot* data() noexcept { return items_; }
        const AttributeSlot* data() const noexcept { return items_; }
        AttributeSlot& operator[](std::size_t index) noexcept { return items_[index]; }
        const AttributeSlot& operator[](std::size_t index) const noexcept { return items_[index]; }
        AttributeSlot* begin() noexcept { return items_; }
        AttributeSlot* end() noexcept { return items_ + size_; }
        const AttributeSlot* begin() const noexcept { return items_; }
        const AttributeSlot* end() const noexcept { return items_ + size_; }

        /// Takes count slots of uninitialised room at room, which the owner keeps; the array
        /// must have no room yet.
        void UseRoom(void* room, std::size_t count) noexcept;
        /// Room for count slots in all; on bad_alloc nothing changes.
        void reserve(std::size_t count);
        /// Uninitialised room for slots on the heap, freed when it goes unless an array took it.
        struct Block {
            /// Room for count slots (none for 0); throws bad_alloc.
            explicit Block(std::size_t count = 0);
            Block(const Block&) = delete;
            Block& operator=(const Block&) = delete;
            ~Block();
            AttributeSlot* items = nullptr;  ///< the room; null once an array took it
            std::size_t capacity = 0;        ///< slots that items has room for
        };
        /// Moves the slots into block (at least size() of room), which this array then owns.
        void MoveTo(Block& block) noexcept;
        /// A new slot at the end, in room that reserve or UseRoom made.
        AttributeSlot& EmplaceBackInRoom() noexcept {
            return *new (items_ + size_++) AttributeSlot();
        }

    private:
        AttributeSlot* items_ = nullptr;  ///< capacity_ slots, size_ of them made
        std::uint32_t size_ = 0;
        std::uint32_t capacity_ = 0;
        bool onHeap_ = false;  ///< items_ is a heap block of this array's own
    };

    /// Appends a copy of from (flags, values with a reference on each target), stamped with
    /// stamp, in room reserved before; on bad_alloc of a value copy the slot stays, empty.
    void CopySlot(const AttributeSlot& from, int stamp);
    /// Index in attributes_ of the attribute behind key (any component), or -1.
    int SlotOf(VELBaseUnknown* key) const;
    /// Adds an attribute held by this feature alone; null when the declaration is refused.
    VELSpecAttribute* AppendAttribute(const VELUnicodeString& name, TCKind kind, TCKind elementKind,
                                      int quality, int accessMode = VELAccessPublic);
    /// The setter behind every value write: checks kind and position, takes a reference on a
    /// target, stamps the attribute, the position and the feature.
    /// The value is taken over when it is stored.
    long StoreValue(int slot, VELDrxValue&& value, int position);
    long StoreValue(int slot, const VELDrxValue& value, int position) {
        return StoreValue(slot, VELDrxValue(value), position);
    }
    long ReplaceValues(int slot, const std::vector<VELDrxValue>& values);
    long ClearSlot(int slot, bool keepGiven);
    /// The value at position, or null when the position holds none.
    const VELDrxValue* ValueAt(int slot, int position) const;
    void ReleaseValues();

    VELFeatContainer*
        container_;  // not owned; the defining container of a startup; null after Detach
    VELUnicodeString type_;
    VELUnicodeString name_;
    VELUnicodeString alias_;
    VELUuid uuid_;
    VELSpecObject* super_ = nullptr;           ///< one reference held
    VELSpecVirtualRoot* reference_ = nullptr;  ///< one reference held
    int early_ = 0;
    bool startUp_ = false;
    AttributeList attributes_;
    SlotArray slots_;  ///< parallel to attributes_
    /// Made at the first notification: most features get none.
    std::unique_ptr<std::vector<std::string>> notifications_;
    /// The interfaces that answer for this object, made in room of its own (no allocation).
    static constexpr std::size_t kFacetRoom = 9 * sizeof(void*);
    alignas(void*) unsigned char facetRoom_[kFacetRoom];
    /// The facets made in facetRoom_.
    Facets* GetFacets() const noexcept;
};

/// A literal: a feature whose content is one value of kind tk_integer/tk_long, tk_double/
/// tk_float or tk_string.
class VELPLATFORM_API VELSpecLiteral : public VELSpecObject {
public:
    /// 1: a literal is a literal.
    int IsLiteral() override { return 1; }
    /// The kind of the literal's value.
    TCKind GetType() const noexcept { return kind_; }
    /// Fills value with the literal's value; returns S_OK.
    long GetValue(VELDrxValue& value, int reserved = 0);
    /// Takes the value converted to the literal's kind (a number text is read, a number is
    /// formatted, a double is cut towards zero and saturated); gives the literal a new update
    /// stamp. E_INVALIDARG for an empty holder, a reference, a text that is not a number for a
    /// number literal, or a literal startup; E_FAIL once the container is gone.
    long SetValue(const VELDrxValue& value, int reserved = 0);

protected:
    friend class VELFeatContainer;
    /// A literal of kind; otherwise as a feature's constructor.
    VELSpecLiteral(VELFeatContainer* container, const VELUnicodeString& type,
                   const VELUnicodeString& name, VELSpecObject* super, TCKind kind,
                   const VELUuid* uuid = nullptr);
    ~VELSpecLiteral() override;

private:
    TCKind kind_;
    VELDrxValue value_;
};

/// Declaration of one attribute of a startup.
struct VELAttributeSpec {
    const char* name;                  ///< the attribute's name
    TCKind kind;                       ///< tk_list for a list
    TCKind elementKind = tk_null;      ///< the list's element kind
    int quality = VELQualityNeutral;   ///< the quality features start with
    int accessMode = VELAccessPublic;  ///< the access mode features start with

    /// A single-valued attribute of kind.
    static VELAttributeSpec Single(const char* name, TCKind kind, int quality = VELQualityNeutral,
                                   int accessMode = VELAccessPublic) {
        return {name, kind, tk_null, quality, accessMode};
    }
    /// A list attribute whose values have elementKind.
    static VELAttributeSpec List(const char* name, TCKind elementKind,
                                 int quality = VELQualityNeutral,
                                 int accessMode = VELAccessPublic) {
        return {name, tk_list, elementKind, quality, accessMode};
    }
};

/// \cond INTERNAL
class VELMemberUuidIndex;
/// \endcond

/// A feature container, or a catalog (a container that other containers use by name).
/// Answers VELIContainer and VELICatalogManager.
/// Threads: a container and its features are worked on by one thread at a time. The startups
/// and catalog uses of a container are guarded, so that threads working on containers that use
/// one catalog may look startups up in it while it defines more; its members are not: add them
/// before other threads work with the catalog.
class VELPLATFORM_API VELFeatContainer : public VELBaseUnknown {
public:
    /// A new container with one reference for the caller; className is what IsA gives.
    static VELFeatContainer* Create(const char* className = "VELFeatContainer");
    /// A new catalog with one reference for the caller; null for a null or empty name. The name
    /// is what ListUseNames gives; a container document shows it without its last five
    /// characters, which the framework's catalog names give to their extension (".catl").
    static VELFeatContainer* CreateCatalog(const char* name,
                                           const char* className = "VELFeatCatalog");

    long QueryInterface(VELIID iid, void** out) override;
    const char* IsA() const override { return className_.c_str(); }
    /// True for a catalog.
    bool IsCatalog() const noexcept { return isCatalog_; }
    /// A catalog's name (with its extension); empty for a container.
    const VELUnicodeString& GetCatalogName() const noexcept { return catalogName_; }

    /// Defines the feature type `type` for this container; a second definition of the same
    /// type replaces the first for later lookups. Note: the startup belongs to the container
    /// (no reference for the caller); it is not a member. Null when type is null or empty, or an
    /// attribute declaration is refused (null, empty or repeated name, a kind that no attribute
    /// has, such as tk_null or a list of lists, a quality other than 0 to 2, an access mode
    /// other than 0 or 1).
    VELSpecObject* DefineStartUp(const char* type,
                                 const std::vector<VELAttributeSpec>& attributes = {});
    /// Defines a literal type whose features hold one value of kind (tk_integer, tk_long,
    /// tk_double, tk_float or tk_string; null for another kind).
    VELSpecLiteral* DefineLiteralStartUp(const char* type, TCKind kind);
    /// The startup of type in this container, else in the catalogs it uses, or null. The
    /// literal types "IntegerLiteral", "DoubleLiteral" and "StringLiteral" are defined in this
    /// container on first use when nothing else defines them.
    VELSpecObject* FindStartUpOf(const VELUnicodeString& type);

    /// New members. Note: each belongs to the container (no reference for the caller); null
    /// for a null text or argument.
    /// A feature of a defined type is instantiated from its startup; a type that has no
    /// startup gives a bare feature with no super and no attributes.
    VELSpecObject* CreateFeature(const char* type, const char* name);
    /// A feature instantiated from startUp (of this container or of any other): its super is
    /// startUp; it has startUp's attributes with their default qualities and access modes,
    /// and no values (a literal starts at 0 or the empty text). Null when startUp is null or
    /// no startup.
    VELSpecObject* InstantiateStartUp(VELSpecObject* startUp, const VELUnicodeString& name);
    /// A feature derived from super (a member of this container): same type, super's
    /// attributes and values; its super is super.
    VELSpecObject* CreateDerivedFeature(VELSpecObject* super, const char* name);
    /// A literal; its type is "IntegerLiteral", "DoubleLiteral" or "StringLiteral" unless a
    /// literal startup of that kind was defined with DefineLiteralStartUp (then its type).
    /// An empty value leaves the literal at 0 or the empty text. Null for another kind, or for
    /// a value that SetValue refuses.
    VELSpecLiteral* CreateLiteral(const char* name, TCKind kind, const VELDrxValue& value);
    /// A proxy member standing for target.
    VELSpecProxy* CreateProxy(VELSpecObject* target);

    /// Lets this container use catalog (holds a reference on it). S_OK, also when it already
    /// does; E_INVALIDARG for a null or non-catalog container, this container itself, a
    /// catalog that uses this one (directly or not), so that uses never form a cycle, or a
    /// second catalog with the name of one already used (catalogs are found by name).
    long UseCatalog(VELFeatContainer* catalog);
    /// The used catalogs, in the order they were added (no references for the caller).
    const std::vector<VELFeatContainer*>& UsedCatalogs() const noexcept { return usedCatalogs_; }

    /// Number of members.
    int MemberCount() const noexcept { return static_cast<int>(members_.size()); }
    /// The member count, readable from any thread while the container's own thread adds
    /// members (MemberCount is not): for a progress display of a long import.
    int MemberCountForProgress() const noexcept {
        return memberCountForProgress_.load(std::memory_order_relaxed);
    }
    /// Member index (0-based); no reference for the caller.
    VELSpecVirtualRoot* Member(int index) const;
    /// The next update stamp of this container: stamps grow by one per change, and start again
    /// at 1 after INT_MAX rather than overflow.
    int NextStamp() noexcept {
        stampCounter_ = stampCounter_ == std::numeric_limits<int>::max() ? 1 : stampCounter_ + 1;
        return stampCounter_;
    }

    /// \name Identities, and changes that can be taken back (used by loaders)
    ///@{
    /// The member feature whose UUID is uuid, or null. The first call indexes the members; the
    /// index is then kept up to date as members come and go. May throw bad_alloc.
    VELSpecObject* FindMemberByUuid(const VELUuid& uuid);
    /// As InstantiateStartUp, the new feature taking uuid as its identity. Null also for the
    /// nil UUID and for a UUID that a member already has.
    VELSpecObject* InstantiateStartUp(VELSpecObject* startUp, const VELUnicodeString& name,
                                      const VELUuid& uuid);
    /// As InstantiateStartUp with uuid, without looking uuid up among the members (which makes
    /// the member index on the first call, and then reads it at random per feature).
    /// Note: the caller answers that no member has uuid, as a loader into a container that held
    /// no member does for distinct identities; a member index made before is kept up to date.
    VELSpecObject* InstantiateStartUpWithUnusedUuid(VELSpecObject* startUp,
                                                    const VELUnicodeString& name,
                                                    const VELUuid& uuid);
    /// Room for count more members (and as many entries in the UUID index, once it is made),
    /// for a caller about to make that many. May throw bad_alloc; changes nothing else.
    void ReserveMembers(std::size_t count);
    /// The state that Rollback returns the container to.
    struct Checkpoint {
        std::size_t members = 0;       ///< members then
        std::size_t startUps = 0;      ///< startups then
        std::size_t usedCatalogs = 0;  ///< catalog uses then
        int stampCounter = 0;          ///< the stamp counter then
    };
    /// The container's state now, for Rollback.
    Checkpoint MakeCheckpoint() const;
    /// Removes the members, startups and catalog uses added since checkpoint and sets the stamp
    /// counter back; allocates nothing. Note: valid while the members, startups and uses that
    /// were there at the checkpoint are still there, and only when nothing outside the removed
    /// members holds a reference on them.
    void Rollback(const Checkpoint& checkpoint) noexcept;
    /// Puts the members from index first on in the given order, which must hold exactly those
    /// members, each once; E_INVALIDARG (nothing changed) otherwise. May throw bad_alloc.
    long ArrangeMembers(int first, const std::vector<VELSpecVirtualRoot*>& order);
    ///@}

    /// Adds a proxy made by the caller as a member (takes over its creation reference).
    /// E_INVALIDARG, and the caller keeps its reference, for null, a proxy that already is a
    /// member, or any other object (features join their container when they are made).
    long AddMember(VELSpecVirtualRoot* member);

    VELFeatContainer(const VELFeatContainer&) = delete;
    VELFeatContainer& operator=(const VELFeatContainer&) = delete;

protected:
    /// Create and CreateCatalog make them.
    VELFeatContainer(const char* className, bool isCatalog, const char* catalogName);
    ~VELFeatContainer() override;

private:
    class ContainerFacet;
    class CatalogFacet;
    friend class VELSpecObject;

    /// A fresh UUID for an object this container makes, from the container's own source (made
    /// at the first call; a container is worked on by one thread at a time). May throw
    /// bad_alloc.
    VELUuid NewUuid();

    VELSpecObject* FindOwnStartUp(const VELUnicodeString& type) const;
    VELSpecObject* FindOwnLiteralStartUp(TCKind kind) const;
    void AddStartUp(VELSpecObject* startUp);
    /// Runs fill on a feature just made and makes it a member. When fill or the membership throws
    /// (memory runs out), the feature is released instead of leaked and the exception goes on.
    template <class Fill>
    void AdoptNewMember(VELSpecObject* feature, Fill&& fill);
    void MembersChanged() noexcept {
        memberCountForProgress_.store(MemberCount(), std::memory_order_relaxed);
    }
    /// True when this container uses catalog, directly or through the catalogs it uses.
    bool UsesCatalog(const VELFeatContainer* catalog) const;
    VELSpecObject* InstantiateStartUpAs(VELSpecObject* startUp, const VELUnicodeString& name,
                                        const VELUuid* uuid);
    /// A new feature of class Feature (VELSpecObject or VELSpecLiteral) with room behind it for
    /// the slots of the attributes of source, which it is about to copy.
    template <class Feature, class... Args>
    static Feature* NewWithSlotsOf(const VELSpecObject& source, Args&&... args);
    void IndexMember(VELSpecObject* feature);
    void UnindexMember(VELSpecObject* feature) noexcept;

    std::string className_;
    bool isCatalog_;
    VELUnicodeString catalogName_;
    int stampCounter_ = 0;
    std::vector<VELSpecVirtualRoot*> members_;    ///< one reference each, creation order
    std::atomic<int> memberCountForProgress_{0};  ///< members_.size() after each change
    /// Member features by UUID; made by the first FindMemberByUuid, then kept with members_.
    std::unique_ptr<VELMemberUuidIndex> memberOfUuid_;
    /// Guards startUps_, startUpOfType_ and usedCatalogs_: containers that use this one look its
    /// startups up from their own threads.
    mutable std::shared_mutex lookupMutex_;
    std::vector<VELSpecObject*> startUps_;  ///< one reference each, definition order
    std::unordered_map<std::string, VELSpecObject*> startUpOfType_;  ///< latest definition per type
    std::vector<VELFeatContainer*> usedCatalogs_;                    ///< one reference each
    ContainerFacet* containerFacet_;                                 ///< owned
    CatalogFacet* catalogFacet_;                                     ///< owned
    std::unique_ptr<VELUuidSource> uuidSource_;                      ///< made by the first NewUuid
};

inline int VELSpecObject::NextStamp() noexcept {
    return container_ ? container_->NextStamp() : 0;
}

/// Casts for walks over a model: an object of the modeler's own feature class is answered
/// without a search of the class hierarchy; any other object takes dynamic_cast. Null for null.
inline VELSpecObject* VELAsSpecObject(VELBaseUnknown* object) {
    return VELFastCast<VELSpecObject>(object);
}
/// As VELAsSpecObject, for any object of a container.
inline VELSpecVirtualRoot* VELAsSpecVirtualRoot(VELBaseUnknown* object) {
    return VELFastCast<VELSpecVirtualRoot, VELSpecObject>(object);
}

// ---------------------------------------------------------------------------------------------
// Functions

/// The startup of type for container (its own, else one of its used catalogs'), as interface
/// iid with one reference, or null. name is the startup's name; the modeler looks startups up
/// by type and ignores it.
VELPLATFORM_API VELBaseUnknown* FindStartUp(VELIID iid, const VELUnicodeString& name,
                                            const VELUnicodeString& type, VELIContainer* container);

/// 0 or more when the feature lives in a catalog; -1 otherwise (null included).
VELPLATFORM_API int VELSpecIsInCatalog(VELISpecObject_var feature);

/// kind 7: the feature implementation behind root (GetSpecObject), or null.
VELPLATFORM_API VELSpecObject* VELDrxMainCastTo(VELBaseUnknown* root, int kind);

/// \file
/// Components of the framework: intrusive reference counting, interface queries by name,
/// the `_var` handles that hold one reference on an interface, the VELRef holder of a reference
/// already held, and the class tests of walks over a model.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "VELPlatformApi.h"

/// Result codes of entry points, 32-bit COM style: failures are negative.
inline constexpr long S_OK = 0;
/// A missing or refused argument.
inline constexpr long E_INVALIDARG = static_cast<std::int32_t>(0x80070057u);
/// The work failed (a document that cannot be parsed, for one).
inline constexpr long E_FAIL = static_cast<std::int32_t>(0x80004005u);
/// The component does not have the interface asked for.
inline constexpr long E_NOINTERFACE = static_cast<std::int32_t>(0x80004002u);

/// An interface id is the interface's class name ("VELISpecObject"); ids compare by text.
using VELIID = const char*;

/// Base of every component. A component is born with one reference, held by its creator.
class VELPLATFORM_API VELBaseUnknown {
public:
    VELBaseUnknown() noexcept;
    /// A copy is a new component with a count of 1; assignment leaves the count as it is.
    ///@{
    VELBaseUnknown(const VELBaseUnknown& other) noexcept;
    VELBaseUnknown& operator=(const VELBaseUnknown& other) noexcept;
    ///@}
    virtual ~VELBaseUnknown();

    /// Adds one reference; returns the new count.
    virtual unsigned long AddRef();
    /// Drops one reference and returns the new count.
    /// Destroys the component when the count reaches 0.
    virtual unsigned long Release();
    /// On success (S_OK) *out holds the interface with one reference for the caller;
    /// otherwise E_NOINTERFACE and *out is null. This base answers "VELBaseUnknown" only.
    virtual long QueryInterface(VELIID iid, void** out);
    /// The implementation object behind an interface; no reference is added.
    virtual VELBaseUnknown* GetImpl(int reserved = 0);
    /// Class name of the implementation.
    virtual const char* IsA() const;

    /// The interface id of this class, "VELBaseUnknown"; each interface has its own.
    static const char* ClassName();

    /// Current count, for tests and diagnostics.
    long RefCount() const noexcept { return refCount_.load(std::memory_order_relaxed); }

private:
    std::atomic<long> refCount_;
};

/// True when the two ids name the same interface.
VELPLATFORM_API bool VELSameIID(VELIID a, VELIID b);

/// Handle on interface I: made by an interface cast (QueryInterface with I::ClassName()),
/// null when the component lacks I, releases its reference on destruction.
template <class I>
class VELVar {
public:
    VELVar() noexcept = default;
    /// A null handle.
    VELVar(std::nullptr_t) noexcept {}
    /// Interface cast; the handle holds a reference of its own, the caller keeps its own.
    VELVar(VELBaseUnknown* component) { Cast(component); }
    /// Copies and moves: a copy holds a reference of its own, a move takes other's.
    ///@{
    VELVar(const VELVar& other) noexcept : ptr_(other.ptr_) {
        if (ptr_) ptr_->AddRef();
    }
    VELVar(VELVar&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ///@}
    ~VELVar() { Reset(); }

    /// Assignments: the old reference is released.
    ///@{
    VELVar& operator=(const VELVar& other) {
        if (this != &other) {
            if (other.ptr_) other.ptr_->AddRef();
            Reset();
            ptr_ = other.ptr_;
        }
        return *this;
    }
    VELVar& operator=(VELVar&& other) noexcept {
        if (this != &other) {
            Reset();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }
    VELVar& operator=(VELBaseUnknown* component) {
        VELVar cast(component);
        return *this = std::move(cast);
    }
    VELVar& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }
    ///@}

    /// Takes over a reference that the caller already holds on p (no cast, no AddRef).
    static VELVar Adopt(I* p) noexcept {
        VELVar v;
        v.ptr_ = p;
        return v;
    }
    /// Hands the reference to the caller and leaves the handle null.
    I* Detach() noexcept { return std::exchange(ptr_, nullptr); }

    /// The interface, or null; no reference for the caller.
    ///@{
    I* get() const noexcept { return ptr_; }
    I* operator->() const noexcept { return ptr_; }
    I& operator*() const noexcept { return *ptr_; }
    operator I*() const noexcept { return ptr_; }
    ///@}
    /// True when the handle holds an interface.
    explicit operator bool() const noexcept { return ptr_ != nullptr; }
    /// True when the handle is null.
    bool operator!() const noexcept { return ptr_ == nullptr; }

private:
    void Cast(VELBaseUnknown* component) {
        void* out = nullptr;
        if (component && component->QueryInterface(I::ClassName(), &out) >= 0) {
            ptr_ = static_cast<I*>(out);
        }
    }
    void Reset() {
        if (ptr_) std::exchange(ptr_, nullptr)->Release();
    }

    I* ptr_ = nullptr;
};

/// A handle on any component.
using VELBaseUnknown_var = VELVar<VELBaseUnknown>;

/// Holder of one reference that its owner already holds (a creation reference, a result "with
/// one reference"), released on destruction. Unlike VELVar it makes no interface cast and adds
/// no reference: T is any class with Release (a component, an interface, a node).
template <class T>
class VELRef {
public:
    VELRef() noexcept = default;
    /// Takes over the reference that the caller holds on p (null allowed).
    explicit VELRef(T* p) noexcept : ptr_(p) {}
    /// A move takes other's reference; a holder is not copied.
    ///@{
    VELRef(VELRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    VELRef& operator=(VELRef&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.ptr_, nullptr));
        return *this;
    }
    VELRef(const VELRef&) = delete;
    VELRef& operator=(const VELRef&) = delete;
    ///@}
    ~VELRef() { Reset(); }

    /// Releases the reference held, if any, and takes over the caller's reference on p.
    void Reset(T* p = nullptr) noexcept {
        if (T* old = std::exchange(ptr_, p)) old->Release();
    }
    /// Hands the reference to the caller and leaves the holder null.
    T* Detach() noexcept { return std::exchange(ptr_, nullptr); }

    /// The object, or null; no reference for the caller.
    ///@{
    T* get() const noexcept { return ptr_; }
    T* operator->() const noexcept { return ptr_; }
    T& operator*() const noexcept { return *ptr_; }
    ///@}
    /// True when the holder holds an object.
    explicit operator bool() const noexcept { return ptr_ != nullptr; }

private:
    T* ptr_ = nullptr;
};

/// object as a T when its class is exactly T (a class derived from T does not count), else
/// null; null for null. One comparison of type ids, without a search of the class hierarchy:
/// for fast paths that know how the modeler's own classes keep their data.
/// Note: two such tests differ from VELFastCast on purpose, for what they include: the
/// import's OwnFeatureOf takes the feature class and the literal class, whose values it stores
/// directly, and the export's FollowableFeature the feature class alone (a literal's body holds
/// no attributes); any other class, derived ones included, takes their general paths.
template <class T, class From>
inline auto* VELExactCast(From* object) noexcept {
    using Target = std::conditional_t<std::is_const_v<From>, const T, T>;
    return object && typeid(*object) == typeid(T) ? static_cast<Target*>(object) : nullptr;
}

/// object as a T, as dynamic_cast gives it; an object whose class is exactly Usual (T unless
/// named), the class most objects of a walk have, is answered by VELExactCast's one comparison
/// instead of a search of the class hierarchy.
template <class T, class Usual = T, class From>
inline auto* VELFastCast(From* object) {
    using Target = std::conditional_t<std::is_const_v<From>, const T, T>;
    using UsualTarget = std::conditional_t<std::is_const_v<From>, const Usual, Usual>;
    if (UsualTarget* usual = VELExactCast<Usual>(object)) {
        if constexpr (std::is_base_of_v<T, Usual>) {
            return static_cast<Target*>(usual);
        } else {
            return static_cast<Target*>(nullptr);  // an object of exactly Usual is not a T
        }
    }
    return object ? dynamic_cast<Target*>(object) : nullptr;
}

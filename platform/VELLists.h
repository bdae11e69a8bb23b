/// \file
/// The framework's collections: 1-based lists whose Locate is O(1) on average (an index of the
/// elements is kept beside them), and the 0-based sequences of the container services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VELBaseUnknown.h"
#include "VELMemoryHints.h"
#include "VELPlatformApi.h"
#include "VELSystem.h"
#include "VELUnicodeString.h"

/// \cond INTERNAL
// How a list element is keyed in the index: pointers and handles by identity, texts by bytes.
template <class T>
struct VELListKeyOf {
    static const void* Key(T const& p) noexcept { return static_cast<const void*>(p); }
    using Type = const void*;
};
template <class I>
struct VELListKeyOf<VELVar<I>> {
    static const void* Key(VELVar<I> const& v) noexcept {
        return static_cast<const void*>(v.get());
    }
    using Type = const void*;
};
template <>
struct VELListKeyOf<VELUnicodeString> {
    /// Elements live in a deque, so a view into one stays valid while it is in the list.
    static std::string_view Key(VELUnicodeString const& s) noexcept { return s.view(); }
    using Type = std::string_view;
};

/// Index of a list: key -> first index (1-based), 0 for a key that is not in the list.
template <class Key>
class VELListIndex {
public:
    void Reserve(std::size_t count) { map_.reserve(count); }
    void Clear() noexcept { map_.clear(); }
    int Find(const Key& key) const {
        auto it = map_.find(key);
        return it == map_.end() ? 0 : it->second;
    }
    /// Keeps the index a key already has.
    void Insert(const Key& key, int index) { map_.try_emplace(key, index); }
    void Prefetch(const Key&) const noexcept {}

private:
    std::unordered_map<Key, int> map_;
};

/// Identity keys are kept by open addressing in one array: no node per element, and most
/// lookups take one probe. The null key, which marks a free slot, is kept beside the array.
template <>
class VELListIndex<const void*> {
public:
    VELListIndex() = default;
    VELListIndex(const VELListIndex&) = default;
    VELListIndex& operator=(const VELListIndex&) = default;
    VELListIndex(VELListIndex&& other) noexcept
        : slots_(std::move(other.slots_)),
          count_(std::exchange(other.count_, 0)),
          nullIndex_(std::exchange(other.nullIndex_, 0)) {
        other.slots_.clear();
    }
    VELListIndex& operator=(VELListIndex&& other) noexcept {
        if (this != &other) {
            slots_ = std::move(other.slots_);
            other.slots_.clear();
            count_ = std::exchange(other.count_, 0);
            nullIndex_ = std::exchange(other.nullIndex_, 0);
        }
        return *this;
    }

    void Reserve(std::size_t count) {
        if (count * 2 > slots_.size()) Rehash(TableSizeFor(count));
    }
    void Clear() noexcept {
        slots_.clear();
        count_ = 0;
        nullIndex_ = 0;
    }
    int Find(const void* key) const noexcept {
        if (!key) return nullIndex_;
        if (slots_.empty()) return 0;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            if (slots_[i].key == key) return slots_[i].index;
            if (!slots_[i].key) return 0;
        }
    }
    /// Asks the processor to fetch the slot where key's search begins; changes nothing.
    void Prefetch(const void* key) const noexcept {
        if (key && !slots_.empty()) VELPrefetch(&slots_[Hash(key) & (slots_.size() - 1)]);
    }
    void Insert(const void* key, int index) {
        if (!key) {
            if (nullIndex_ == 0) nullIndex_ = index;
            return;
        }
        // At most half full, so that probe runs stay short.
        if ((count_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
        if (Place(key, index)) ++count_;
    }

private:
    struct Slot {
        const void* key = nullptr;  // null: free
        int index = 0;
    };

    static std::size_t Hash(const void* key) noexcept {
        std::uint64_t bits = reinterpret_cast<std::uintptr_t>(key);
        bits *= 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(bits ^ (bits >> 29));
    }
    static std::size_t TableSizeFor(std::size_t count) {
        std::size_t size = 16;
        while (size < count * 2) size *= 2;
        return size;
    }
    /// False when key was there already (its first index stays).
    bool Place(const void* key, int index) noexcept {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            if (slots_[i].key == key) return false;
            if (!slots_[i].key) {
                slots_[i].key = key;
                slots_[i].index = index;
                return true;
            }
        }
    }
    void Rehash(std::size_t size) {
        std::vector<Slot> old(size);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.key) Place(slot.key, slot.index);
        }
    }

    std::vector<Slot> slots_;  ///< size a power of two, or empty
    std::size_t count_ = 0;    ///< non-null keys held
    int nullIndex_ = 0;        ///< first index of the null key, or 0
};
/// \endcond

/// A 1-based list. Elements are appended and read; they are not changed in place, which keeps
/// the index exact. Locate from position 1 is a hash lookup; from a later position it scans.
template <class T>
class VELList {
public:
    /// An empty list with room in its index for initialSize elements.
    explicit VELList(int initialSize = 0) {
        if (initialSize > 0) index_.Reserve(static_cast<std::size_t>(initialSize));
    }
    /// Copies and moves of the elements (handles copied take references of their own).
    ///@{
    VELList(const VELList& other) { *this = other; }
    VELList& operator=(const VELList& other) {
        if (this != &other) {
            RemoveAll();
            for (const T& e : other.items_) Append(e);
        }
        return *this;
    }
    VELList(VELList&&) noexcept = default;
    VELList& operator=(VELList&&) noexcept = default;
    ///@}

    /// Number of elements.
    int Size() const noexcept { return static_cast<int>(items_.size()); }
    /// Element i, 1 <= i <= Size(); any other index is a broken invariant of the caller.
    const T& operator[](int i) const {
        VEL_ASSERT(i >= 1 && i <= Size(), "VELLists", "index in 1..Size()");
        return items_[static_cast<std::size_t>(i - 1)];
    }
    /// Adds value at position Size() + 1.
    void Append(const T& value) {
        items_.push_back(value);
        index_.Insert(VELListKeyOf<T>::Key(items_.back()), Size());
    }
    /// Index of the first element at or after start that equals value, or 0.
    int Locate(const T& value, int start = 1) const {
        auto key = VELListKeyOf<T>::Key(value);
        if (start <= 1) return index_.Find(key);
        for (int i = start; i <= Size(); ++i) {
            if (VELListKeyOf<T>::Key(items_[static_cast<std::size_t>(i - 1)]) == key) return i;
        }
        return 0;
    }
    /// Removes every element.
    void RemoveAll() {
        index_.Clear();
        items_.clear();
    }
    /// Asks the processor to fetch what a Locate of value from position 1 reads first, for a
    /// walk that knows which lookup comes next; changes nothing.
    void PrefetchLocate(const T& value) const noexcept {
        index_.Prefetch(VELListKeyOf<T>::Key(value));
    }

private:
    std::deque<T> items_;
    VELListIndex<typename VELListKeyOf<T>::Type> index_;  ///< key -> first index
};

class VELSpecVirtualRoot;
class VELISpecObject;
class VELISpecAttrKey;

/// A list of texts.
using VELListValVELUnicodeString = VELList<VELUnicodeString>;
/// A list of component pointers; it holds no references.
using VELListPtrVELBaseUnknown = VELList<VELBaseUnknown*>;
/// A list of feature implementation objects; it holds no references.
using VELListPtrVELSpecVirtualRoot = VELList<VELSpecVirtualRoot*>;
/// A list of feature handles, each holding a reference.
using VELListValVELISpecObject_var = VELList<VELVar<VELISpecObject>>;
/// A list of attribute key handles, each holding a reference.
using VELListValVELISpecAttrKey_var = VELList<VELVar<VELISpecAttrKey>>;

/// 0-based sequence of octets. It owns its buffer, or lends one (release false).
class VELPLATFORM_API _SEQUENCE_octet {
public:
    _SEQUENCE_octet() = default;
    /// The first length octets of buffer, which holds maximum; the sequence owns buffer (and
    /// frees it with delete[]) when release is true, else it only lends it.
    _SEQUENCE_octet(unsigned long maximum, unsigned long length, unsigned char* buffer,
                    bool release = false);
    /// A copy owns a buffer of its own; a move takes other's buffer and leaves it empty.
    ///@{
    _SEQUENCE_octet(const _SEQUENCE_octet& other);
    _SEQUENCE_octet& operator=(const _SEQUENCE_octet& other);
    _SEQUENCE_octet(_SEQUENCE_octet&& other) noexcept;
    _SEQUENCE_octet& operator=(_SEQUENCE_octet&& other) noexcept;
    ///@}
    ~_SEQUENCE_octet();

    /// Number of octets.
    unsigned long length() const noexcept { return length_; }
    /// Grows or shrinks the sequence; a lent buffer is first copied into an owned one.
    void length(unsigned long n);
    /// Number of octets the buffer holds.
    unsigned long maximum() const noexcept { return maximum_; }
    /// Octet i, i < length(); any other index is a broken invariant of the caller.
    ///@{
    unsigned char& operator[](unsigned long i) {
        CheckIndex(i);
        return buffer_[i];
    }
    const unsigned char& operator[](unsigned long i) const {
        CheckIndex(i);
        return buffer_[i];
    }
    ///@}
    /// The buffer, or null; it stays the sequence's.
    unsigned char* get_buffer() const noexcept { return buffer_; }

private:
    void CheckIndex(unsigned long i) const {
        VEL_ASSERT(i < length_, "VELLists", "index < length()");
    }
    void Free() noexcept;

    unsigned char* buffer_ = nullptr;  ///< owned when release_ is true
    unsigned long maximum_ = 0;
    unsigned long length_ = 0;
    bool release_ = false;
};

/// 0-based sequence of component pointers. Destroying it releases nothing: whoever filled it
/// says who holds the references (ListMembers hands one per element to the caller).
class VELPLATFORM_API _SEQUENCE_VELBaseUnknown_ptr {
public:
    /// Number of elements.
    unsigned long length() const noexcept { return static_cast<unsigned long>(items_.size()); }
    /// Element i, i < length(); any other index is a broken invariant of the caller.
    VELBaseUnknown* operator[](unsigned long i) const {
        VEL_ASSERT(i < items_.size(), "VELLists", "index < length()");
        return items_[i];
    }
    /// Adds p at the end; its reference, if any, goes with it.
    void Append(VELBaseUnknown* p) { items_.push_back(p); }
    /// Releases every element once and empties the sequence.
    void ReleaseAll();

private:
    std::vector<VELBaseUnknown*> items_;
};

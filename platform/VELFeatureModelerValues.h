/// \file
/// The value holders of the feature modeler: one value of any kind, a list of values with
/// their update stamps, and the value root that holds one attribute's values on a feature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "VELBaseUnknown.h"
#include "VELFeatureModelerInterfaces.h"
#include "VELPlatformApi.h"
#include "VELUnicodeString.h"

/// Holder of one value of any kind. A reference is a plain pointer: it holds no reference.
/// A reference holder has the kind tk_shared; a null text or a null reference gives an empty
/// holder (tk_null), which every setter refuses. A text lives on the heap behind the holder, so
/// that a holder takes two words: value roots and lists, which hold numbers mostly, stay small.
class VELPLATFORM_API VELDrxValue {
public:
    VELDrxValue() noexcept = default;  ///< empty: kind tk_null
    /// A holder of an integer, a double or a text.
    ///@{
    VELDrxValue(int value);
    VELDrxValue(double value);
    VELDrxValue(const char* value);
    VELDrxValue(const std::string& value);
    VELDrxValue(const VELUnicodeString& value);
    ///@}
    /// Takes the text over without copying its bytes.
    VELDrxValue(VELUnicodeString&& value);
    /// A holder of a reference (tk_shared).
    VELDrxValue(VELSpecObject* reference);
    /// true and false give a boolean, an unsigned char an octet. Only those exact types bind,
    /// so that no pointer or number turns into a boolean on the way.
    ///@{
    template <class T, std::enable_if_t<std::is_same_v<T, bool>, int> = 0>
    VELDrxValue(T value) {
        SetBoolean(value ? 1 : 0);
    }
    template <class T, std::enable_if_t<std::is_same_v<T, unsigned char>, int> = 0>
    VELDrxValue(T value) {
        SetOctet(value);
    }
    ///@}
    /// A copy of other's value (a text is copied).
    VELDrxValue(const VELDrxValue& other);
    /// The source is left empty (tk_null).
    VELDrxValue(VELDrxValue&& other) noexcept : kind_(other.kind_), scalar_(other.scalar_) {
        other.kind_ = tk_null;
        other.scalar_ = Scalar{};
    }
    /// Assignments; a moved-from source is left empty.
    ///@{
    VELDrxValue& operator=(const VELDrxValue& other);
    VELDrxValue& operator=(VELDrxValue&& other) noexcept;
    ///@}
    ~VELDrxValue() {
        if (kind_ == tk_string) DeleteText();
    }
    /// A holder of a boolean (tk_boolean).
    static VELDrxValue Boolean(bool value);
    /// A holder of an octet (tk_octet).
    static VELDrxValue Octet(unsigned char value);

    /// The kind of the value held; tk_null for an empty holder.
    TCKind GetKind() const noexcept { return kind_; }
    /// Each getter gives 0, the empty text or null when the holder has another kind.
    ///@{
    int GetInteger() const noexcept {
        return (kind_ == tk_integer || kind_ == tk_long) ? scalar_.integer : 0;
    }
    double GetDouble() const noexcept {
        return (kind_ == tk_double || kind_ == tk_float) ? scalar_.real : 0.0;
    }
    unsigned char GetBoolean() const noexcept { return kind_ == tk_boolean ? scalar_.byte : 0; }
    unsigned char GetOctet() const noexcept { return kind_ == tk_octet ? scalar_.byte : 0; }
    VELUnicodeString GetString() const;
    VELSpecObject* GetSpecObject() const noexcept {
        return (kind_ == tk_shared || kind_ == tk_composite) ? scalar_.reference : nullptr;
    }
    ///@}
    /// The text without a copy: the empty text when the holder has another kind.
    const VELUnicodeString& StringRef() const noexcept {
        return kind_ == tk_string ? *scalar_.text : EmptyText();
    }

    /// Replaces the value and its kind by the one the setter names (a null reference empties
    /// the holder).
    ///@{
    void SetInteger(int value);
    void SetDouble(double value);
    void SetBoolean(unsigned char value);
    void SetOctet(unsigned char value);
    void SetString(const VELUnicodeString& value);
    void SetSpecObject(VELSpecObject* reference);
    ///@}

private:
    /// Note: only the member named by kind_ is valid; text is owned and never null for
    /// tk_string.
    union Scalar {
        int integer;
        double real;
        unsigned char byte;
        VELSpecObject* reference;
        VELUnicodeString* text;
    };
    static const VELUnicodeString& EmptyText() noexcept;
    void DeleteText() noexcept;
    /// Drops a text held and sets the kind and an all-zero scalar.
    void Reset(TCKind kind) noexcept;

    TCKind kind_ = tk_null;
    Scalar scalar_{};
};

/// An update version: one byte.
class VELPLATFORM_API VELDrxUpdateVersion {
public:
    /// The version, 0 to 255.
    explicit VELDrxUpdateVersion(unsigned char version = 0) noexcept : version_(version) {}
    /// The version as a number.
    int AsInteger() const noexcept { return version_; }

private:
    unsigned char version_;
};

/// Key of a value root lookup, built from an attribute key's implementation (GetImpl(0)).
class VELPLATFORM_API VELDrxAttrKey {
public:
    /// attribute may be any component; one that is not a VELSpecAttribute gives a null key.
    explicit VELDrxAttrKey(VELBaseUnknown* attribute);
    /// The attribute the key stands for, or null.
    VELSpecAttribute* GetAttribute() const noexcept { return attribute_; }

private:
    VELSpecAttribute* attribute_;
};

/// The values of one value root in position order, each with its update stamp. One value (a
/// single value, or the first of a list) is held in place, so that setting it allocates
/// nothing; a longer list moves to one heap block that holds its values and their stamps.
class VELPLATFORM_API VELDrxValueList {
public:
    /// The types of a standard container.
    ///@{
    using value_type = VELDrxValue;
    using iterator = VELDrxValue*;
    using const_iterator = const VELDrxValue*;
    ///@}

    VELDrxValueList() noexcept = default;
    /// Copies and moves of the values and stamps; a moved-from list is empty.
    ///@{
    VELDrxValueList(const VELDrxValueList& other);
    VELDrxValueList(VELDrxValueList&& other) noexcept;
    VELDrxValueList& operator=(const VELDrxValueList& other);
    VELDrxValueList& operator=(VELDrxValueList&& other) noexcept;
    ///@}
    ~VELDrxValueList() { Clear(); }

    /// Number of values.
    std::size_t size() const noexcept { return size_; }
    /// True when the list holds no value.
    bool empty() const noexcept { return size_ == 0; }
    /// The values, size() of them in a row, as a standard container gives them.
    /// Note: they move when a value is added.
    ///@{
    VELDrxValue* data() noexcept { return block_ ? block_->Values() : &inline_; }
    const VELDrxValue* data() const noexcept { return block_ ? block_->Values() : &inline_; }
    VELDrxValue& operator[](std::size_t index) noexcept { return data()[index]; }
    const VELDrxValue& operator[](std::size_t index) const noexcept { return data()[index]; }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size_; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size_; }
    ///@}

    /// The update stamps, parallel to the values.
    ///@{
    int* Stamps() noexcept { return block_ ? block_->Stamps() : &inlineStamp_; }
    const int* Stamps() const noexcept { return block_ ? block_->Stamps() : &inlineStamp_; }
    ///@}
    /// True when the values live in a heap block (a list of more than one value).
    bool OnHeap() const noexcept { return block_ != nullptr; }

    /// Appends a value with its stamp; on bad_alloc nothing changes.
    void PushBack(const VELDrxValue& value, int stamp) { PushBack(VELDrxValue(value), stamp); }
    /// The same, taking the value over (on bad_alloc it stays with the caller).
    void PushBack(VELDrxValue&& value, int stamp) {
        if (block_ && size_ < block_->capacity) {
            new (block_->Values() + size_) VELDrxValue(std::move(value));
            block_->Stamps()[size_] = stamp;
            ++size_;
            return;
        }
        if (block_ || size_ != 0) {
            PushBackToBlock(std::move(value), stamp);
            return;
        }
        // The value held in place is empty while the list is, so it is taken over without the
        // assignment's test of what it held.
        new (&inline_) VELDrxValue(std::move(value));
        inlineStamp_ = stamp;
        size_ = 1;
    }
    /// Room for count values without a further allocation.
    void Reserve(std::size_t count);
    /// Removes every value.
    void Clear() noexcept;

private:
    /// A heap block: its capacity, then that many values, then as many stamps.
    struct Block {
        std::size_t capacity;
        VELDrxValue* Values() noexcept { return reinterpret_cast<VELDrxValue*>(this + 1); }
        int* Stamps() noexcept { return reinterpret_cast<int*>(Values() + capacity); }
    };
    static_assert(sizeof(Block) % alignof(VELDrxValue) == 0, "values follow the block header");
    static Block* NewBlock(std::size_t capacity);
    /// PushBack once a value is held: the values go to (or grow) a heap block.
    void PushBackToBlock(VELDrxValue&& value, int stamp);
    /// Moves the values into a new block of capacity (at least size()).
    void MoveTo(std::size_t capacity);

    Block* block_ = nullptr;  ///< owned; null while the values are held in place
    std::uint32_t size_ = 0;
    int inlineStamp_ = 0;
    VELDrxValue inline_;  ///< the value held in place (empty while unused)
};

/// Holder of one attribute's values on one feature, with the attribute's update stamp and one
/// update stamp per value position (0 for a single value, 1..n for a list).
/// Note: a value root belongs to its feature; a pointer to it stays valid until the feature
/// gets another attribute or goes.
class VELPLATFORM_API VELValRoot {
public:
    /// The attribute's update stamp on this feature, and its setter.
    ///@{
    int GetUpdateStamp() const noexcept { return stamp_; }
    void SetUpdateStamp(int stamp) noexcept { stamp_ = stamp; }
    ///@}
    /// The update stamp of the value at position; 0 for a position that holds no value.
    int GetValueUpdateStamp(int position) const noexcept {
        const int index = IndexOf(position);
        return index < 0 ? 0 : values_.Stamps()[index];
    }
    /// E_INVALIDARG (nothing done) for a position that holds no value.
    long SetValueUpdateStamp(int stamp, int position) noexcept;

    /// The index in Values() of a position that holds a value, or -1.
    int IndexOf(int position) const noexcept {
        const int count = static_cast<int>(values_.size());
        if (list_) return (position >= 1 && position <= count) ? position - 1 : -1;
        return (position == 0 && count > 0) ? 0 : -1;
    }

    /// The values. Used by the modeler; callers go through VELISpecAttrAccess.
    ///@{
    VELDrxValueList& Values() noexcept { return values_; }
    const VELDrxValueList& Values() const noexcept { return values_; }
    ///@}
    /// True when the attribute has been given a value or a list (even an empty one), and its
    /// setter.
    ///@{
    bool Given() const noexcept { return given_; }
    void SetGiven(bool given) noexcept { given_ = given; }
    ///@}
    /// A list's positions are 1..n; a single value's position is 0.
    ///@{
    bool IsList() const noexcept { return list_; }
    void SetList(bool list) noexcept { list_ = list; }
    ///@}

private:
    /// The feature keeps the attribute's quality and access mode here, where they take no room.
    friend class VELSpecObject;

    VELDrxValueList values_;  ///< position p (1-based) is values_[p-1]; single: [0]
    int stamp_ = 0;
    bool given_ = false;
    bool list_ = false;
    unsigned char quality_ = VELQualityNeutral;
    unsigned char accessMode_ = VELAccessPublic;
};

// Value holders of the feature modeler: VELDrxValue, the attribute key of value root lookups
// and the value root with its per-position update stamps.
#include <limits>
#include <new>
#include <typeinfo>
#include <utility>

#include "VELFeatureModeler.h"

// ---------------------------------------------------------------------------------------------
// VELDrxValue

VELDrxValue::VELDrxValue(int value) {
    SetInteger(value);
}

VELDrxValue::VELDrxValue(double value) {
    SetDouble(value);
}

VELDrxValue::VELDrxValue(const char* value) {
    if (value) SetString(VELUnicodeString(value));
}

VELDrxValue::VELDrxValue(const std::string& value) {
    SetString(VELUnicodeString(value));
}

VELDrxValue::VELDrxValue(const VELUnicodeString& value) {
    SetString(value);
}

VELDrxValue::VELDrxValue(VELSpecObject* reference) {
    SetSpecObject(reference);
}

VELDrxValue VELDrxValue::Boolean(bool value) {
    VELDrxValue v;
    v.SetBoolean(value ? 1 : 0);
    return v;
}

VELDrxValue VELDrxValue::Octet(unsigned char value) {
    VELDrxValue v;
    v.SetOctet(value);
    return v;
}

VELUnicodeString VELDrxValue::GetString() const {
    return kind_ == tk_string ? string_ : VELUnicodeString();
}

// Each setter resets the holder completely, so that no member of an earlier kind lingers.
void VELDrxValue::SetInteger(int value) {
    string_.Clear();
    kind_ = tk_integer;
    scalar_ = Scalar{};
    scalar_.integer = value;
}

void VELDrxValue::SetDouble(double value) {
    string_.Clear();
    kind_ = tk_double;
    scalar_ = Scalar{};
    scalar_.real = value;
}

void VELDrxValue::SetBoolean(unsigned char value) {
    string_.Clear();
    kind_ = tk_boolean;
    scalar_ = Scalar{};
    scalar_.byte = value;
}

void VELDrxValue::SetOctet(unsigned char value) {
    string_.Clear();
    kind_ = tk_octet;
    scalar_ = Scalar{};
    scalar_.byte = value;
}

void VELDrxValue::SetString(const VELUnicodeString& value) {
    string_ = value;
    kind_ = tk_string;
    scalar_ = Scalar{};
}

void VELDrxValue::SetSpecObject(VELSpecObject* reference) {
    string_.Clear();
    scalar_ = Scalar{};
    if (!reference) {
        kind_ = tk_null;
        return;
    }
    kind_ = tk_shared;
    scalar_.reference = reference;
}

// ---------------------------------------------------------------------------------------------
// VELDrxAttrKey

// Accepts the attribute itself or any interface of it: both lead to the same implementation.
VELDrxAttrKey::VELDrxAttrKey(VELBaseUnknown* attribute) : attribute_(nullptr) {
    VELBaseUnknown* impl = attribute ? attribute->GetImpl(0) : nullptr;
    if (!impl) return;
    attribute_ = typeid(*impl) == typeid(VELSpecAttribute) ? static_cast<VELSpecAttribute*>(impl)
                                                           : dynamic_cast<VELSpecAttribute*>(impl);
}

// ---------------------------------------------------------------------------------------------
// VELDrxValueList

VELDrxValueList::Block* VELDrxValueList::NewBlock(std::size_t capacity) {
    const std::size_t bytes = sizeof(Block) + capacity * (sizeof(VELDrxValue) + sizeof(int));
    auto* block = static_cast<Block*>(::operator new(bytes));
    block->capacity = capacity;
    return block;
}

// The values move (a move gives up nothing and throws nothing), so only the new block can fail.
void VELDrxValueList::MoveTo(std::size_t capacity) {
    Block* block = NewBlock(capacity);
    VELDrxValue* from = data();
    const int* fromStamps = Stamps();
    VELDrxValue* to = block->Values();
    int* toStamps = block->Stamps();
    for (std::size_t i = 0; i < size_; ++i) {
        new (to + i) VELDrxValue(std::move(from[i]));
        toStamps[i] = fromStamps[i];
        from[i].~VELDrxValue();
    }
    if (block_) {
        ::operator delete(block_);
    } else {
        new (&inline_) VELDrxValue();
    }
    block_ = block;
}

void VELDrxValueList::Reserve(std::size_t count) {
    const std::size_t capacity = block_ ? block_->capacity : 1;
    if (count > capacity) MoveTo(count);
}

void VELDrxValueList::PushBackToBlock(const VELDrxValue& value, int stamp) {
    if (size_ == std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    const std::size_t capacity = block_ ? block_->capacity : 1;
    if (size_ == capacity) {
        // The copy is made before the values move, so that a failing copy changes nothing.
        VELDrxValue copy(value);
        MoveTo(capacity < 4 ? 4 : 2 * capacity);
        new (block_->Values() + size_) VELDrxValue(std::move(copy));
    } else {
        new (block_->Values() + size_) VELDrxValue(value);
    }
    block_->Stamps()[size_] = stamp;
    ++size_;
}

void VELDrxValueList::Clear() noexcept {
    if (block_) {
        VELDrxValue* values = block_->Values();
        for (std::size_t i = 0; i < size_; ++i) values[i].~VELDrxValue();
        ::operator delete(std::exchange(block_, nullptr));
    } else if (size_) {
        inline_ = VELDrxValue();
    }
    size_ = 0;
    inlineStamp_ = 0;
}

VELDrxValueList::VELDrxValueList(const VELDrxValueList& other) {
    if (!other.block_) {
        inline_ = other.inline_;
        inlineStamp_ = other.inlineStamp_;
        size_ = other.size_;
        return;
    }
    Block* block = NewBlock(other.size_ < 2 ? 2 : other.size_);
    std::size_t made = 0;
    try {
        for (; made < other.size_; ++made) {
            new (block->Values() + made) VELDrxValue(other.block_->Values()[made]);
            block->Stamps()[made] = other.block_->Stamps()[made];
        }
    } catch (...) {
        for (std::size_t i = 0; i < made; ++i) block->Values()[i].~VELDrxValue();
        ::operator delete(block);
        throw;
    }
    block_ = block;
    size_ = other.size_;
}

VELDrxValueList::VELDrxValueList(VELDrxValueList&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      inlineStamp_(std::exchange(other.inlineStamp_, 0)),
      inline_(std::move(other.inline_)) {
    other.inline_ = VELDrxValue();
}

VELDrxValueList& VELDrxValueList::operator=(const VELDrxValueList& other) {
    if (this != &other) *this = VELDrxValueList(other);
    return *this;
}

VELDrxValueList& VELDrxValueList::operator=(VELDrxValueList&& other) noexcept {
    if (this == &other) return *this;
    Clear();
    block_ = std::exchange(other.block_, nullptr);
    size_ = std::exchange(other.size_, 0);
    inlineStamp_ = std::exchange(other.inlineStamp_, 0);
    inline_ = std::move(other.inline_);
    other.inline_ = VELDrxValue();
    return *this;
}

// ---------------------------------------------------------------------------------------------
// VELValRoot

long VELValRoot::SetValueUpdateStamp(int stamp, int position) noexcept {
    const int index = IndexOf(position);
    if (index < 0) return E_INVALIDARG;
    values_.Stamps()[index] = stamp;
    return S_OK;
}

// Value holders of the feature modeler: VELDrxValue, the attribute key of value root lookups
// and the value root with its per-position update stamps.
#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "VELFeatureModeler.h"

// ---------------------------------------------------------------------------------------------
// VELDrxValue

// A new holder holds nothing to drop, so the number constructors set kind and value directly.
VELDrxValue::VELDrxValue(int value) : kind_(tk_integer) {
    scalar_.integer = value;
}

VELDrxValue::VELDrxValue(double value) : kind_(tk_double) {
    scalar_.real = value;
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

VELDrxValue::VELDrxValue(VELUnicodeString&& value) {
    scalar_.text = new VELUnicodeString(std::move(value));
    kind_ = tk_string;
}

VELDrxValue::VELDrxValue(VELSpecObject* reference) {
    if (!reference) return;
    kind_ = tk_shared;
    scalar_.reference = reference;
}

VELDrxValue::VELDrxValue(const VELDrxValue& other) : kind_(other.kind_), scalar_(other.scalar_) {
    if (kind_ == tk_string) scalar_.text = new VELUnicodeString(*other.scalar_.text);
}

VELDrxValue& VELDrxValue::operator=(const VELDrxValue& other) {
    if (this == &other) return *this;
    if (other.kind_ == tk_string) {
        SetString(*other.scalar_.text);
        return *this;
    }
    Reset(other.kind_);
    scalar_ = other.scalar_;
    return *this;
}

VELDrxValue& VELDrxValue::operator=(VELDrxValue&& other) noexcept {
    if (this == &other) return *this;
    if (kind_ == tk_string) DeleteText();
    kind_ = other.kind_;
    scalar_ = other.scalar_;
    other.kind_ = tk_null;
    other.scalar_ = Scalar{};
    return *this;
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

const VELUnicodeString& VELDrxValue::EmptyText() noexcept {
    static const VELUnicodeString empty;
    return empty;
}

void VELDrxValue::DeleteText() noexcept {
    delete scalar_.text;
}

void VELDrxValue::Reset(TCKind kind) noexcept {
    if (kind_ == tk_string) DeleteText();
    kind_ = kind;
    scalar_ = Scalar{};
}

VELUnicodeString VELDrxValue::GetString() const {
    return kind_ == tk_string ? *scalar_.text : VELUnicodeString();
}

// Each setter resets the holder completely, so that no member of an earlier kind lingers.
void VELDrxValue::SetInteger(int value) {
    Reset(tk_integer);
    scalar_.integer = value;
}

void VELDrxValue::SetDouble(double value) {
    Reset(tk_double);
    scalar_.real = value;
}

void VELDrxValue::SetBoolean(unsigned char value) {
    Reset(tk_boolean);
    scalar_.byte = value;
}

void VELDrxValue::SetOctet(unsigned char value) {
    Reset(tk_octet);
    scalar_.byte = value;
}

// A text held already takes the new one in place; else the new text is made before anything
// changes, so that running out of memory leaves the holder as it was.
void VELDrxValue::SetString(const VELUnicodeString& value) {
    if (kind_ == tk_string) {
        *scalar_.text = value;
        return;
    }
    auto* text = new VELUnicodeString(value);
    Reset(tk_string);
    scalar_.text = text;
}

void VELDrxValue::SetSpecObject(VELSpecObject* reference) {
    if (!reference) {
        Reset(tk_null);
        return;
    }
    Reset(tk_shared);
    scalar_.reference = reference;
}

// ---------------------------------------------------------------------------------------------
// VELDrxAttrKey

// Accepts the attribute itself or any interface of it: both lead to the same implementation.
VELDrxAttrKey::VELDrxAttrKey(VELBaseUnknown* attribute) : attribute_(nullptr) {
    VELBaseUnknown* impl = attribute ? attribute->GetImpl(0) : nullptr;
    if (!impl) return;
    attribute_ = VELFastCast<VELSpecAttribute>(impl);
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

// A list counts its values in 32 bits, so its room never exceeds what the count can reach; the
// append that fills the room in place relies on it.
void VELDrxValueList::Reserve(std::size_t count) {
    const std::size_t capacity = block_ ? block_->capacity : 1;
    if (count > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    if (count > capacity) MoveTo(count);
}

void VELDrxValueList::PushBackToBlock(VELDrxValue&& value, int stamp) {
    // A list counts its values in 32 bits; one more (some 100 GB of values, beyond any test)
    // is treated as memory running out.
    if (size_ == std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    const std::size_t capacity = block_ ? block_->capacity : 1;
    // Only the new block can fail; the value moves once it is there.
    if (size_ == capacity) {
        MoveTo(capacity < 4 ? 4
                            : std::min<std::size_t>(2 * capacity,
                                                    std::numeric_limits<std::uint32_t>::max()));
    }
    new (block_->Values() + size_) VELDrxValue(std::move(value));
    block_->Stamps()[size_] = stamp;
    ++size_;
}

void VELDrxValueList::Clear() noexcept {
    if (block_) {
        VELDrxValue* values = block_->Values();
        for (std::size_t i = 0; i < size_; ++i) values[i].~VELDrxValue();
        ::operator delete(std::exchange(block_, nullptr));
    } else if (size_) {
        // Emptied in place: the holder's destructor drops a text, and an empty holder is all
        // zero, without the assignment's exchange of kinds.
        inline_.~VELDrxValue();
        new (&inline_) VELDrxValue();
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

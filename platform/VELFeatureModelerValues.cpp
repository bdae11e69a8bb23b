// Value holders of the feature modeler: VELDrxValue, the attribute key of value root lookups
// and the value root with its per-position update stamps.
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

int VELDrxValue::GetInteger() const {
    return (kind_ == tk_integer || kind_ == tk_long) ? scalar_.integer : 0;
}

double VELDrxValue::GetDouble() const {
    return (kind_ == tk_double || kind_ == tk_float) ? scalar_.real : 0.0;
}

unsigned char VELDrxValue::GetBoolean() const {
    return kind_ == tk_boolean ? scalar_.byte : 0;
}

unsigned char VELDrxValue::GetOctet() const {
    return kind_ == tk_octet ? scalar_.byte : 0;
}

VELUnicodeString VELDrxValue::GetString() const {
    return kind_ == tk_string ? string_ : VELUnicodeString();
}

VELSpecObject* VELDrxValue::GetSpecObject() const {
    return (kind_ == tk_shared || kind_ == tk_composite) ? scalar_.reference : nullptr;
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
VELDrxAttrKey::VELDrxAttrKey(VELBaseUnknown* attribute)
    : attribute_(attribute ? dynamic_cast<VELSpecAttribute*>(attribute->GetImpl(0)) : nullptr) {}

// ---------------------------------------------------------------------------------------------
// VELValRoot

int VELValRoot::IndexOf(int position) const noexcept {
    const int count = static_cast<int>(values_.size());
    if (list_) return (position >= 1 && position <= count) ? position - 1 : -1;
    return (position == 0 && count > 0) ? 0 : -1;
}

int VELValRoot::GetValueUpdateStamp(int position) const {
    const int index = IndexOf(position);
    return index < 0 ? 0 : valueStamps_[static_cast<std::size_t>(index)];
}

long VELValRoot::SetValueUpdateStamp(int stamp, int position) {
    const int index = IndexOf(position);
    if (index < 0) return E_INVALIDARG;
    valueStamps_[static_cast<std::size_t>(index)] = stamp;
    return S_OK;
}

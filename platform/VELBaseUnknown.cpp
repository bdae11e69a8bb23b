// Reference counting and interface queries shared by every component of the framework.
#include "VELBaseUnknown.h"

#include <cstring>

VELBaseUnknown::VELBaseUnknown() noexcept : refCount_(1) {}

VELBaseUnknown::VELBaseUnknown(const VELBaseUnknown&) noexcept : refCount_(1) {}

VELBaseUnknown& VELBaseUnknown::operator=(const VELBaseUnknown&) noexcept {
    return *this;
}

VELBaseUnknown::~VELBaseUnknown() = default;

unsigned long VELBaseUnknown::AddRef() {
    return static_cast<unsigned long>(refCount_.fetch_add(1, std::memory_order_relaxed) + 1);
}

unsigned long VELBaseUnknown::Release() {
    // acq_rel: the thread that drops the last reference must see every write made by the
    // threads that released before it, so that the destructor runs on a complete object.
    const long left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return static_cast<unsigned long>(left < 0 ? 0 : left);
}

long VELBaseUnknown::QueryInterface(VELIID iid, void** out) {
    if (!out) return E_INVALIDARG;
    if (VELSameIID(iid, ClassName())) {
        AddRef();
        *out = this;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

VELBaseUnknown* VELBaseUnknown::GetImpl(int) {
    return this;
}

const char* VELBaseUnknown::IsA() const {
    return ClassName();
}

const char* VELBaseUnknown::ClassName() {
    return "VELBaseUnknown";
}

bool VELSameIID(VELIID a, VELIID b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return std::strcmp(a, b) == 0;
}

// Internal to the feature modeler: the interface objects that answer on behalf of a component.
#pragma once

#include "VELBaseUnknown.h"

// An interface I of owner. It has no count of its own: references taken on it are taken on
// the owner, queries go to the owner and GetImpl gives the owner, so that every interface of
// a component leads to the same implementation object.
// Note: the owner creates and destroys its facets; a facet never outlives it.
template <class I, class Owner>
class VELFacet : public I {
public:
    explicit VELFacet(Owner* owner) noexcept : owner_(owner) {}
    VELFacet(const VELFacet&) = delete;
    VELFacet& operator=(const VELFacet&) = delete;

    unsigned long AddRef() override { return owner_->AddRef(); }
    unsigned long Release() override { return owner_->Release(); }
    long QueryInterface(VELIID iid, void** out) override {
        return owner_->QueryInterface(iid, out);
    }
    VELBaseUnknown* GetImpl(int) override { return owner_; }
    const char* IsA() const override { return owner_->IsA(); }

protected:
    Owner* owner_;  // never null; outlives the facet
};

// Answers iid with interface (one reference for the caller) when the ids match.
template <class I>
inline bool VELAnswerInterface(VELIID iid, I* interface, void** out) {
    if (!VELSameIID(iid, I::ClassName())) return false;
    interface->AddRef();
    *out = static_cast<I*>(interface);
    return true;
}

// The read-ahead of the export's feature walk: which feature comes next, and what of it is
// fetched in each step.
#include "VELXMLServicesReadAhead.h"

#include <vector>

#include "VELXMLMemoryHints.h"

namespace {

// The first target of the feature's reference values, in attribute and value order: the
// feature that a walk takes right after this one when it has not been taken yet.
VELSpecObject* FirstTargetOf(const VELSpecObject& feature) noexcept {
    const std::vector<VELSpecAttribute*>& attributes = feature.Attributes();
    for (std::size_t slot = 0; slot < attributes.size(); ++slot) {
        TCKind kind = attributes[slot]->GetValueKind();
        if (kind != tk_shared && kind != tk_composite) continue;
        const VELValRoot& root = feature.ValRootAt(slot);
        if (!root.Given()) continue;
        for (const VELDrxValue& value : root.Values()) {
            if (VELSpecObject* target = value.GetSpecObject()) return target;
        }
    }
    return nullptr;
}

// The text of every string value that does not live in its holder.
void PrefetchStringValues(const VELSpecObject& feature) noexcept {
    const std::vector<VELSpecAttribute*>& attributes = feature.Attributes();
    for (std::size_t slot = 0; slot < attributes.size(); ++slot) {
        if (attributes[slot]->GetValueKind() != tk_string) continue;
        for (const VELDrxValue& value : feature.ValRootAt(slot).Values()) {
            VELPrefetch(value.StringRef().view().data());
        }
    }
}

// The modeler's own feature class, which the read-ahead knows how to follow; a literal's
// body holds no attributes, and other classes may keep their values anywhere.
VELSpecObject* FollowableFeature(const VELSpecVirtualRoot* object) noexcept {
    return const_cast<VELSpecObject*>(VELExactCast<VELSpecObject>(object));
}

}  // namespace

void ReadAhead::Reached(const VELSpecVirtualRoot* feature) noexcept {
    if (count_ > 0 && ahead_[first_] == feature) {
        // A guess came true.
        first_ = (first_ + 1) % kDepth;
        --count_;
        if (stage_ == Stage::Full) stage_ = Stage::Object;
        // At the cursor, the walk takes it now: no need to ask whether it was.
        if (count_ == 0) checkTaken_ = false;
        return;
    }
    // A guess that missed, or none left: start again from where the walk is. It is reading
    // this object now, so its class is known without a wait.
    first_ = 0;
    count_ = 0;
    cursor_ = FollowableFeature(feature);
    stage_ = cursor_ ? Stage::Object : Stage::Idle;
    checkTaken_ = false;
}

void ReadAhead::Follow(VELSpecObject* feature) noexcept {
    feature->PrefetchObject();
    taken_.PrefetchTake(feature);
    ahead_[(first_ + count_) % kDepth] = feature;
    ++count_;
    cursor_ = feature;
    checkTaken_ = true;
    stage_ = count_ < kDepth ? Stage::Object : Stage::Full;
}

void ReadAhead::Advance() noexcept {
    VELSpecObject* cursor = cursor_;
    switch (stage_) {
        case Stage::Object:
            // The object has been asked for; its class decides whether it can be followed.
            if (!FollowableFeature(cursor)) {
                stage_ = Stage::Idle;
                return;
            }
            cursor->PrefetchForReading();
            stage_ = Stage::Slots;
            return;
        case Stage::Slots:
            // A guess already taken ends the walk's run there (its visited entry has been
            // asked for with the object).
            if (checkTaken_ && taken_.Has(cursor)) {
                stage_ = Stage::Idle;
                return;
            }
            cursor->PrefetchValues();
            stage_ = Stage::Values;
            return;
        case Stage::Values:
            PrefetchStringValues(*cursor);
            if (VELSpecObject* next = FirstTargetOf(*cursor)) {
                Follow(next);
            } else {
                stage_ = Stage::Idle;
            }
            return;
        case Stage::Idle:
        case Stage::Full:
            return;
    }
}

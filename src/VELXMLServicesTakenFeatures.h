// The features an export walk has taken: the stream's visited list, and for a large container
// document a bitmap over its members' addresses that answers the same question faster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "VELFeatureModeler.h"
#include "VELLists.h"
#include "VELMemoryHints.h"

/// Whether the walk has taken a feature. The visited list holds the taken features in walk
/// order and answers for any object. Over a container's members it can be joined by a bitmap
/// with one bit per 256 bytes of the range of their addresses, which answers for the modeler's
/// own features inside that range: for a million features the list's index is a 32 MB table
/// read at random, each read missing the processor's page translations as well as its caches,
/// while the bitmap takes under a megabyte. The walk appends to the list and marks the bitmap
/// together (Mark), so both always agree; without a bitmap every answer comes from the list.
class TakenFeatures {
public:
    explicit TakenFeatures(const VELListPtrVELSpecVirtualRoot& visited) noexcept
        : visited_(visited) {}
    TakenFeatures(const TakenFeatures&) = delete;
    TakenFeatures& operator=(const TakenFeatures&) = delete;

    /// Joins the list with a bitmap over the address range of the members that are modeler
    /// features, when the list is still empty (a bitmap must hold every feature taken), the
    /// members are many and their range is dense enough; otherwise, or when its memory cannot
    /// be had, nothing changes.
    void CoverMembers(const _SEQUENCE_VELBaseUnknown_ptr& members) noexcept {
        const unsigned long count = members.length();
        if (bits_ || visited_.Size() != 0 || count < kFewestMembers) return;
        // The range of the members that are the modeler's own features: other objects (a
        // literal, say) may come from another part of the heap. The members are read in the
        // order they were made, which is mostly the order of their memory.
        constexpr unsigned long kAhead = 16;
        std::uintptr_t low = UINTPTR_MAX;
        std::uintptr_t high = 0;
        for (unsigned long i = 0; i < count; ++i) {
            if (i + kAhead < count) VELPrefetch(members[i + kAhead]);
            const VELSpecObject* feature = VELExactCast<VELSpecObject>(members[i]);
            if (!feature) continue;
            const auto address = reinterpret_cast<std::uintptr_t>(feature);
            if (address < low) low = address;
            if (address > high) high = address;
        }
        if (low > high) return;
        const std::uintptr_t span = high - low + 1;
        const std::size_t words = static_cast<std::size_t>(span >> kGranuleShift) / 64 + 1;
        // Features scattered over a wide range would make the bitmap larger than the list's
        // index it stands beside; the list answers alone then.
        if (words > count) return;
        bits_.reset(new (std::nothrow) std::uint64_t[words]());
        if (!bits_) return;
        base_ = low;
        span_ = static_cast<std::uintptr_t>(words) * 64 << kGranuleShift;
    }

    bool Has(const VELSpecVirtualRoot* feature) const noexcept {
        std::size_t bit = 0;
        if (BitOf(feature, bit)) return (bits_[bit / 64] >> (bit % 64) & 1) != 0;
        return visited_.Locate(const_cast<VELSpecVirtualRoot*>(feature), 1) != 0;
    }
    /// Records feature, which the walk has just appended to the visited list, in the bitmap.
    void Mark(const VELSpecVirtualRoot* feature) noexcept {
        std::size_t bit = 0;
        if (BitOf(feature, bit)) bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
    /// Asks the processor to fetch what Has(feature) reads first; reads nothing of feature
    /// itself, so it can be given an object that is still being fetched.
    void PrefetchHas(const VELSpecVirtualRoot* feature) const noexcept {
        const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(feature) - base_;
        if (bits_ && offset < span_) {
            VELPrefetch(&bits_[(offset >> kGranuleShift) / 64]);
        } else {
            visited_.PrefetchLocate(const_cast<VELSpecVirtualRoot*>(feature));
        }
    }
    /// As PrefetchHas, and also what the list reads when feature is appended to it: for a
    /// feature that the walk is likely to take soon.
    void PrefetchTake(const VELSpecVirtualRoot* feature) const noexcept {
        if (bits_) PrefetchHas(feature);
        visited_.PrefetchLocate(const_cast<VELSpecVirtualRoot*>(feature));
    }
    const VELListPtrVELSpecVirtualRoot& List() const noexcept { return visited_; }
    /// Whether a bitmap answers for the members (for tests).
    bool HasBitmap() const noexcept { return bits_ != nullptr; }

private:
    // Two of the modeler's features are at least a feature's size apart, so never share a bit.
    static constexpr unsigned kGranuleShift = 8;
    static_assert(sizeof(VELSpecObject) >= std::size_t{1} << kGranuleShift);
    // Fewer members keep the list's index small enough to stay in the caches.
    static constexpr unsigned long kFewestMembers = 1024;

    // The bit of feature when it is one of the modeler's features inside the bitmap's range.
    bool BitOf(const VELSpecVirtualRoot* feature, std::size_t& bit) const noexcept {
        if (!bits_) return false;
        const VELSpecObject* object = VELExactCast<VELSpecObject>(feature);
        if (!object) return false;
        // Below the range, the difference wraps around to a large offset.
        const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(object) - base_;
        if (offset >= span_) return false;
        bit = static_cast<std::size_t>(offset >> kGranuleShift);
        return true;
    }

    const VELListPtrVELSpecVirtualRoot& visited_;
    std::unique_ptr<std::uint64_t[]> bits_;  ///< one bit per granule from base_; null: none
    std::uintptr_t base_ = 0;                ///< valid with bits_
    std::uintptr_t span_ = 0;                ///< bytes covered from base_; 0 without bits_
};

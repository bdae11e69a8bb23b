// Internal to the modeler: a container's member features by UUID, for a million members and
// more. Open addressing with linear probing: each slot holds the UUID beside its feature, so a
// lookup reads one or two adjacent slots and never the feature itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VELUuid.h"

class VELSpecObject;

class VELMemberUuidIndex {
public:
    // The feature of uuid, or null.
    VELSpecObject* Find(const VELUuid& uuid) const noexcept {
        if (slots_.empty()) return nullptr;
        for (std::size_t at = HomeOf(uuid);; at = (at + 1) & Mask()) {
            const Slot& slot = slots_[at];
            if (!slot.feature) return nullptr;
            if (slot.Holds(uuid)) return slot.feature;
        }
    }
    // Records feature for uuid unless uuid has a feature already (which it keeps). Throws
    // std::bad_alloc when the table cannot grow; nothing changes then.
    void Insert(const VELUuid& uuid, VELSpecObject* feature) {
        if (2 * (count_ + 1) > slots_.size()) Rehash(SlotsFor(count_ + 1));
        std::size_t at = HomeOf(uuid);
        for (; slots_[at].feature; at = (at + 1) & Mask()) {
            if (slots_[at].Holds(uuid)) return;
        }
        slots_[at].Set(uuid, feature);
        ++count_;
    }
    // Forgets uuid when its feature is feature.
    void Erase(const VELUuid& uuid, const VELSpecObject* feature) noexcept {
        if (slots_.empty()) return;
        std::size_t at = HomeOf(uuid);
        for (; slots_[at].feature; at = (at + 1) & Mask()) {
            if (slots_[at].Holds(uuid)) break;
        }
        if (slots_[at].feature != feature || !feature) return;
        // Backward shift: later slots of the run move up where their home allows, so that no
        // lookup meets a gap before its UUID.
        std::size_t hole = at;
        for (std::size_t next = (hole + 1) & Mask(); slots_[next].feature;
             next = (next + 1) & Mask()) {
            const std::size_t home = HomeOf(slots_[next].bytes);
            // The slot may fill the hole when its home does not lie in (hole, next].
            if (((next - home) & Mask()) >= ((next - hole) & Mask())) {
                slots_[hole] = slots_[next];
                hole = next;
            }
        }
        slots_[hole] = Slot{};
        --count_;
    }
    // Room for count features in all without growing; throws std::bad_alloc.
    void Reserve(std::size_t count) {
        if (2 * count > slots_.size()) Rehash(SlotsFor(count));
    }
    std::size_t Size() const noexcept { return count_; }

private:
    // The bytes rather than a VELUuid, whose default constructor makes a fresh identity.
    struct Slot {
        unsigned char bytes[16] = {};
        VELSpecObject* feature = nullptr;  // null for an empty slot
        bool Holds(const VELUuid& uuid) const noexcept {
            return std::memcmp(bytes, uuid.Bytes(), 16) == 0;
        }
        void Set(const VELUuid& uuid, VELSpecObject* to) noexcept {
            std::memcpy(bytes, uuid.Bytes(), 16);
            feature = to;
        }
    };

    std::size_t Mask() const noexcept { return slots_.size() - 1; }
    // Documents choose their UUIDs, so all 16 bytes are mixed before the slot is taken.
    std::size_t HomeOf(const VELUuid& uuid) const noexcept { return HomeOf(uuid.Bytes()); }
    std::size_t HomeOf(const unsigned char* bytes) const noexcept {
        std::uint64_t low, high;
        std::memcpy(&low, bytes, 8);
        std::memcpy(&high, bytes + 8, 8);
        std::uint64_t h = (low ^ (high * 0x9E3779B97F4A7C15ULL)) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
        return static_cast<std::size_t>(h) & Mask();
    }
    // A power of two at least twice count, and at least 16.
    static std::size_t SlotsFor(std::size_t count) {
        std::size_t slots = 16;
        while (slots < 2 * count) slots *= 2;
        return slots;
    }
    void Rehash(std::size_t slotCount) {
        std::vector<Slot> old(slotCount);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (!slot.feature) continue;
            std::size_t at = HomeOf(slot.bytes);
            while (slots_[at].feature) at = (at + 1) & Mask();
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;  // empty, or a power of two of slots, at most half full
    std::size_t count_ = 0;
};

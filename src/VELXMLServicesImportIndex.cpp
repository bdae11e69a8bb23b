// The "Uuid" index of the import: entries in insertion order, found through an open-addressing
// table of entry numbers and hash tags.
#include "VELXMLServicesImportIndex.h"

#include <new>

// Eight bytes a step, mixed as in splitmix64.
std::uint64_t VELXMLUuidIndex::Hash(std::string_view text) noexcept {
    auto mix = [](std::uint64_t h) {
        h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
        h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
        return h ^ (h >> 31);
    };
    // Seeding with the length keeps texts apart that differ only in trailing zero bytes, since the
    // tail below is padded with zeros.
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ text.size();
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = mix(h ^ word);
    }
    std::uint64_t tail = 0;
    if (n) std::memcpy(&tail, p, n);
    return mix(h ^ tail);
}

void VELXMLUuidIndex::Reserve(std::size_t count) {
    entries_.reserve(count);
    // At most half of the slots in use keeps the probe runs short.
    std::size_t slots = 16;
    while (slots < 2 * count) slots *= 2;
    // The table only grows, and its size stays a power of two for the masks: a count of 100 gives
    // 256 slots.
    if (slots > slots_.size()) Rehash(slots);
}

// Needs a non-empty table with at least one free slot, or the probe would never end; FindOrAdd's
// growth keeps half of them free.
std::size_t VELXMLUuidIndex::SlotOf(std::string_view text, std::uint64_t hash) const noexcept {
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = hash >> 32;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) return i;
        // Equal texts have equal tags, so a different tag rules the entry out without reading it.
        if ((slot >> 32) != tag) continue;
        const Entry& entry = entries_[static_cast<std::size_t>(slot & 0xffffffffU) - 1];
        if (entry.length == text.size() &&
            std::memcmp(entry.Text(), text.data(), text.size()) == 0) {
            return i;
        }
    }
}

VELXMLUuidIndex::Entry* VELXMLUuidIndex::Find(std::string_view text) noexcept {
    if (slots_.empty() || text.size() > UINT32_MAX) return nullptr;
    const std::uint64_t slot = slots_[SlotOf(text, Hash(text))];
    return slot ? &entries_[static_cast<std::size_t>(slot & 0xffffffffU) - 1] : nullptr;
}

VELXMLUuidIndex::Entry& VELXMLUuidIndex::FindOrAdd(std::string_view text, std::uint64_t hash) {
    if (text.size() > UINT32_MAX || entries_.size() >= UINT32_MAX - 1) throw std::bad_alloc();
    // Grow before probing, as Rehash moves the slots and would make i stale. With 16 slots, the
    // ninth entry (2 * 9 > 16) doubles them.
    if (2 * (entries_.size() + 1) > slots_.size()) {
        Rehash(slots_.empty() ? 16 : 2 * slots_.size());
    }
    const std::size_t i = SlotOf(text, hash);
    if (slots_[i]) return entries_[static_cast<std::size_t>(slots_[i] & 0xffffffffU) - 1];
    // Appending comes before the slot is written, so a throw here leaves no slot naming a missing
    // entry.
    Entry& entry = entries_.emplace_back();
    entry.length = static_cast<std::uint32_t>(text.size());
    if (text.size() <= kInlineText) {
        if (!text.empty()) std::memcpy(entry.key.bytes, text.data(), text.size());
    } else {
        entry.key.text = text.data();
    }
    // The size after appending is the entry number plus one, so even the first entry's slot is
    // nonzero.
    slots_[i] = (hash >> 32) << 32 | static_cast<std::uint64_t>(entries_.size());
    return entry;
}

void VELXMLUuidIndex::Rehash(std::size_t slotCount) {
    slots_.assign(slotCount, 0);
    const std::size_t mask = slotCount - 1;
    for (std::size_t n = 0; n < entries_.size(); ++n) {
        const Entry& entry = entries_[n];
        // Long texts are read again through the caller's pointer, so they must still be alive
        // whenever the table grows.
        const std::uint64_t hash = Hash(std::string_view(entry.Text(), entry.length));
        // The entries' texts are distinct, so the first free slot will do without comparing.
        std::size_t i = static_cast<std::size_t>(hash) & mask;
        while (slots_[i]) i = (i + 1) & mask;
        slots_[i] = (hash >> 32) << 32 | static_cast<std::uint64_t>(n + 1);
    }
}

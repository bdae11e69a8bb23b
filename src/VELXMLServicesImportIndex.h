// Internal to import: the index of the "Uuid" texts of one import, which answers which element
// and which converted object each text stands for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "VELMemoryHints.h"

class VELSpecXMLNode;
class VELBaseUnknown;

// What each "Uuid" text stands for in one import, for a million texts and more: entries in
// the order they were added, each one cache line with the text inside it (a UUID fits), found
// through an open-addressing table of entry numbers and hash tags. A lookup so reads one slot
// and, almost always, one entry, and never the text that the entry was made from.
class VELXMLUuidIndex {
public:
    static constexpr std::size_t kInlineText = 40;
    struct Entry {
        VELSpecXMLNode* element = nullptr;  // the first "Class" child of the root with the text
        VELBaseUnknown* object = nullptr;   // the first object recorded; valid when converted
        std::uint32_t length = 0;
        bool converted = false;
        // The text when it fits, else a pointer to the caller's text, which must outlive the
        // index.
        union {
            char bytes[kInlineText];
            const char* text;
        } key{};
        const char* Text() const noexcept { return length <= kInlineText ? key.bytes : key.text; }
    };

    // Room for count entries without growing.
    void Reserve(std::size_t count);
    // The entry of text, or null. Entry pointers stay valid until the next FindOrAdd.
    Entry* Find(std::string_view text) noexcept;
    // The same, trying entry number first: when its text is text, it is the entry of text.
    Entry* Find(std::string_view text, std::size_t number) noexcept {
        if (number < entries_.size()) {
            Entry& entry = entries_[number];
            if (entry.length == text.size() &&
                std::memcmp(entry.Text(), text.data(), text.size()) == 0) {
                return &entry;
            }
        }
        return Find(text);
    }
    Entry& FindOrAdd(std::string_view text) { return FindOrAdd(text, Hash(text)); }
    // The same with the hash of text (HashOf), for callers that fetch its slot ahead.
    Entry& FindOrAdd(std::string_view text, std::uint64_t hash);
    static std::uint64_t HashOf(std::string_view text) noexcept { return Hash(text); }
    // Asks the processor to fetch the slot where a text of that hash is looked up first.
    void PrefetchSlot(std::uint64_t hash) const noexcept {
        if (!slots_.empty()) VELPrefetch(&slots_[hash & (slots_.size() - 1)]);
    }
    // Entries by number (0 for the first added); numbers stay valid as the index grows.
    std::size_t NumberOf(const Entry& entry) const noexcept {
        return static_cast<std::size_t>(&entry - entries_.data());
    }
    Entry& At(std::size_t number) noexcept { return entries_[number]; }

private:
    static std::uint64_t Hash(std::string_view text) noexcept;
    // The slot where text's entry is, or the empty slot where it goes.
    std::size_t SlotOf(std::string_view text, std::uint64_t hash) const noexcept;
    void Rehash(std::size_t slotCount);

    std::vector<Entry> entries_;
    // 0 for an empty slot, else the hash's high half over the entry number plus one.
    std::vector<std::uint64_t> slots_;
};

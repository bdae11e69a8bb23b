// The index of "Uuid" texts that one import keeps: texts kept inside the entries and texts
// kept by pointer, growth past the reserved room, and texts that differ only in length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VELXMLServicesImportInternal.h"

namespace {

std::string Text(int number, std::size_t length) {
    std::string text = std::to_string(number);
    text.resize(length, '-');
    return text;
}

TEST(ImportIndex, FindsEveryTextAddedPastTheReservedRoomAndNoOther) {
    // Lengths on both sides of what an entry holds, and far more texts than reserved, so that
    // the table is rebuilt several times.
    const std::vector<std::size_t> lengths = {4, 7, 8, 36, 40, 41, 100};
    std::vector<std::string> texts = {""};
    for (int i = 0; i < 3000; ++i) texts.push_back(Text(i, lengths[i % lengths.size()]));
    texts.push_back("");

    VELXMLUuidIndex index;
    index.Reserve(4);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        VELXMLUuidIndex::Entry& entry = index.FindOrAdd(texts[i]);
        if (!entry.converted) {
            entry.converted = true;
            entry.object = reinterpret_cast<VELBaseUnknown*>(i + 1);
        }
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const VELXMLUuidIndex::Entry* entry = index.Find(texts[i]);
        ASSERT_NE(entry, nullptr) << texts[i];
        EXPECT_EQ(std::string(entry->Text(), entry->length), texts[i]);
        // The empty text was added twice: the first object stays.
        const std::size_t first = texts[i].empty() ? 1 : i + 1;
        EXPECT_EQ(entry->element, nullptr);
        EXPECT_EQ(entry->object, reinterpret_cast<VELBaseUnknown*>(first)) << texts[i];
    }
    EXPECT_EQ(index.Find("3000"), nullptr);
    // A prefix or an extension of a text that is there is another text.
    const std::string& longText = texts[1 + 5];  // 41 bytes: kept by pointer
    ASSERT_EQ(longText.size(), 41u);
    EXPECT_EQ(index.Find(longText.substr(0, 40)), nullptr);
    EXPECT_EQ(index.Find(texts[1 + 3] + "-"), nullptr);
}

// A lookup that tries a given entry first finds what the plain lookup finds, for a matching
// entry, a prefix or extension of its text, a text not there, and numbers past the end.
TEST(ImportIndex, LookupTryingAnEntryFirstFindsWhatThePlainLookupFinds) {
    const std::vector<std::string> texts = {
        "u1", "u2", "u22", std::string(41, 'k'), std::string(42, 'k'), ""};
    VELXMLUuidIndex index;
    for (const std::string& text : texts) index.FindOrAdd(text);
    const std::vector<std::string> asked = {
        "u1", "u2", "u22", "u", "u222", "zz", std::string(41, 'k'), std::string(42, 'k'), ""};
    for (const std::string& text : asked) {
        for (std::size_t number = 0; number <= texts.size() + 1; ++number) {
            EXPECT_EQ(index.Find(text, number), index.Find(text)) << text << " " << number;
        }
    }
    EXPECT_EQ(index.Find("u22", 2), &index.At(2));
    EXPECT_EQ(index.Find("zz", 1), nullptr);
}

TEST(ImportIndex, EmptyIndexFindsNothing) {
    VELXMLUuidIndex index;
    EXPECT_EQ(index.Find("0a000000-0000-4000-8000-00000000000a"), nullptr);
    EXPECT_EQ(index.Find(""), nullptr);
    EXPECT_EQ(index.Find("", 0), nullptr);
}

}  // namespace

// The framework layer's fast paths against the plain forms they stand for: the Base64 decoder
// against a decoder that tests each character, on fixed texts, random bytes and broken texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "VELContainerServices.h"

namespace {

// The decoder as the rules state it, one character and one test at a time: the alphabet of
// RFC 4648, "=" only in the last one or two places of the last quantum, and zero bits where the
// padding drops them. Returns false with the bytes of the quanta before the fault.
bool DecodeOneByOne(const std::string& text, std::vector<unsigned char>& out) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    if (text.size() % 4 != 0) return false;
    for (std::size_t q = 0; q < text.size(); q += 4) {
        const bool lastQuantum = q + 4 == text.size();
        int padding = 0;
        if (lastQuantum && text[q + 3] == '=') padding = text[q + 2] == '=' ? 2 : 1;
        std::uint32_t group = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint32_t digit = 0;
            if (i < 4 - padding) {
                const std::size_t at = alphabet.find(text[q + static_cast<std::size_t>(i)]);
                if (at == std::string::npos || text[q + static_cast<std::size_t>(i)] == '\0') {
                    return false;
                }
                digit = static_cast<std::uint32_t>(at);
            }
            group = group << 6 | digit;
        }
        if (padding == 2 && (group & 0xFFFF) != 0) return false;
        if (padding == 1 && (group & 0xFF) != 0) return false;
        out.push_back(static_cast<unsigned char>(group >> 16));
        if (padding < 2) out.push_back(static_cast<unsigned char>(group >> 8));
        if (padding < 1) out.push_back(static_cast<unsigned char>(group));
    }
    return true;
}

// Runs the library's decoder on text and compares result, count and bytes with the plain one.
void ExpectSameDecoding(const std::string& text) {
    std::vector<unsigned char> expected;
    const bool expectedOk = DecodeOneByOne(text, expected);
    // One byte more than the room the decoder may use, to see that it writes no further.
    std::vector<unsigned char> out(text.size() / 4 * 3 + 1, 0xA5);
    std::size_t produced = 12345;
    const bool ok = VELDecodeBase64(text.data(), text.size(), out.data(), produced);
    ASSERT_EQ(ok, expectedOk) << '"' << text << '"';
    EXPECT_EQ(out.back(), 0xA5) << '"' << text << '"';
    if (!ok) {
        EXPECT_EQ(produced, expected.size()) << '"' << text << '"';
        return;
    }
    ASSERT_EQ(produced, expected.size()) << '"' << text << '"';
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << '"' << text << '"';
}

std::string Encode(const std::vector<unsigned char>& bytes) {
    std::string text(VELBase64Length(bytes.size()), '\0');
    VELEncodeBase64(bytes.data(), bytes.size(), text.data());
    return text;
}

TEST(Base64FastPath, DecoderAgreesWithThePlainOneOnFixedTexts) {
    const char* const texts[] = {
        "",
        "Zg==",
        "Zm8=",
        "Zm9v",
        "Zm9vYg==",
        "Zm9vYmE=",
        "Zm9vYmFy",
        "AAAA",
        "////",
        "++++",
        "Zh==",
        "Zm9=",
        "Zg=",
        "Z===",
        "====",
        "Zg==Zm9v",
        "Zm=v",
        "Zm9v====",
        "Zm9vYmF!",
        "Zm9v\nYmE",
        "Zm9vYmFy\x80\x80\x80\x80",
        "Zm9vYm9v=Zg=",
        "Zg==\0\0\0\0",
        "QUJD",
        "-_-_",
        "Zm9vYmFyYmF6cXV4",
        "Zm9vYmFyYmF6cXV=",
    };
    for (const char* text : texts) ExpectSameDecoding(text);
    // A text with a zero byte inside is no Base64 either.
    ExpectSameDecoding(std::string("Zm9v\0mFy", 8));
}

TEST(Base64FastPath, DecoderAgreesWithThePlainOneOnRandomAndBrokenTexts) {
    std::mt19937 random(20261226);
    const std::string specials = "=+/-_ \n\0\x80\xff";
    for (int round = 0; round < 3000; ++round) {
        std::vector<unsigned char> bytes(random() % 70);
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
        std::string text = Encode(bytes);
        ExpectSameDecoding(text);
        if (text.empty()) continue;
        // One character changed anywhere: to a special byte, or to any byte at all.
        std::string broken = text;
        const std::size_t at = random() % broken.size();
        broken[at] = round % 2 ? specials[random() % specials.size()] : static_cast<char>(random());
        ExpectSameDecoding(broken);
        // Padding bits set, and padding moved into an earlier quantum.
        std::string padded = text;
        if (padded.back() == '=') {
            const std::size_t digit = padded.find('=') - 1;
            padded[digit] = padded[digit] == 'A' ? 'B' : 'A';
            ExpectSameDecoding(padded);
        }
        if (text.size() > 4) ExpectSameDecoding(text.substr(4) + text.substr(0, 4));
        ExpectSameDecoding(text.substr(0, text.size() - 1));
    }
}

}  // namespace

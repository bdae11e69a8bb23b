// UUIDs and their text, UUID names, and the Base64 converter against the RFC 4648 vectors.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "VELContainerServices.h"
#include "VELUuid.h"

namespace {

// Checks the UUID class and the Base64 converter through their public calls. The UUID tests go
// from the text form, which this helper judges by length, dash positions and lower-case digits, to
// uniqueness across threads and across a fork. The Base64 tests send bytes through Encode, which
// also checks the status, the reported length and the ownership of the returned text, and decode
// back into a sequence. Failure cases matter as much as round trips: bad UUID text must give the
// nil UUID, and bad Base64 an error with an empty sequence.
bool IsCanonicalText(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

TEST(Uuid, NewUuidsAreRandomVersion4InCanonicalText) {
    std::unordered_set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const VELUuid uuid;
        char buffer[60];
        // Makes the buffer a valid empty string, so a call that wrote nothing fails the canonical
        // check below instead of reading uninitialized bytes.
        buffer[0] = '\0';
        uuid.UUID_to_chaine(buffer);
        const std::string text(buffer);
        ASSERT_TRUE(IsCanonicalText(text)) << text;
        EXPECT_EQ(text[14], '4') << text;                                          // version
        // The variant fixes the top two bits of this digit at 10 and leaves two free, so 1000 to
        // 1011 are possible: 8, 9, a or b.
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;  // variant
        EXPECT_FALSE(uuid.IsNil());
        // insert reports false in second when the text is already in the set, which is how a
        // repeat shows up.
        EXPECT_TRUE(seen.insert(text).second) << "repeated " << text;
    }
}

TEST(Uuid, TextRoundTripsAndAnyOtherTextGivesNil) {
    const VELUuid uuid;
    const std::string text = uuid.ToString();
    EXPECT_EQ(VELUuid(text.c_str()), uuid);
    EXPECT_EQ(VELUuid(BuildNameFromUuid(uuid).ConvertToChar()), uuid);
    EXPECT_EQ(BuildNameFromUuid(uuid).str(), text);
    EXPECT_EQ(BuildNameFromUuid(&uuid).str(), text);
    EXPECT_TRUE(BuildNameFromUuid(static_cast<const VELUuid*>(nullptr)).IsEmpty());

    const VELUuid known("0123ABCD-89ab-4def-8123-456789abcdef");  // either case is read
    EXPECT_EQ(known.ToString(), "0123abcd-89ab-4def-8123-456789abcdef");
    // Bytes follow the order of the text: the first pair of digits, 01, is byte 0 and the last
    // pair, ef, is byte 15.
    EXPECT_EQ(known.Bytes()[0], 0x01);
    EXPECT_EQ(known.Bytes()[15], 0xef);
    EXPECT_NE(known, uuid);

    // Several entries are exactly 36 characters long, such as the braced one and the one with a
    // leading blank, so a length check alone would let them through.
    const char* invalid[] = {
        nullptr,
        "",
        "0123abcd-89ab-4def-8123-456789abcde",    // one digit short
        "0123abcd-89ab-4def-8123-456789abcdef0",  // one digit more
        "0123abcd089ab-4def-8123-456789abcdef",   // dash replaced
        "0123abcd-89ab-4def-8123-456789abcdeg",   // not hexadecimal
        "{0123abcd-89ab-4def-8123-456789abcd}",
        " 0123abcd-89ab-4def-8123-456789abcde",
        "0123abcd-89ab-4def-8123-45678-abcdef",  // dash where a digit belongs
    };
    for (const char* t : invalid) {
        EXPECT_TRUE(VELUuid(t).IsNil()) << (t ? t : "null");
    }
    EXPECT_EQ(VELUuid::Nil().ToString(), "00000000-0000-0000-0000-000000000000");
    // The nil text is itself readable, so a nil result alone does not tell a failed read from a
    // nil UUID that was read.
    EXPECT_EQ(VELUuid(VELUuid::Nil().ToString().c_str()), VELUuid::Nil());
    // Equal UUIDs must hash alike, or unordered containers would miss them; one of the two was
    // read from upper-case digits.
    EXPECT_EQ(std::hash<VELUuid>{}(known), std::hash<VELUuid>{}(VELUuid(known.ToString().c_str())));
}

TEST(UuidThread, ThreadsMakeDistinctUuids) {
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    // Sized before the threads start, so the outer vector does not reallocate under them; each
    // thread appends to its own list and no lock is needed.
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kEach; ++i) made[t].push_back(VELUuid().ToString());
        });
    }
    // Joining first makes the lists complete and visible to this thread before they are read.
    for (auto& thread : threads) thread.join();
    std::unordered_set<std::string> all;
    for (const auto& list : made) all.insert(list.begin(), list.end());
    // The set drops repeats, so fewer than 4 * 500 = 2000 entries means that two UUIDs were equal.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
}

// Entropy is drawn in blocks; a forked child must not repeat the UUIDs its parent makes next.
TEST(Uuid, ForkedChildDoesNotRepeatTheParentsNextUuids) {
    VELUuid warmUp;  // the parent now holds a block with bytes left in it
    (void)warmUp;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string text = VELUuid().ToString();
        const ssize_t written = write(pipeEnds[1], text.data(), text.size());
        // _exit leaves without running exit handlers or flushing the stdio buffers copied from the
        // parent, so the child does not repeat test output.
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // The parent gives up its own write end; otherwise the read below would wait forever if the
    // child ended without writing.
    close(pipeEnds[1]);
    char childText[36] = {};
    const ssize_t got = read(pipeEnds[0], childText, sizeof childText);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Asserted after waitpid, so the child is reaped even when too few bytes arrived.
    ASSERT_EQ(got, 36);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // This is the parent's first UUID since the fork, the one that a child still using the copied
    // block would have made as well.
    EXPECT_NE(std::string(childText, 36), VELUuid().ToString());
}

std::string Encode(const std::string& bytes) {
    // A lent buffer, as the text value encoder presents the UTF-8 bytes.
    std::vector<unsigned char> buffer(bytes.begin(), bytes.end());
    _SEQUENCE_octet sequence(static_cast<unsigned long>(buffer.size()),
                             static_cast<unsigned long>(buffer.size()), buffer.data());
    // Both outputs start with junk, so the converter has to set them itself; the pointer 1 would
    // otherwise be read as text.
    char* text = reinterpret_cast<char*>(1);
    unsigned int length = 99;
    EXPECT_EQ(SequenceToBase64String(sequence, text, length), S_OK);
    // Keeps a null result apart from an empty text: the empty vector expects "", which this marker
    // does not equal.
    if (!text) return "<null>";
    std::string result(text);
    EXPECT_EQ(length, result.size());
    // The caller owns the returned array and must free it with delete[].
    delete[] text;
    return result;
}

TEST(Base64, MatchesTheRfc4648VectorsBothWays) {
    // The lengths 0 to 6 cover each padding case twice over. For "f", the bits 01100110 split into
    // 011001 (25, Z) and 10 filled up to 100000 (32, g), then two padding signs.
    const struct {
        const char* bytes;
        const char* text;
    } vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(Encode(v.bytes), v.text) << v.bytes;
        _SEQUENCE_octet decoded;
        // A length of -1 means that the text runs to its terminating zero.
        ASSERT_EQ(Base64StringToSequence(v.text, -1, decoded), S_OK) << v.text;
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(decoded.get_buffer()), decoded.length()),
            v.bytes);
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    bytes += "\xC3\xA9 \xE2\x82\xAC";
    // The 256 values and 6 more bytes make 262; lengths 262, 261 and 260 leave remainders 1, 0 and
    // 2 when divided by 3, so each padding form meets the full range.
    for (std::size_t cut : {bytes.size(), bytes.size() - 1, bytes.size() - 2}) {
        const std::string part = bytes.substr(0, cut);
        const std::string text = Encode(part);
        // The text must be one unbroken run, even at 352 characters, and free of characters that
        // would end an XML attribute value.
        EXPECT_EQ(text.find_first_of("\n\r \"'>"), std::string::npos);
        _SEQUENCE_octet decoded;
        ASSERT_EQ(Base64StringToSequence(text.c_str(), -1, decoded), S_OK);
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(decoded.get_buffer()), decoded.length()),
            part);
    }
    // "+" and "/" are the last two digits of the alphabet.
    EXPECT_EQ(Encode("\xFB\xFF"), "+/8=");
}

TEST(Base64, TextThatIsNotBase64FailsAndLeavesNoBytes) {
    // In "Zh==" the h is 33, binary 100001, and its low four bits belong to no byte; in "Zm9=" the
    // 9 is 61, binary 111101, with two such bits. Nonzero leftovers are refused, so one byte
    // string has one accepted text.
    const char* invalid[] = {
        "Zg",        // length not a multiple of 4
        "Zg=",       //
        "Zm9v\n",    // line break
        "Zm 9",      // blank
        "Zm9-",      // URL-safe alphabet is not this one
        "Zm9_",      //
        "Z===",      // too much padding
        "====",      //
        "Zg==Zm9v",  // padding before the end
        "Zm=v",      // padding inside a quantum
        "Zh==",      // bits that the padding drops are not zero
        "Zm9=",      //
        "Zm9v\xC3\xA9",
    };
    for (const char* text : invalid) {
        // The sequence starts with two bytes on a lent stack array, so a length of 0 afterwards
        // shows that the failed call emptied it.
        unsigned char lent[2] = {1, 2};
        _SEQUENCE_octet bytes(2, 2, lent);
        EXPECT_EQ(Base64StringToSequence(text, -1, bytes), E_FAIL) << text;
        EXPECT_EQ(bytes.length(), 0u) << text;
    }
    _SEQUENCE_octet bytes;
    EXPECT_EQ(Base64StringToSequence(nullptr, -1, bytes), E_INVALIDARG);
    // A length reads exactly that many characters.
    ASSERT_EQ(Base64StringToSequence("Zm9vYmFyXXXX", 8, bytes), S_OK);
    // Eight characters are two groups of four, 2 * 3 = 6 bytes; the X characters behind them are
    // not looked at.
    EXPECT_EQ(bytes.length(), 6u);
    // Zero is a real length, unlike -1: it succeeds and must clear the six bytes left from the
    // call before.
    EXPECT_EQ(Base64StringToSequence("Zm9vYmFy", 0, bytes), S_OK);
    EXPECT_EQ(bytes.length(), 0u);
}

}  // namespace

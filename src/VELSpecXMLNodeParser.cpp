// The parser of the XML node tree: one forward pass over a NUL-terminated text that builds a
// tree by fixed rules (not a conforming XML parser), and the file reader in front of it.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "VELSpecXMLNode.h"
#include "VELSpecXMLNodeArena.h"
#include "VELSpecXMLNodeCompact.h"
#include "VELSpecXMLNodeScan.h"
#include "VELSystem.h"

namespace {

using namespace velxml_scan;

#if defined(VELXML_SIMD_AVX2)
const bool kHasAvx2 = velxml_hints::ProcessorHasAvx2();
#endif

// Whether the length bytes at a and b are equal; tags are short, so a loop beats a call.
inline bool SameBytes(const char* a, const char* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// SameBytes for a length of 4 to 16, whose bytes are all readable: two overlapping words.
template <typename Word>
inline bool SameWords(const char* a, const char* b, std::size_t length) {
    Word a0, a1, b0, b1;
    std::memcpy(&a0, a, sizeof(Word));
    std::memcpy(&b0, b, sizeof(Word));
    std::memcpy(&a1, a + length - sizeof(Word), sizeof(Word));
    std::memcpy(&b1, b + length - sizeof(Word), sizeof(Word));
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}
inline bool SameShortBytes(const char* a, const char* b, std::size_t length) {
    return length >= 8 ? SameWords<std::uint64_t>(a, b, length)
                       : SameWords<std::uint32_t>(a, b, length);
}

// The content of an element that holds no character data; never written to.
char kEmptyText[1] = {'\0'};

// A node counts its parsed records in 32 bits.
constexpr std::size_t kMostParsedAttributes = UINT32_MAX;

// Whether a byte ends a tag or attribute name: a blank (the NUL and every byte from 0x80 on
// among them) or a '>'.
inline bool EndsName(char byte) {
    return static_cast<signed char>(byte) <= 32 || byte == '>';
}

// The offset of the first '<' at or after at, or length (the NUL) when there is none. Most
// runs between tags are a few blanks: one look at 16 bytes finds their end without a call.
inline std::size_t FindLessIn(const char* text, std::size_t at, std::size_t length) {
#if defined(VELXML_SIMD_SSE2)
    if (at + 16 <= length) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        if (auto mask =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')))))
            return at + static_cast<std::size_t>(__builtin_ctz(mask));
        at += 16;
    }
#endif
    if (at >= length) return length;
    const void* lt = std::memchr(text + at, '<', length - at);
    return lt != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lt) - text) : length;
}

// The offset of the first byte at or after at that ends a name (a blank or '>'; the NUL is a
// blank), in a text whose NUL is at length. Names are short: one look at 16 bytes finds the
// end of nearly all of them.
inline std::size_t FindNameEnd(const char* text, std::size_t at, std::size_t length) {
#if defined(VELXML_SIMD_SSE2)
    while (at + 16 <= length) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        // Signed compare: the bytes from 0x80 up are negative and so blanks too.
        __m128i ends = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(33)),
                                    _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
        if (auto mask = static_cast<unsigned>(_mm_movemask_epi8(ends)))
            return at + static_cast<std::size_t>(__builtin_ctz(mask));
        at += 16;
    }
#endif
    while (!EndsName(text[at])) ++at;
    return at;
}

// Whether a value at at ends within the 16 bytes there, which lie before the text's NUL (at a
// '"' or a '>'); then at is its end. Without SSE2, false.
inline bool ValueEndsWithin16(const char* text, std::size_t& at) {
#if defined(VELXML_SIMD_SSE2)
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    __m128i ends =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
    if (auto mask = static_cast<unsigned>(_mm_movemask_epi8(ends))) {
        at += static_cast<std::size_t>(__builtin_ctz(mask));
        return true;
    }
#else
    (void)text;
    (void)at;
#endif
    return false;
}

// The same as FindNameEnd for the end of a value: a '"', a '>' or the NUL.
inline std::size_t FindValueEnd(const char* text, std::size_t at, std::size_t length) {
#if defined(VELXML_SIMD_SSE2)
    while (at + 16 <= length) {
        if (ValueEndsWithin16(text, at)) return at;
        at += 16;
    }
#endif
    while (text[at] != '\0' && text[at] != '"' && text[at] != '>') ++at;
    return at;
}

}  // namespace

namespace velxml_parse {

// A text of fewer than 16 bytes by its bytes in two words, zeros after its end.
struct ShortText {
    char* text = nullptr;
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
};
constexpr unsigned kShortTextBits = 10;
// The bytes of the two words that a text of each length below 16 fills.
constexpr auto kShortTextMasks = [] {
    struct Masks {
        std::uint64_t words[16][2];
        constexpr const std::uint64_t* operator[](std::size_t length) const {
            return words[length];
        }
    } masks{};
    for (std::size_t length = 0; length < 16; ++length) {
        for (std::size_t byte = 0; byte < length; ++byte)
            masks.words[length][byte / 8] |= std::uint64_t{0xFF} << (8 * (byte % 8));
    }
    return masks;
}();

// The copy in arena of the length (below 16) bytes at text, shared with the last equal text
// met with the same hash in table, with mark before it. readable: 16 bytes at text may be read.
inline char* ShareShortText(std::vector<ShortText>& table, VELSpecXMLNodeArena& arena,
                            const char* text, std::size_t length, bool readable, char mark) {
    std::uint64_t words[2];
    if (readable) {
        std::memcpy(words, text, 16);  // within the text; the bytes after its end masked off
    } else {
        char bytes[16] = {};
        std::memcpy(bytes, text, length);
        std::memcpy(words, bytes, 16);
    }
    // Fewer than 16 bytes and no NUL among them: the masked words tell the length too.
    const std::uint64_t head = words[0] & kShortTextMasks[length][0];
    const std::uint64_t tail = words[1] & kShortTextMasks[length][1];
    const std::uint64_t hash = (head ^ (tail << 29 | tail >> 35)) * 0x9E3779B97F4A7C15ULL;
    ShortText& known = table[hash >> (64 - kShortTextBits)];
    if (known.head == head && known.tail == tail && known.text != nullptr) return known.text;
    char* copy = arena.CopyMarkedText(text, length, mark);
    known = ShortText{copy, head, tail};
    return copy;
}

// An element the parser has open, and a run of character data of one.
struct OpenElement {
    VELSpecXMLNode* node;
    std::size_t tagLength;
    std::size_t contentLength;  // bytes of character data directly inside so far
    std::size_t firstPiece;     // index in the pieces of its first run of character data
};
struct PieceText {
    const char* text;
    std::size_t length;
};
// The start tag scanner's classes of the last block it read, for the text at text.
struct ScanMemo {
    const char* text = nullptr;
    std::size_t base = 0;
    std::uint64_t masks[3] = {};
};

}  // namespace velxml_parse

// The names of the trees of one session (one copy per distinct name, kept until the session
// goes) and the stack that their nodes and values lie on.
struct VELSpecXMLParseSession::Table {
    VELSpecXMLNodeArena* names = nullptr;
    std::vector<velxml_parse::ShortText> shortNames;
    struct LongName {
        char* text = nullptr;
        std::size_t length = 0;
        std::uint64_t hash = 0;
    };
    static constexpr unsigned kLongNameBits = 6;
    std::vector<LongName> longNames;
    // The short attribute names that the last start tag of each tag name had, by place: start
    // tags of one name mostly repeat their attributes in one order, one space apart, so each
    // name is found by one compare of its bytes where it is expected, without a search for its
    // end or a lookup.
    struct ExpectedName {
        static constexpr std::size_t kWords = 4;
        static constexpr std::size_t kBytes = 8 * kWords;
        // The space before the name, its bytes and the '="' after them, in words, and the
        // bytes of the words that they fill.
        alignas(16) std::uint64_t words[kWords] = {};
        alignas(16) std::uint64_t masks[kWords] = {};
        char* name = nullptr;    // the kept copy, or null when none is expected
        std::size_t length = 0;  // of the name

        // Whether the kBytes bytes at text begin with the expected ones.
        bool Matches(const char* text) const {
#if defined(VELXML_SIMD_SSE2)
            const auto* expectedWords = reinterpret_cast<const __m128i*>(words);
            const auto* expectedMasks = reinterpret_cast<const __m128i*>(masks);
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16));
            const __m128i differ = _mm_or_si128(
                _mm_xor_si128(_mm_and_si128(low, expectedMasks[0]), expectedWords[0]),
                _mm_xor_si128(_mm_and_si128(high, expectedMasks[1]), expectedWords[1]));
            return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
#else
            std::uint64_t read[kWords];
            std::memcpy(read, text, kBytes);
            std::uint64_t differ = 0;
            for (std::size_t k = 0; k < kWords; ++k) differ |= (read[k] & masks[k]) ^ words[k];
            return differ == 0;
#endif
        }
        // Expects the first bytes (at most kBytes) of the kBytes at text, which hold the name
        // kept at kept, of nameLength bytes.
        void Note(char* kept, std::size_t nameLength, const char* text, std::size_t bytes) {
            std::uint64_t read[kWords];
            std::memcpy(read, text, kBytes);
            for (std::size_t k = 0; k < kWords; ++k) {
                const std::size_t filled = bytes > 8 * k ? bytes - 8 * k : 0;
                const std::uint64_t mask =
                    filled >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * filled)) - 1;
                words[k] = read[k] & mask;
                masks[k] = mask;
            }
            name = kept;
            length = nameLength;
        }
    };
    static constexpr std::size_t kExpectedNames = 16;
    struct TagOrder {
        const char* tag = nullptr;  // a kept tag name
        ExpectedName names[kExpectedNames];
    };
    static constexpr unsigned kTagOrderBits = 4;
    TagOrder tagOrders[std::size_t{1} << kTagOrderBits];
    // The order of the tag name tag (a kept copy): in the slot of its hash or the next one
    // (a document has a few tag names, which so rarely take each other's place), emptied when
    // it held another one's.
    TagOrder& OrderOf(const char* tag) {
        constexpr std::size_t kSlots = std::size_t{1} << kTagOrderBits;
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(tag));
        const auto slot =
            static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >> (64 - kTagOrderBits));
        TagOrder& first = tagOrders[slot];
        if (first.tag == tag) return first;
        TagOrder& second = tagOrders[(slot + 1) % kSlots];
        if (second.tag == tag) return second;
        TagOrder& order = first.tag == nullptr ? first : second;
        order.tag = tag;
        for (ExpectedName& expected : order.names) expected.name = nullptr;
        return order;
    }
    // The parsers' work lists, lent to each parse of the session in turn, so that an element's
    // parse allocates none of its own.
    std::vector<velxml_parse::OpenElement> open;
    std::vector<velxml_parse::PieceText> pieces;
    velxml_parse::ScanMemo scanned;  // of the last parse that paused
    VELSpecXMLStackStorage stack;

    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table() {
        if (names != nullptr) names->DestroyWhole();
    }

    // The kept copy of a name of length bytes at text; readable and mark as for ShareShortText.
    char* Name(const char* text, std::size_t length, bool readable, char mark) {
        if (length < 16)
            return velxml_parse::ShareShortText(shortNames, *names, text, length, readable, mark);
        std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ length;
        for (std::size_t i = 0; i < length; ++i)
            hash = (hash ^ static_cast<unsigned char>(text[i])) * 0x100000001B3ULL;
        LongName& known = longNames[hash >> (64 - kLongNameBits)];
        if (known.text != nullptr && known.hash == hash && known.length == length &&
            std::memcmp(known.text, text, length) == 0)
            return known.text;
        char* copy = names->CopyMarkedText(text, length, mark);
        known = LongName{copy, length, hash};
        return copy;
    }
};

// Builds the tree of one text. The rules, in short: a '<' always starts a tag; "</" followed by
// the open element's tag (a prefix match) closes it and the byte after the name is skipped
// unseen; any other "</" loses its '<' and is character data; a start tag's name ends at a '>'
// or blank, its attributes are name, anything, "value"; it is empty when its '>' follows a '/'.
// Open elements are kept on an explicit stack, so the depth of the text costs heap, not stack.
class VELSpecXMLNodeParser {
public:
    // copied: the tree's texts point into a copy of text, which gives its nodes positions;
    // otherwise each text is copied on its own.
    VELSpecXMLNodeParser(const char* text, bool copied)
        : text_(text),
          length_(std::strlen(text)),
          copied_(copied),
          open_(ownOpen_),
          pieces_(ownPieces_),
          tagScanner_(*this) {}
    // The element whose start tag begins at text (of length bytes up to its NUL) alone, in
    // session's storage; elementLength guesses its size.
    VELSpecXMLNodeParser(const char* text, std::size_t length,
                         VELSpecXMLParseSession::Table& session, std::size_t elementLength)
        : text_(text),
          length_(length),
          copied_(false),
          session_(&session),
          elementLength_(elementLength),
          pauseDepth_(1),
          open_(session.open),
          pieces_(session.pieces),
          tagScanner_(*this) {
        open_.clear();
        pieces_.clear();
    }

    // The first top-level element with one reference for the caller, or null.
    VELSpecXMLNode* Run();
    // With a session, the element's children one at a time, without character data (no node
    // has content): RunStart parses the element's start tag alone, into storage of its own,
    // and RunNext gives back the storage of the element's last child (the top of the session's
    // stack by then) and parses its next child in its place. cursor carries the parse from
    // one call to the next. Both throw std::bad_alloc.
    VELSpecXMLNode* RunStart(VELSpecXMLChildCursor& cursor);
    VELSpecXMLNode* RunNext(VELSpecXMLNode* element, VELSpecXMLChildCursor& cursor);
    // The storage of node's tree, or null for a node made by CreateNode.
    static const VELSpecXMLNodeArena* ArenaOf(const VELSpecXMLNode& node) { return node.arena(); }

private:
    using OpenElement = velxml_parse::OpenElement;
    using PieceText = velxml_parse::PieceText;
    // The node of the start tag being read, and its records, written in place at the top of
    // the arena's record blocks: the records follow the node, which is made last.
    struct OpenNode {
        char* node;
        VELSpecXMLAttribute* records;
        std::size_t count;
        std::size_t room;  // records that fit
    };

    // With a copy, the tree's texts are runs of the copy, each ended by a NUL written over the
    // byte after it (a byte the parse has read in the text itself, which stays as it is). The
    // copy is made in steps just ahead of those writes, so that the bytes are in the cache for
    // the parse that follows. Without one, each text is copied into the arena as it ends.
    static constexpr std::size_t kCopyStep = std::size_t{1} << 18;
    void CopyUpTo(std::size_t offset);
    char* EndRunText(std::size_t start, std::size_t end) {
        if (!copied_) return TextOf(start, end);
        if (end >= copyEnd_) CopyUpTo(end);
        copy_[end] = '\0';
        return copy_ + start;
    }
    // As EndRunText for a text of the start tag being read, whose bytes the scanner had copied.
    char* EndStartTagText(std::size_t start, std::size_t end) {
        if (!copied_) return TextOf(start, end);
        copy_[end] = '\0';
        return copy_ + start;
    }
    // As EndStartTagText for a name, which may end at a line feed: that one is noted, so that
    // positions in the copy still count it.
    char* EndStartTagName(std::size_t start, std::size_t end) {
        if (!copied_) return NameOf(start, end);
        if (copy_[end] == '\n') arena_->NoteLineFeed(end);
        return EndStartTagText(start, end);
    }

    // The arena's copy of the text [start, end). Names and most values of a document are a
    // few short texts met again and again: a short text is looked up among the last ones met
    // with the same hash and shared when equal. Every such copy carries the parsed value's
    // mark, so that one copy may be a name and a value.
    // With a session, the values are copied one by one (no text is shared: a tree's values go
    // with it) and names are the session's.
    char* TextOf(std::size_t start, std::size_t end);
    char* NameOf(std::size_t start, std::size_t end) {
        if (session_ == nullptr) return TextOf(start, end);
        return session_->Name(text_ + start, end - start, start + 16 <= length_ + 1,
                              VELSpecXMLAttribute::kParsedValueMark);
    }

    // With a session: the attribute name that expected holds, when the text holds it after a
    // space at at and with '="' after it (then nameEnd is its end), or null.
    char* FindExpectedName(const VELSpecXMLParseSession::Table::ExpectedName& expected,
                           std::size_t at, std::size_t& nameEnd) const;
    // Notes name, read from [start, end) after a piece that ended at pieceEnd, in expected.
    void NoteExpectedName(VELSpecXMLParseSession::Table::ExpectedName& expected, char* name,
                          std::size_t pieceEnd, std::size_t start, std::size_t end) const;

    // The offset of the first '<' or of the NUL at or after from.
    std::size_t FindLess(std::size_t from) const;

    // Finds the bytes that end the pieces of start tags. Inside a start tag the steps follow
    // one another closely (name, '=', quote, value, quote), so the classes of each block of 64
    // bytes are found once and kept as bit masks: each step is a shift and a bit search
    // instead of a scan with a branch per 16 bytes. The bytes come from the copy, which has
    // room for a last block after the NUL (zeros, so of every stop kind). A block is read
    // when the parse first reaches it, and the parse writes NULs behind itself only, so the
    // masks hold the classes of the text's own bytes from there on.
    class StartTagScanner {
    public:
        enum Kind {
            kNameEnd,     // a blank, '=' or '>'
            kValueEnd,    // '"' or '>'
            kNotSkipped,  // any byte but a blank other than the NUL
            kKinds
        };

        explicit StartTagScanner(VELSpecXMLNodeParser& parser) : parser_(parser) {}

        // The offset of the first byte at or after at of kind (the NUL is of every kind).
        std::size_t Next(Kind kind, std::size_t at) {
            for (;;) {
                std::size_t offset = at - base_;
                if (offset < kWindow) {
                    if (std::uint64_t found = masks_[kind] >> offset)
                        return at + static_cast<std::size_t>(__builtin_ctzll(found));
                    at = base_ + kWindow;
                }
                Load(at & ~(kWindow - 1));
            }
        }

        // The classes found so far, kept in the session for the next parse of the same
        // element's text (its next child), and taken back when no other parse came between.
        void Keep(velxml_parse::ScanMemo& memo) const {
            static_assert(sizeof memo.masks == sizeof masks_);
            memo.text = parser_.text_;
            memo.base = base_;
            for (int k = 0; k < kKinds; ++k) memo.masks[k] = masks_[k];
        }
        void TakeBack(const velxml_parse::ScanMemo& memo) {
            if (memo.text != parser_.text_) return;
            base_ = memo.base;
            for (int k = 0; k < kKinds; ++k) masks_[k] = memo.masks[k];
        }

    private:
        // Classifies the block of 64 bytes at base: the ends of attribute names (a blank, '=',
        // '>' or the NUL), of skips and values ('"', '>' or the NUL), and the bytes a skip of
        // blanks stops at (any but a blank other than the NUL).
        void Load(std::size_t base);
#if defined(VELXML_SIMD_AVX2)
        void LoadAvx2(std::size_t base);
#endif
        // The bytes of the block at base, copied first when they are not yet.
        const char* BlockAt(std::size_t base);
        void SetMasks(std::size_t base, const BlockClasses& classes);

        std::uint64_t masks_[kKinds] = {};
        std::size_t base_ = ~std::size_t{0} - kWindow;  // no block yet
        VELSpecXMLNodeParser& parser_;
    };
    static constexpr std::size_t kWindow = 64;

    // For an element's children one at a time: the first text block (the start tag's values)
    // and the first blocks of each child.
    static constexpr std::size_t kStartTagRecordBlock = 16384;
    static constexpr std::size_t kStartTagTextBlock = 512;
    static constexpr std::size_t kChildRecordBlock = 2048;
    static constexpr std::size_t kChildTextBlock = 512;

    // A node of the arena with tag and an array of attributeCount parsed records after it.
    VELSpecXMLNode* NewNode(char* tag, std::size_t attributeCount);
    // Starts the node of a start tag, with room for a few records.
    OpenNode OpenNodeRecords();
    // Adds an attribute to open when its room is used up: moves the node to a larger room,
    // or beyond the most parsed records a node counts keeps the attribute for later.
    void AddAttributeSlow(OpenNode& open, char* name, char* value);
    // Makes the node of open with tag.
    VELSpecXMLNode* CloseNode(const OpenNode& open, char* tag);
    // Collects the character data [start, end) into the top element's piece: a first run is
    // kept as a run of the text, further runs make it a text joined in the arena.
    void CollectCharacterData(std::size_t start, std::size_t end);
    void EndPiece();
    void CloseTop();
    // Follows the rules from the offset at until the text ends or, after a tag, no more than
    // pauseDepth_ elements are open; true in the second case, with at after that tag.
    bool Parse(std::size_t& at);
    // Reads the start tag at start (its '<'); returns the offset after it, or the offset of
    // the NUL when the text ends inside it. The offsets of the parse travel in registers: each
    // step waits for the one before.
    std::size_t ParseStartTag(std::size_t start);
    void AppendChild(VELSpecXMLNode* parent, VELSpecXMLNode* child);

    const char* text_;
    std::size_t length_;  // the offset of the text's NUL
    bool copied_;         // whether the tree's texts lie in a copy of the text
    char* copy_ = nullptr;
    std::size_t copyEnd_ = 0;  // bytes of the copy made so far
    // Without a copy: the last block of the text, with zeros after its NUL for the scanner,
    // and the short texts met.
    alignas(16) char lastBlock_[kWindow] = {};
    std::vector<velxml_parse::ShortText> shortTexts_;
    // With a session: the element alone is parsed, the parse ends with it.
    VELSpecXMLParseSession::Table* session_ = nullptr;
    std::size_t elementLength_ = 0;
    // The parse pauses when no more than this many elements are open (the pseudo-root counts):
    // 0 for a whole text, 1 for an element alone, 2 for its children one at a time.
    std::size_t pauseDepth_ = 0;
    // Whether character data is collected into the nodes' contents.
    bool collect_ = true;
    VELSpecXMLNodeArena* arena_ = nullptr;
    VELSpecXMLNode* root_ = nullptr;
    // The open elements, and the character data texts of the open elements, each element's in
    // document order after those of its parent: the element's content is its run of them
    // joined. The parser's own lists, or a session's lent to it.
    std::vector<OpenElement> ownOpen_;
    std::vector<PieceText> ownPieces_;
    std::vector<OpenElement>& open_;
    std::vector<PieceText>& pieces_;
    // The character data of the top element since its last child (or its start): none, one
    // run of the text [runStart_, runEnd_), or several runs joined in the arena's open text
    // (a dropped '<' lies between them).
    enum class Piece { kNone, kRun, kJoined };
    Piece piece_ = Piece::kNone;
    std::size_t runStart_ = 0;
    std::size_t runEnd_ = 0;
    StartTagScanner tagScanner_;
};

void VELSpecXMLNodeParser::CopyUpTo(std::size_t offset) {
    std::size_t until = offset + kCopyStep;
    if (until > length_) until = length_;
    until += 1;  // with the NUL
    std::memcpy(copy_ + copyEnd_, text_ + copyEnd_, until - copyEnd_);
    copyEnd_ = until;
}

inline char* VELSpecXMLNodeParser::TextOf(std::size_t start, std::size_t end) {
    constexpr char kMark = VELSpecXMLAttribute::kParsedValueMark;
    const std::size_t length = end - start;
    const char* text = text_ + start;
    if (session_ != nullptr && length < 16 && start + 16 <= length_ + 1)
        return arena_->CopyShortMarkedText(text, length, kMark);
    if (length >= 16 || session_ != nullptr)
        return arena_->CopyMarkedText(text, length, kMark, start + 8 <= length_ + 1);
    return velxml_parse::ShareShortText(shortTexts_, *arena_, text, length,
                                        start + 16 <= length_ + 1, kMark);
}

inline char* VELSpecXMLNodeParser::FindExpectedName(
    const VELSpecXMLParseSession::Table::ExpectedName& expected, std::size_t at,
    std::size_t& nameEnd) const {
    using Expected = VELSpecXMLParseSession::Table::ExpectedName;
    if (expected.name == nullptr || at + Expected::kBytes > length_ + 1 ||
        !expected.Matches(text_ + at))
        return nullptr;
    // The name's bytes hold none that ends a name, and the '=' after them ends it.
    nameEnd = at + 1 + expected.length;
    return expected.name;
}

void VELSpecXMLNodeParser::NoteExpectedName(VELSpecXMLParseSession::Table::ExpectedName& expected,
                                            char* name, std::size_t pieceEnd, std::size_t start,
                                            std::size_t end) const {
    using Expected = VELSpecXMLParseSession::Table::ExpectedName;
    expected.name = nullptr;
    // The name one space after the piece before, and the '="' after it.
    const std::size_t bytes = end + 2 - pieceEnd;
    if (start != pieceEnd + 1 || text_[pieceEnd] != ' ' || bytes > Expected::kBytes ||
        pieceEnd + Expected::kBytes > length_ + 1 || text_[end] != '=' || text_[end + 1] != '"')
        return;
    expected.Note(name, end - start, text_ + pieceEnd, bytes);
}

inline const char* VELSpecXMLNodeParser::StartTagScanner::BlockAt(std::size_t base) {
    if (!parser_.copied_) {
        // The text itself up to its last whole block; that one with zeros after the NUL.
        if (base + kWindow <= parser_.length_ + 1) return parser_.text_ + base;
        if (parser_.lastBlock_[0] == '\0')
            std::memcpy(parser_.lastBlock_, parser_.text_ + base, parser_.length_ + 1 - base);
        return parser_.lastBlock_;
    }
    if (base + kWindow > parser_.copyEnd_ && parser_.copyEnd_ <= parser_.length_)
        parser_.CopyUpTo(base + kWindow);
    return parser_.copy_ + base;
}

inline void VELSpecXMLNodeParser::StartTagScanner::SetMasks(std::size_t base,
                                                            const BlockClasses& classes) {
    // The NUL and the zeros after it: only the last block of the text has them.
    std::uint64_t nul = 0;
    if (base + kWindow > parser_.length_) nul = ~std::uint64_t{0} << (parser_.length_ - base);
    masks_[kNameEnd] = ~classes.plain | classes.equalsOrGreater;
    masks_[kValueEnd] = classes.quoteOrGreater | nul;
    masks_[kNotSkipped] = classes.plain | nul;
    base_ = base;
}

void VELSpecXMLNodeParser::StartTagScanner::Load(std::size_t base) {
#if defined(VELXML_SIMD_AVX2)
    if (kHasAvx2) {
        LoadAvx2(base);
        return;
    }
#endif
    SetMasks(base, ClassifyBlock(BlockAt(base)));
}

#if defined(VELXML_SIMD_AVX2)
__attribute__((target("avx2"))) void VELSpecXMLNodeParser::StartTagScanner::LoadAvx2(
    std::size_t base) {
    SetMasks(base, ClassifyBlockAvx2(BlockAt(base)));
}
#endif

inline VELSpecXMLNode* VELSpecXMLNodeParser::NewNode(char* tag, std::size_t attributeCount) {
    void* memory =
        arena_->Allocate(sizeof(VELSpecXMLNode) + attributeCount * sizeof(VELSpecXMLAttribute));
    arena_->AddNode();
    return new (memory) VELSpecXMLNode(tag, arena_);
}

inline void VELSpecXMLNodeParser::AppendChild(VELSpecXMLNode* parent, VELSpecXMLNode* child) {
    // The creation reference becomes the tree's reference on child.
    child->previous_ = parent->lastChild_;
    if (parent->lastChild_ != nullptr)
        parent->lastChild_->next_ = child;
    else
        parent->firstChild_ = child;
    parent->lastChild_ = child;
}

inline VELSpecXMLNodeParser::OpenNode VELSpecXMLNodeParser::OpenNodeRecords() {
    constexpr std::size_t kFewRecords = 16;
    char* node =
        arena_->OpenRecord(sizeof(VELSpecXMLNode) + kFewRecords * sizeof(VELSpecXMLAttribute));
    auto* records = reinterpret_cast<VELSpecXMLAttribute*>(node + sizeof(VELSpecXMLNode));
    std::size_t room =
        static_cast<std::size_t>(arena_->RecordsEnd() - reinterpret_cast<char*>(records)) /
        sizeof(VELSpecXMLAttribute);
    return OpenNode{node, records, 0, room < kMostParsedAttributes ? room : kMostParsedAttributes};
}

void VELSpecXMLNodeParser::AddAttributeSlow(OpenNode& open, char* name, char* value) {
    // A start tag with more attributes than a node counts (some 4 billion, over 100 GB of
    // records) is treated as memory running out: the parse gives null. No test reaches it.
    if (open.count == kMostParsedAttributes) throw std::bad_alloc();
    // Twice the room keeps the moves of a long start tag amortised constant per record.
    std::size_t room = 2 * open.room;
    if (room > kMostParsedAttributes) room = kMostParsedAttributes;
    char* node = arena_->OpenRecord(sizeof(VELSpecXMLNode) + room * sizeof(VELSpecXMLAttribute));
    auto* records = reinterpret_cast<VELSpecXMLAttribute*>(node + sizeof(VELSpecXMLNode));
    for (std::size_t i = 0; i < open.count; ++i) {
        const VELSpecXMLAttribute& old = open.records[i];
        new (records + i) VELSpecXMLAttribute(old.name_, old.value_, VELSpecXMLAttribute::Parsed{});
    }
    open = OpenNode{node, records, open.count, room};
    new (records + open.count++) VELSpecXMLAttribute(name, value, VELSpecXMLAttribute::Parsed{});
}

inline VELSpecXMLNode* VELSpecXMLNodeParser::CloseNode(const OpenNode& open, char* tag) {
    arena_->CommitRecord(sizeof(VELSpecXMLNode) + open.count * sizeof(VELSpecXMLAttribute));
    arena_->AddNode();
    auto* node = new (open.node) VELSpecXMLNode(tag, arena_);
    node->parsedAttributeCount_ = static_cast<std::uint32_t>(open.count);
    return node;
}

inline void VELSpecXMLNodeParser::CollectCharacterData(std::size_t start, std::size_t end) {
    switch (piece_) {
        case Piece::kNone:
            runStart_ = start;
            runEnd_ = end;
            piece_ = Piece::kRun;
            break;
        case Piece::kRun:
            arena_->BeginJoinedText();
            arena_->AppendJoinedText(text_ + runStart_, runEnd_ - runStart_);
            arena_->AppendJoinedText(text_ + start, end - start);
            piece_ = Piece::kJoined;
            break;
        case Piece::kJoined:
            arena_->AppendJoinedText(text_ + start, end - start);
            break;
    }
}

// The collected run becomes the first content of the top element when it has no child yet,
// else the father node content of its last child.
void VELSpecXMLNodeParser::EndPiece() {
    if (piece_ == Piece::kNone) return;
    OpenElement& top = open_.back();
    std::size_t length;
    char* piece;
    if (piece_ == Piece::kRun) {
        length = runEnd_ - runStart_;
        piece = EndRunText(runStart_, runEnd_);
    } else {
        length = arena_->JoinedTextLength();
        piece = arena_->EndJoinedText();
    }
    piece_ = Piece::kNone;
    top.contentLength += length;
    pieces_.push_back(PieceText{piece, length});
    VELSpecXMLNode* node = top.node;
    if (node->lastChild_ == nullptr)
        node->firstContent_ = piece;
    else
        node->lastChild_->fatherNodeContent_ = piece;
}

// The content is the first content and the father node contents of the children, joined.
void VELSpecXMLNodeParser::CloseTop() {
    EndPiece();
    OpenElement top = open_.back();
    open_.pop_back();
    VELSpecXMLNode* node = top.node;
    if (node == root_) return;  // the pseudo-root's content is never seen
    if (node->firstChild_ == nullptr) {
        node->content_ = node->firstContent_ != nullptr ? node->firstContent_ : kEmptyText;
        pieces_.resize(top.firstPiece);
        return;
    }
    if (top.contentLength == 0) {
        node->content_ = kEmptyText;
    } else {
        arena_->BeginJoinedText();
        for (std::size_t i = top.firstPiece; i < pieces_.size(); ++i)
            arena_->AppendJoinedText(pieces_[i].text, pieces_[i].length);
        node->content_ = arena_->EndJoinedText();
    }
    pieces_.resize(top.firstPiece);
}

inline std::size_t VELSpecXMLNodeParser::FindLess(std::size_t from) const {
    return FindLessIn(text_, from, length_);
}

std::size_t VELSpecXMLNodeParser::ParseStartTag(std::size_t start) {
    EndPiece();
    const char* text = text_;
    StartTagScanner& scan = tagScanner_;
    std::size_t nameStart = start + 1;
    // Without a copy, the parse reads the text itself: names and values are short, and a look
    // at 16 bytes finds the end of most of them, so where a name is expected the scanner is
    // mostly not needed at all. With one, the scanner's blocks make the copy that the NULs go
    // into.
    const bool direct = !copied_;
    // A tag name ends as an attribute name does, but for the '='.
    std::size_t at;
    if (direct) {
        at = FindNameEnd(text, nameStart, length_);
    } else {
        at = scan.Next(StartTagScanner::kNameEnd, nameStart);
        while (text[at] == '=') at = scan.Next(StartTagScanner::kNameEnd, at + 1);
    }
    std::size_t tagLength = at - nameStart;
    std::size_t nameEnd = at;
    OpenNode open = OpenNodeRecords();
    // With a session, each name is first looked for where the last tags had it.
    char* tag = nullptr;
    VELSpecXMLParseSession::Table::ExpectedName* expected = nullptr;
    if (session_ != nullptr) {
        tag = NameOf(nameStart, nameEnd);
        expected = session_->OrderOf(tag).names;
    }
    const VELSpecXMLParseSession::Table::ExpectedName* const lastExpected =
        expected != nullptr ? expected + VELSpecXMLParseSession::Table::kExpectedNames : nullptr;

    // Every scan below stops at the first '>', which is therefore the tag end, or at the NUL.
    std::size_t tagEnd;
    for (;;) {
        const std::size_t pieceEnd = at;
        std::size_t attributeStart;
        std::size_t attributeEnd;
        char* name = expected != lastExpected ? FindExpectedName(*expected, pieceEnd, attributeEnd)
                                              : nullptr;
        if (name != nullptr) {
            attributeStart = pieceEnd + 1;
            at = attributeEnd + 1;  // at the '"' after the '='
        } else {
            // Pieces are mostly one space apart: stepping over it directly keeps the scanner's
            // search off the chain of offsets that each step waits for.
            if (text[at] == ' ' && static_cast<signed char>(text[at + 1]) > 32)
                ++at;
            else if (text[at] != '>')
                at = scan.Next(StartTagScanner::kNotSkipped, at);
            if (text[at] == '\0' || text[at] == '>') {
                tagEnd = at;
                break;
            }
            // A "/" before the '>' is a name that the '>' ends, with no value.
            if (text[at] == '/' && text[at + 1] == '>') {
                tagEnd = at + 1;
                break;
            }
            attributeStart = at;
            at = scan.Next(StartTagScanner::kNameEnd, at);
            attributeEnd = at;
            // Whatever lies between the name and the next double quote is skipped.
            if (text[at] == '=' && text[at + 1] == '"')
                ++at;
            else
                at = scan.Next(StartTagScanner::kValueEnd, at);
            if (text[at] != '"') {
                tagEnd = at;
                break;
            }
        }
        std::size_t valueStart = ++at;
        // Most values are short: one look finds their end, and their copy takes one move.
        bool shortValue = false;
        if (!direct)
            at = scan.Next(StartTagScanner::kValueEnd, at);
        else if (at + 16 > length_)
            at = FindValueEnd(text, at, length_);
        else if (ValueEndsWithin16(text, at))
            shortValue = true;
        else
            at = FindValueEnd(text, at + 16, length_);
        if (text[at] != '"') {  // no closing quote before the tag end: dropped
            tagEnd = at;
            break;
        }
        // The NULs go into the copy only, behind the scanner's blocks.
        if (name == nullptr) {
            name = EndStartTagName(attributeStart, attributeEnd);
            if (expected != lastExpected)
                NoteExpectedName(*expected, name, pieceEnd, attributeStart, attributeEnd);
        }
        if (expected != lastExpected) ++expected;
        char* value = shortValue && session_ != nullptr
                          ? arena_->CopyShortMarkedText(text + valueStart, at - valueStart,
                                                        VELSpecXMLAttribute::kParsedValueMark)
                          : EndStartTagText(valueStart, at);
        if (open.count < open.room)
            new (open.records + open.count++)
                VELSpecXMLAttribute(name, value, VELSpecXMLAttribute::Parsed{});
        else
            AddAttributeSlow(open, name, value);
        ++at;
    }

    VELSpecXMLNode* node =
        CloseNode(open, tag != nullptr ? tag : EndStartTagName(nameStart, nameEnd));
    AppendChild(open_.back().node, node);

    if (text[tagEnd] == '\0') {  // the text ends inside the start tag
        node->content_ = kEmptyText;
        return tagEnd;
    }
    if (text[tagEnd - 1] == '/') return tagEnd + 1;  // empty-element tag: no content at all
    open_.push_back(OpenElement{node, tagLength, 0, pieces_.size()});
    return tagEnd + 1;
}

bool VELSpecXMLNodeParser::Parse(std::size_t& at) {
    const char* text = text_;
    std::size_t pos = at;
    while (text[pos] != '\0') {
        if (text[pos] != '<') {
            if (!collect_) {
                pos = FindLess(pos);
                continue;
            }
            // Most runs between elements are a blank or two: looked at byte by byte, their
            // end is foreseen instead of waited for.
            std::size_t end = pos + 1;
            if (text[end] != '<' && text[end] != '\0') {
                ++end;
                if (text[end] != '<' && text[end] != '\0') end = FindLess(end);
            }
            CollectCharacterData(pos, end);
            pos = end;
            continue;
        }
        if (text[pos + 1] == '/') {
            const OpenElement& top = open_.back();
            std::size_t t = top.tagLength;
            // The compare stops at the first unequal byte, so at a NUL of the text; the
            // words are read only where the text is known to hold them.
            bool same = t >= 4 && t <= 16 && pos + 2 + t <= length_
                            ? SameShortBytes(text + pos + 2, top.node->tag_, t)
                            : SameBytes(text + pos + 2, top.node->tag_, t);
            if (same) {
                CloseTop();
                // The byte after the name is taken for the '>' without being looked at;
                // only the NUL is not stepped over, so that the parse ends there.
                pos += t + 2;
                if (text[pos] != '\0') ++pos;
                // A top-level end tag whose name begins with XML closes the pseudo-root.
                if (open_.empty()) break;
                // An element parsed alone ends the parse, or pauses it.
                if (open_.size() <= pauseDepth_) {
                    at = pos;
                    return true;
                }
                continue;
            }
            // Not the open element's end tag: the '<' is dropped, the rest is text.
            ++pos;
            continue;
        }
        pos = ParseStartTag(pos);
        if (open_.size() <= pauseDepth_) {  // an empty element alone, or a pause
            at = pos;
            return true;
        }
    }
    at = pos;
    return false;
}

VELSpecXMLNode* VELSpecXMLNodeParser::Run() {
    // Records take about twice the text; a large text starts with the largest block.
    std::size_t firstBlock = 2 * (session_ != nullptr ? elementLength_ : length_) + 1024;
    if (firstBlock > VELSpecXMLNodeArena::kLargestBlockSize)
        firstBlock = VELSpecXMLNodeArena::kLargestBlockSize;
    // An element alone takes its storage from the session's stack; its values need less
    // than half its size.
    arena_ = session_ != nullptr
                 ? VELSpecXMLNodeArena::Create(firstBlock, elementLength_ / 2 + 64, session_->stack)
                 : VELSpecXMLNodeArena::Create(firstBlock);
    arena_->AddNode();  // the parser's own hold, dropped at the end
    VELSpecXMLNode* first = nullptr;
    try {
        if (copied_) {
            copy_ = arena_->AllocateCopy(length_ + 1 + kWindow);
            std::memset(copy_ + length_ + 1, 0, kWindow);
        } else if (session_ == nullptr) {
            shortTexts_.resize(std::size_t{1} << velxml_parse::kShortTextBits);
        }
        // An element alone takes its text block here, before its record block, which so lies
        // on top of the stack and gives back what the element leaves of it (TrimLastBlock).
        root_ = NewNode(arena_->CopyText("XML", 3), 0);
        open_.reserve(64);
        open_.push_back(OpenElement{root_, 3, 0, 0});
        std::size_t pos = 0;
        Parse(pos);
        while (!open_.empty()) CloseTop();
        arena_->TrimLastBlock();
        first = root_->firstChild_;
        // The caller's reference; the tree stays untouched.
        if (first != nullptr) ++first->refCount_;
    } catch (const std::bad_alloc&) {
        first = nullptr;
    }
    if (root_ != nullptr) root_->Release();
    if (first != nullptr) arena_->SetTop(first);
    arena_->ReleaseNode();
    return first;
}

VELSpecXMLNode* VELSpecXMLNodeParser::RunStart(VELSpecXMLChildCursor& cursor) {
    pauseDepth_ = 2;
    collect_ = false;
    // The start tag's records (the block trimmed when the tag is read) and its few values;
    // the children's blocks follow (SetNextBlockSizes below).
    std::size_t firstBlock = 2 * elementLength_ + 1024;
    if (firstBlock > kStartTagRecordBlock) firstBlock = kStartTagRecordBlock;
    std::size_t firstTextBlock = elementLength_ / 2 + 64;
    if (firstTextBlock > kStartTagTextBlock) firstTextBlock = kStartTagTextBlock;
    arena_ = VELSpecXMLNodeArena::Create(firstBlock, firstTextBlock, session_->stack);
    arena_->AddNode();  // the parser's own hold, dropped at the end
    VELSpecXMLNode* element = nullptr;
    // The pseudo-root lives here, not in the storage that stays with the element: it is gone
    // when the start tag is read (a parsed node frees no memory of its own).
    alignas(VELSpecXMLNode) unsigned char rootStorage[sizeof(VELSpecXMLNode)];
    try {
        // The text block first, so that the record block lies on top (as in Run).
        root_ = new (rootStorage) VELSpecXMLNode(arena_->CopyText("XML", 3), arena_);
        arena_->AddNode();
        open_.reserve(64);
        open_.push_back(OpenElement{root_, 3, 0, 0});
        std::size_t pos = 0;
        const bool paused = Parse(pos);
        element = root_->firstChild_;
        if (element == nullptr) throw std::bad_alloc();  // a start tag always makes one
        cursor = VELSpecXMLChildCursor();
        if (paused && open_.size() == 2) {
            // The element's start tag alone: its children follow.
            cursor.next = pos;
            cursor.more = true;
            tagScanner_.Keep(session_->scanned);
            element->content_ = kEmptyText;
        } else {
            while (!open_.empty()) CloseTop();
        }
        arena_->TrimLastBlock();
        ++element->refCount_;  // the caller's; the tree stays untouched
    } catch (const std::bad_alloc&) {
        if (root_ != nullptr) root_->Release();
        arena_->ReleaseNode();
        throw;
    }
    root_->Release();
    arena_->SetTop(element);
    arena_->ReleaseNode();
    arena_->SetNextBlockSizes(kChildRecordBlock, kChildTextBlock);
    arena_->KeepPoint();
    return element;
}

VELSpecXMLNode* VELSpecXMLNodeParser::RunNext(VELSpecXMLNode* element,
                                              VELSpecXMLChildCursor& cursor) {
    pauseDepth_ = 2;
    collect_ = false;
    arena_ = element->arena();
    // The element holds its last child only, which goes with its storage. Untouched, the
    // child's nodes own nothing outside it, as for a whole tree; else they go one by one, and
    // the storage stays when a node of the tree is held from outside (one of the child's may
    // be).
    const auto dropChild = [&] {
        VELSpecXMLNode* child = element->firstChild_;
        if (child == nullptr) return;
        element->firstChild_ = nullptr;
        element->lastChild_ = nullptr;
        child->previous_ = nullptr;
        child->next_ = nullptr;
        const bool touched = arena_->Touched();
        if (touched || VELSpecXMLAnyParsedValueReplaced()) child->Release();
        if (!touched) arena_->BackToPoint();
    };
    dropChild();
    if (!cursor.more) return nullptr;
    // The element open under a pseudo-root that is never reached: the parse pauses first.
    open_.push_back(OpenElement{nullptr, 0, 0, 0});
    // A tag is a name of the session's, which holds no NUL.
    open_.push_back(OpenElement{element, std::strlen(element->tag_), 0, 0});
    try {
        std::size_t pos = cursor.next;
        tagScanner_.TakeBack(session_->scanned);
        if (Parse(pos) && open_.size() == 2) {
            cursor.next = pos;
            tagScanner_.Keep(session_->scanned);
        } else {
            while (!open_.empty()) CloseTop();
            cursor.more = false;
        }
        arena_->TrimLastBlock();
    } catch (const std::bad_alloc&) {
        // The child read so far goes; the element stays as it was.
        dropChild();
        cursor.more = false;
        throw;
    }
    return element->firstChild_;
}

namespace {

// Null when memory runs out: no exception leaves the library.
VELSpecXMLNode* ParseText(const char* text, bool copied = true) {
    try {
        VELSpecXMLNodeParser parser(text, copied);
        return parser.Run();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

VELSpecXMLNode* VELSpecXMLNode::CreateFromStream(const char* text) {
    return ParseText(text);
}

VELSpecXMLNode* VELSpecXMLNode::CreateFromFile(const char* path) {
    if (path == nullptr || VELFileAccess(path, 0) != 0) return nullptr;
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return nullptr;
    std::vector<char> buffer;
    struct stat status;
    try {
        std::size_t expected = 0;
        if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
            expected = static_cast<std::size_t>(status.st_size);
        std::size_t used = 0;
        buffer.resize(expected + 4097);
        // A read error ends the loop like the end of the file.
        for (;;) {
            if (buffer.size() - used < 4097) buffer.resize(buffer.size() * 2);
            std::size_t room = buffer.size() - used - 1;
            std::size_t got = std::fread(buffer.data() + used, 1, room, file);
            used += got;
            if (got < room) break;
        }
        std::fclose(file);
        file = nullptr;
        if (used == 0) return nullptr;
        buffer[used] = '\0';
        // An embedded NUL ends the text.
        return ParseText(buffer.data());
    } catch (const std::bad_alloc&) {
        if (file != nullptr) std::fclose(file);
        return nullptr;
    }
}

VELSpecXMLNode* VELCreateCompactSpecXMLTree(const char* text) {
    return ParseText(text, false);
}

bool VELGetSpecXMLTreeStorage(const VELSpecXMLNode& node, VELSpecXMLTreeStorage& storage) {
    const VELSpecXMLNodeArena* arena = VELSpecXMLNodeParser::ArenaOf(node);
    if (arena == nullptr) return false;
    storage.copyBytes = arena->CopyBytes();
    storage.recordBytes = arena->RecordBlockBytes();
    storage.textBytes = arena->TextBlockBytes();
    return true;
}

VELSpecXMLParseSession::VELSpecXMLParseSession() noexcept = default;

VELSpecXMLParseSession::~VELSpecXMLParseSession() {
    delete table_;
}

VELSpecXMLParseSession::Table& VELSpecXMLParseSession::Start() {
    if (table_ == nullptr) {
        auto table = std::make_unique<Table>();
        table->shortNames.resize(std::size_t{1} << velxml_parse::kShortTextBits);
        table->longNames.resize(std::size_t{1} << Table::kLongNameBits);
        table->names = VELSpecXMLNodeArena::Create(4096);
        table_ = table.release();
    }
    return *table_;
}

VELSpecXMLNode* VELSpecXMLParseSession::ParseElement(const char* text, std::size_t length,
                                                     std::size_t elementLength) {
    VELSpecXMLNodeParser parser(text, length, Start(), elementLength);
    VELSpecXMLNode* element = parser.Run();
    if (element == nullptr) throw std::bad_alloc();  // a start tag always makes an element
    return element;
}

VELSpecXMLNode* VELSpecXMLParseSession::ParseElementStart(const char* text, std::size_t length,
                                                          std::size_t elementLength,
                                                          VELSpecXMLChildCursor& cursor) {
    VELSpecXMLNodeParser parser(text, length, Start(), elementLength);
    return parser.RunStart(cursor);
}

VELSpecXMLNode* VELSpecXMLParseSession::ParseNextChild(VELSpecXMLNode* element, const char* text,
                                                       std::size_t length,
                                                       VELSpecXMLChildCursor& cursor) {
    VELSpecXMLNodeParser parser(text, length, *table_, 0);
    return parser.RunNext(element, cursor);
}

std::size_t VELSpecXMLParseSession::NameBytes() const {
    if (table_ == nullptr) return 0;
    return table_->names->TextBlockBytes() +
           table_->shortNames.capacity() * sizeof(velxml_parse::ShortText) +
           table_->longNames.capacity() * sizeof(Table::LongName);
}

std::size_t VELSpecXMLParseSession::StackBytes() const {
    return table_ != nullptr ? table_->stack.Bytes() : 0;
}

namespace {

// The same rules as the parser's (see VELSpecXMLNodeParser), followed as far as the end of
// the element whose children are wanted, with only the open elements' tags kept. The children
// are the root's, or, with a tag, those of the root or of the root's first child when its tag
// is that one (then told in parent). Depths count the open elements, the parser's pseudo-root
// included: the root stands at 1.
bool ScanChildren(const char* text, std::size_t length, const char* tag,
                  std::vector<VELSpecXMLRootChild>& children, VELSpecXMLScanParent& parent) {
    children.clear();
    parent = VELSpecXMLScanParent();
    struct Open {
        const char* tag;
        std::size_t length;
    };
    std::vector<Open> open;
    open.reserve(64);
    open.push_back(Open{"XML", 3});
    bool haveRoot = false;
    const std::size_t tagLength = tag != nullptr ? std::strlen(tag) : 0;
    // The depth of the children; whether the element that holds them is known yet.
    std::size_t childDepth = 2;
    bool placed = tag == nullptr;
    std::size_t pos = 0;
    while (text[pos] != '\0') {
        if (text[pos] != '<') {
            pos = FindLessIn(text, pos, length);
            continue;
        }
        if (text[pos + 1] == '/') {
            const Open top = open.back();
            // As in the parser: the compare stops at the first unequal byte, so at a NUL of
            // the text; the words are read only where the text is known to hold them.
            const bool same = top.length >= 4 && top.length <= 16 && pos + 2 + top.length <= length
                                  ? SameShortBytes(text + pos + 2, top.tag, top.length)
                                  : SameBytes(text + pos + 2, top.tag, top.length);
            if (!same) {
                ++pos;  // not the open element's end tag: character data
                continue;
            }
            open.pop_back();
            pos += top.length + 2;
            if (text[pos] != '\0') ++pos;
            if (open.size() == childDepth) children.back().end = pos;
            // The element that holds the children closed (or the pseudo-root).
            if (open.size() < childDepth) return haveRoot;
            continue;
        }
        const std::size_t nameStart = pos + 1;
        const std::size_t nameEnd = FindNameEnd(text, nameStart, length);
        std::size_t tagEnd = nameEnd;
        if (text[tagEnd] != '>' && text[tagEnd] != '\0') {
            const void* gt = std::memchr(text + tagEnd, '>', length - tagEnd);
            tagEnd = gt != nullptr ? static_cast<std::size_t>(static_cast<const char*>(gt) - text)
                                   : length;
        }
        const std::size_t depth = open.size();
        if (depth == 1) haveRoot = true;
        if (!placed && depth <= 2) {
            // The root, then its first child, may be the element of the tag.
            const bool named = nameEnd - nameStart == tagLength &&
                               std::memcmp(text + nameStart, tag, tagLength) == 0;
            if (named) {
                parent.found = true;
                parent.start = pos;
                parent.tagEnd = tagEnd;
                childDepth = depth + 1;
            }
            placed = named || depth == 2;
        }
        if (depth == childDepth) {
            VELSpecXMLRootChild child;
            child.start = pos;
            child.isClass =
                nameEnd - nameStart == 5 && std::memcmp(text + nameStart, "Class", 5) == 0;
            if (child.isClass) {
                // The attributes as the start tag reader takes them, up to the first "Uuid".
                std::size_t at = nameEnd;
                for (;;) {
                    while (text[at] != '\0' && static_cast<signed char>(text[at]) <= 32) ++at;
                    if (text[at] == '\0' || text[at] == '>') break;
                    const std::size_t attributeStart = at;
                    while (!EndsName(text[at]) && text[at] != '=') ++at;
                    const std::size_t attributeEnd = at;
                    if (text[at] == '=' && text[at + 1] == '"') {
                        ++at;
                    } else {
                        while (text[at] != '\0' && text[at] != '"' && text[at] != '>') ++at;
                    }
                    if (text[at] != '"') break;
                    const std::size_t valueStart = ++at;
                    at = FindValueEnd(text, at, length);
                    if (text[at] != '"') break;
                    if (attributeEnd - attributeStart == 4 &&
                        std::memcmp(text + attributeStart, "Uuid", 4) == 0) {
                        child.hasUuid = true;
                        child.uuidStart = valueStart;
                        child.uuidLength = at - valueStart;
                        break;
                    }
                    ++at;
                }
            }
            children.push_back(child);
        }
        if (text[tagEnd] == '\0') {  // the text ends inside the start tag
            if (depth == childDepth) children.back().end = tagEnd;
            pos = tagEnd;
            break;
        }
        pos = tagEnd + 1;
        if (text[tagEnd - 1] == '/') {  // an empty element
            if (depth == childDepth) children.back().end = pos;
            if (depth < childDepth) return true;  // an empty root, or element of the tag
            continue;
        }
        open.push_back(Open{text + nameStart, nameEnd - nameStart});
    }
    // The text ends inside the open elements, which closes them.
    if (open.size() > childDepth) children.back().end = length;
    return haveRoot;
}

}  // namespace

bool VELScanSpecXMLRootChildren(const char* text, std::size_t length,
                                std::vector<VELSpecXMLRootChild>& children) {
    VELSpecXMLScanParent parent;
    return ScanChildren(text, length, nullptr, children, parent);
}

bool VELScanSpecXMLChildrenUnder(const char* text, std::size_t length, const char* tag,
                                 std::vector<VELSpecXMLRootChild>& children,
                                 VELSpecXMLScanParent& parent) {
    return ScanChildren(text, length, tag, children, parent);
}

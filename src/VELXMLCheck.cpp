// The document check (see VELXMLCheck.h). The format is line-oriented: every tag stands on a
// line of its own, so the check reads line by line, each line as one tag lexed by the parser's
// rules (a tag ends at its first '>', values lie in double quotes), and follows the nesting of
// the elements with a small stack. Every departure becomes one record; the check goes on after
// it where it can, so that one fault gives one record and not a cascade.
#include "VELXMLCheck.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

#include "VELContainerServices.h"
#include "VELUnicodeString.h"
#include "VELXMLGuard.h"
#include "VELXMLServicesText.h"

namespace {

using std::string_view;

constexpr string_view kHeaderLine = "<? xml version=\"1.0\" ?> ";
// Document texts quoted in a message are cut after this many bytes.
constexpr std::size_t kQuotedBytes = 40;
constexpr const char* kLiteralBody =
    "a literal's body is three lines: one 'SpecAttribute' with one 'Value'";

// ---- Texts ----------------------------------------------------------------------------------

// The text between single quotes, cut when long, with control bytes, quotes, backslashes and
// bytes that are not UTF-8 written as escapes, so that a message is one line of valid UTF-8.
std::string Quoted(string_view text) {
    std::string out = "'";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t size = std::min(text.size(), kQuotedBytes);
    for (std::size_t i = 0; i < size;) {
        unsigned char byte = bytes[i];
        std::size_t length = VELUtf8SequenceLength(bytes + i, text.size() - i);
        if (length > 1) {
            out.append(text.data() + i, length);
            i += length;
            continue;
        }
        if (length == 1 && byte >= 0x20 && byte != 0x7F && byte != '\'' && byte != '\\') {
            out += static_cast<char>(byte);
        } else if (byte == '\'' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
        ++i;
    }
    if (text.size() > size) out += "...";
    out += '\'';
    return out;
}

// Names are short: a byte loop after the lengths beats a call.
bool SameName(string_view a, string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

bool IsBlank(char byte) {
    return static_cast<signed char>(byte) <= 32;
}

// ---- Value tables ---------------------------------------------------------------------------

enum class Rule {
    kAny,
    kNonEmpty,
    kUuid,
    kUuidOrEmpty,
    kInteger,
    kFlag,  // "0" or "1"
    kOne,   // "1"
    kKeyword,
    kLiteralKeyword,
    kYesNo,
    kNo,
    kYes,
    kAccess,
    kPublic,
    kFacet,
    kBase64,
    kNumberOfType,  // a value in the encoding of its attribute's Type
};

struct AttributeRule {
    string_view name;
    bool required;
    Rule rule;
};

// The elements of the format, each with its attributes in their order and the bytes that end
// its start tag after the last value's closing quote.
enum class Element {
    kPackage,
    kClass,
    kSpecAttribute,
    kLiteralAttribute,
    kValue,
    kStringValue,
    kTarget,
    kListTarget,
    kLiteralValue,
    kUnknown,  // any other element, and everything inside it: not checked
};

struct ElementRule {
    const char* tag;
    std::vector<AttributeRule> attributes;
    string_view closing;
};

const ElementRule& RuleOf(Element element) {
    static const ElementRule kRules[] = {
        {"Package",
         {{"Uuid", true, Rule::kUuid}, {"Name", true, Rule::kAny}, {"UseNames", true, Rule::kAny}},
         "  > "},
        {"Class",
         {{"Uuid", true, Rule::kUuid},
          {"Name", true, Rule::kAny},
          {"Type", true, Rule::kNonEmpty},
          {"Alias", true, Rule::kAny},
          {"Base64EncodedAlias", true, Rule::kBase64},
          {"UpdateStamp", true, Rule::kInteger},
          {"MustBeRebuilt", true, Rule::kFlag},
          {"SuperRef", false, Rule::kUuid},
          {"SuperName", false, Rule::kAny},
          {"ReferenceRef", false, Rule::kUuid},
          {"Father", false, Rule::kUuid},
          {"UpdateVersion", true, Rule::kInteger},
          {"Literal", false, Rule::kOne}},
         " > "},
        {"SpecAttribute",
         {{"Name", true, Rule::kAny},
          {"Type", true, Rule::kKeyword},
          {"MultiValuated", true, Rule::kYesNo},
          {"Access", true, Rule::kAccess},
          {"UpdateFacet", true, Rule::kFacet},
          {"UpdateStamp", true, Rule::kInteger}},
         " > "},
        {"SpecAttribute",
         {{"Name", true, Rule::kAny},
          {"Type", true, Rule::kLiteralKeyword},
          {"MultiValuated", true, Rule::kNo},
          {"Access", true, Rule::kPublic}},
         " > "},
        {"Value", {{"Value", true, Rule::kNumberOfType}, {"Modified", true, Rule::kNo}}, " /> "},
        {"Value",
         {{"Value", true, Rule::kAny},
          {"Modified", true, Rule::kNo},
          {"Base64EncodedValue", true, Rule::kBase64}},
         " />"},
        {"Target",
         {{"TargetRef", true, Rule::kUuidOrEmpty}, {"Modified", true, Rule::kNo}},
         " /> "},
        {"Target",
         {{"TargetRef", true, Rule::kUuidOrEmpty},
          {"Modified", true, Rule::kNo},
          {"ValUpdateStamp", true, Rule::kInteger}},
         " /> "},
        {"Value", {{"Value", true, Rule::kNumberOfType}, {"Modified", true, Rule::kYes}}, " /> "},
        {"", {}, ""},
    };
    return kRules[static_cast<int>(element)];
}

// The value kinds of the Type keywords.
enum class Kind {
    kUnknown,
    kDouble,
    kBoolean,
    kBinary,
    kString,
    kShared,
    kExternal,
    kComposite,
    kInteger
};

Kind KindOfKeyword(string_view keyword) {
    static const std::pair<string_view, Kind> kKeywords[] = {
        {"Double", Kind::kDouble},       {"Boolean", Kind::kBoolean}, {"Binary", Kind::kBinary},
        {"String", Kind::kString},       {"Shared", Kind::kShared},   {"External", Kind::kExternal},
        {"Composite", Kind::kComposite}, {"Integer", Kind::kInteger},
    };
    for (const auto& [text, kind] : kKeywords) {
        if (text == keyword) return kind;
    }
    return Kind::kUnknown;
}

bool IsReferenceKind(Kind kind) {
    return kind == Kind::kShared || kind == Kind::kComposite;
}

bool IsDigit(char byte) {
    return byte >= '0' && byte <= '9';
}

// The shape of a "%d" text.
enum class IntegerShape { kValid, kMalformed, kOutOfRange };

IntegerShape ReadInteger(string_view text, long long& value) {
    std::size_t i = 0;
    bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    if (i == text.size()) return IntegerShape::kMalformed;
    if (text[i] == '0' && (text.size() > i + 1 || negative)) return IntegerShape::kMalformed;
    long long number = 0;
    bool big = false;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return IntegerShape::kMalformed;
        if (number <= (LLONG_MAX - 9) / 10)
            number = number * 10 + (text[i] - '0');
        else
            big = true;
    }
    if (negative) number = -number;
    if (big || number < INT_MIN || number > INT_MAX) return IntegerShape::kOutOfRange;
    value = number;
    return IntegerShape::kValid;
}

// The shape of a "%.14e" text: one digit, the separator, fourteen digits, "e", a sign and at
// least two exponent digits; or what the C library prints for infinities and NaNs.
enum class DoubleShape { kValid, kComma, kMalformed };

DoubleShape ReadDoubleShape(string_view text) {
    if (text == "inf" || text == "-inf" || text == "nan" || text == "-nan")
        return DoubleShape::kValid;
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() < i + 20) return DoubleShape::kMalformed;
    if (!IsDigit(text[i])) return DoubleShape::kMalformed;
    char separator = text[i + 1];
    if (separator != '.' && separator != ',') return DoubleShape::kMalformed;
    for (std::size_t d = i + 2; d < i + 16; ++d) {
        if (!IsDigit(text[d])) return DoubleShape::kMalformed;
    }
    if (text[i + 16] != 'e' || (text[i + 17] != '+' && text[i + 17] != '-'))
        return DoubleShape::kMalformed;
    for (std::size_t d = i + 18; d < text.size(); ++d) {
        if (!IsDigit(text[d])) return DoubleShape::kMalformed;
    }
    return separator == ',' ? DoubleShape::kComma : DoubleShape::kValid;
}

// Which bytes are hexadecimal digits.
struct HexDigits {
    bool digit[256] = {};
    constexpr HexDigits() {
        for (int c = '0'; c <= '9'; ++c) digit[c] = true;
        for (int c = 'a'; c <= 'f'; ++c) digit[c] = true;
        for (int c = 'A'; c <= 'F'; ++c) digit[c] = true;
    }
};
constexpr HexDigits kHexDigits;

// A UUID name as the UUID text constructor takes it back: 8-4-4-4-12 hexadecimal digits.
bool IsUuidName(string_view text) {
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return false;
    bool hex = true;
    for (std::size_t i = 0; i < 36; ++i) {
        if (i != 8 && i != 13 && i != 18 && i != 23)
            hex &= kHexDigits.digit[static_cast<unsigned char>(text[i])];
    }
    return hex;
}

// ---- The check ------------------------------------------------------------------------------

// One attribute of a start tag, as the lexer found it.
struct Piece {
    string_view name;
    string_view value;
    std::size_t nameOffset;
    std::size_t valueOffset;
};

// An element open in the text, with what its end needs to know.
struct OpenElement {
    Element element;
    string_view tag;
    std::size_t offset;          // its '<'
    Kind kind = Kind::kUnknown;  // an attribute's value kind
    bool list = false;           // an attribute's MultiValuated="Yes"
    bool literal = false;        // a Class with Literal="1"
    int children = 0;            // attribute elements of a Class, values of an attribute
};

struct PendingTarget {
    string_view uuid;
    std::size_t offset;
};

// A record that names the line of an earlier place, filled in with the other lines.
struct LaterLine {
    std::size_t record;
    std::size_t offset;
};

class Checker {
public:
    Checker(const char* text, std::size_t length, std::vector<VELXMLCheckRecord>& records)
        : text_(text), length_(length), records_(records) {}

    void Run();

private:
    // ---- Records: placed by offset; lines and columns are counted once, at the end ----
    void Add(VELXMLCheckSeverity severity, VELXMLCheckCategory category, std::size_t offset,
             std::string message) {
        VELXMLCheckRecord record;
        record.severity = severity;
        record.category = category;
        record.offset = offset;
        record.message = std::move(message);
        records_.push_back(std::move(record));
    }
    void Shape(std::size_t offset, std::string message) {
        Add(VELXMLCheckSeverity::kError, VELXMLCheckCategory::kShape, offset, std::move(message));
    }
    void Meaning(std::size_t offset, std::string message) {
        Add(VELXMLCheckSeverity::kError, VELXMLCheckCategory::kMeaning, offset, std::move(message));
    }
    void TextError(std::size_t offset, std::string message) {
        Add(VELXMLCheckSeverity::kError, VELXMLCheckCategory::kText, offset, std::move(message));
    }
    void Warning(VELXMLCheckCategory category, std::size_t offset, std::string message) {
        Add(VELXMLCheckSeverity::kWarning, category, offset, std::move(message));
    }
    // One record, alone, saying that the text is not a feature document.
    void Foreign(std::string message) {
        records_.clear();
        laterLines_.clear();
        TextError(0, "not a feature document: " + message);
        foreign_ = true;
    }

    // ---- Passes ----
    // Whether the text is not a feature document at all; then one record says what it is.
    bool RejectForeignText(std::size_t start);
    void CheckUtf8();
    // Reads the header line at at; returns the offset after it, or at itself when the text
    // begins with an element (the header missing).
    std::size_t CheckHeader(std::size_t at);
    // Reads the tag at at (its '<'); returns the offset at which the next tag should begin.
    std::size_t CheckTag(std::size_t at);
    std::size_t CheckEndTag(std::size_t at);
    std::size_t CheckStartTag(std::size_t at);
    // After a tag's '>' at greater: its blanks, then the line feed. Returns the offset after
    // the line feed, or of the first byte that is not a blank (a record said so).
    std::size_t EndOfLine(std::size_t greater, string_view expected, std::size_t from,
                          string_view tag);
    // Lexes the start tag at at into pieces_. Gives the offset after the last value's closing
    // quote (or the name) in closing, and the offset of the tag's '>' in greater; false when the
    // text ends inside the tag (a record says so) or when it cannot be read on (greater is then
    // where the parser ends it).
    bool LexStartTag(std::size_t at, string_view& tag, std::size_t& closing, std::size_t& greater);
    // The element that a start tag of tag opens under the current top, or false (with a
    // record) when it has no place there.
    bool PlaceStartTag(string_view tag, std::size_t offset, Element& element);
    void CheckAttributes(Element element, string_view tag, OpenElement& opened);
    void CheckValue(const AttributeRule& rule, const Piece& piece, const OpenElement* parent);
    void CheckBase64(const Piece& plain, const Piece& encoded);
    void CloseElement(const OpenElement& element, std::size_t offset);
    void NotClosed(const OpenElement& element, string_view before);
    void Finish();
    void PlaceRecords();

    const Piece* Find(string_view name) const {
        for (const Piece& piece : pieces_) {
            if (SameName(piece.name, name)) return &piece;
        }
        return nullptr;
    }
    std::size_t Find(char byte, std::size_t from) const {
        if (from >= end_) return end_;
        const void* found = std::memchr(text_ + from, byte, end_ - from);
        return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text_)
                                : end_;
    }
    string_view Span(std::size_t from, std::size_t to) const {
        return string_view(text_ + from, to - from);
    }

    const char* text_;
    std::size_t length_;
    std::vector<VELXMLCheckRecord>& records_;
    std::size_t end_ = 0;  // where the parser stops: the first NUL or the length

    bool headerAltered_ = false;
    bool firstElementSeen_ = false;
    bool documentEnded_ = false;  // the end tag of "Package" was read
    bool foreign_ = false;
    std::vector<OpenElement> open_;
    std::vector<Piece> pieces_;
    std::unordered_map<string_view, std::size_t> uuids_;  // Class "Uuid" -> its offset
    std::vector<PendingTarget> targets_;
    std::vector<LaterLine> laterLines_;
    std::string decoded_;
};

bool Checker::RejectForeignText(std::size_t start) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_);
    auto reject = [&](std::string message) {
        Foreign(std::move(message));
        return true;
    };
    if (length_ == 0) return reject("the file is empty");
    // A byte order mark of UTF-16 or UTF-32, or NULs between the first characters.
    if (length_ >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        bool utf32 = length_ >= 4 && bytes[0] == 0xFF && bytes[2] == 0 && bytes[3] == 0;
        return reject(std::string(utf32 ? "UTF-32" : "UTF-16") +
                      " text (it begins with a byte order mark); documents are 8-bit text");
    }
    if (length_ >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] != 0)
        return reject("UTF-32 text (three NUL bytes before the first character)");
    // UTF-16 without a mark: the first two characters each have a NUL byte.
    if (length_ >= 4 && (bytes[0] == 0) != (bytes[1] == 0) &&
        (bytes[0] == 0 ? bytes[2] == 0 && bytes[3] != 0 : bytes[3] == 0 && bytes[2] != 0))
        return reject("UTF-16 text (every other byte is a NUL); documents are 8-bit text");
    // What the file is, is seen from all its bytes: a NUL in a document is a record of its own.
    if (start >= length_) return false;  // nothing to read: the other records say so
    // Binary data: control bytes other than blanks among the first bytes.
    std::size_t sample = std::min<std::size_t>(length_ - start, 512);
    std::size_t controls = 0;
    for (std::size_t i = start; i < start + sample; ++i) {
        unsigned char byte = bytes[i];
        if ((byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t') || byte == 0x7F)
            ++controls;
    }
    if (controls * 20 > sample || (text_[start] != '<' && controls > 0))
        return reject("binary data (control bytes among the first bytes)");
    const void* lineEnd = std::memchr(text_ + start, '\n', length_ - start);
    string_view first =
        Span(start, lineEnd != nullptr
                        ? static_cast<std::size_t>(static_cast<const char*>(lineEnd) - text_)
                        : length_);
    // A NUL in the first line has a record of its own, whatever else the line holds.
    if (first.find('\0') != string_view::npos || first.substr(0, 2) == "<?" ||
        first.substr(0, 6) == "<Class" || first.substr(0, 8) == "<Package")
        return false;
    return reject("it begins with " + Quoted(first) + ", not with " + Quoted(kHeaderLine));
}

void Checker::CheckUtf8() {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text_);
    std::size_t first = end_;
    std::size_t places = 0;
    std::size_t i = 0;
    while (i < end_) {
        // Eight ASCII bytes at a time: documents are mostly ASCII.
        if (i + 8 <= end_) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = VELUtf8SequenceLength(bytes + i, end_ - i);
        if (length == 0) {
            if (first == end_) first = i;
            ++places;
            ++i;
            while (i < end_ && (bytes[i] & 0xC0) == 0x80) ++i;  // one place per broken sequence
            continue;
        }
        i += length;
    }
    if (places == 0) return;
    std::string message = "bytes that are not UTF-8";
    if (places > 1) message += " (" + std::to_string(places) + " places; this is the first)";
    message += ": import keeps them as they are, other tools may not";
    Warning(VELXMLCheckCategory::kText, first, std::move(message));
}

void Checker::Run() {
    const void* nul = std::memchr(text_, '\0', length_);
    end_ =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text_) : length_;
    std::size_t at = 0;
    if (length_ >= 3 && std::memcmp(text_, "\xEF\xBB\xBF", 3) == 0) at = 3;
    if (RejectForeignText(at)) return PlaceRecords();
    if (at == 3)
        TextError(0, "a UTF-8 byte order mark before the header line: the parser reads it as text");
    CheckUtf8();
    uuids_.reserve(end_ / 1024);  // about a kilobyte of text per feature
    at = CheckHeader(at);
    while (at < end_ && !foreign_) at = CheckTag(at);
    if (foreign_) return PlaceRecords();
    if (nul != nullptr)
        TextError(end_, "a NUL byte: the parser stops here and reads none of the " +
                            std::to_string(length_ - end_ - 1) + " bytes after it");
    Finish();
    PlaceRecords();
}

std::size_t Checker::CheckHeader(std::size_t at) {
    std::size_t lineEnd = Find('\n', at);
    string_view line = Span(at, lineEnd);
    if (line == kHeaderLine) {
        if (lineEnd == end_) TextError(lineEnd, "the text ends after the header line");
        return lineEnd + 1;
    }
    if (line.substr(0, 2) != "<?") {
        Shape(at, "the header line " + Quoted(kHeaderLine) + " is missing");
        return at;
    }
    if (lineEnd == end_ && kHeaderLine.substr(0, line.size()) == line) {
        TextError(lineEnd, "the text ends inside the header line");
        return lineEnd;
    }
    std::size_t differ = 0;
    while (differ < line.size() && differ < kHeaderLine.size() &&
           line[differ] == kHeaderLine[differ])
        ++differ;
    headerAltered_ = true;
    Shape(at + differ,
          "an altered header line " + Quoted(line) + ": it must be " + Quoted(kHeaderLine));
    return lineEnd + 1;
}

std::size_t Checker::CheckTag(std::size_t at) {
    if (text_[at] == '\n') {
        Shape(at, "an empty line: every line of a document is one tag");
        return at + 1;
    }
    if (text_[at] != '<') {
        // Up to the next tag or line: an indented tag is still read.
        std::size_t lineEnd = Find('\n', at);
        std::size_t less = Find('<', at);
        std::size_t stop = std::min(lineEnd, less);
        Shape(at, "text outside the tags: " + Quoted(Span(at, stop)));
        return stop == lineEnd ? lineEnd + 1 : stop;
    }
    if (documentEnded_) {
        Shape(at, "a tag after the end tag of 'Package', where the document ends");
        documentEnded_ = false;  // said once
    }
    if (at + 1 < end_ && text_[at + 1] == '/') return CheckEndTag(at);
    return CheckStartTag(at);
}

std::size_t Checker::EndOfLine(std::size_t greater, string_view expected, std::size_t from,
                               string_view tag) {
    std::size_t at = greater + 1;
    while (at < end_ && text_[at] != '\n' && IsBlank(text_[at])) ++at;
    string_view found = Span(from, at);
    if (found != expected || (at < end_ && text_[at] != '\n')) {
        Shape(from, "the tag " + Quoted(tag) + " must end with " + Quoted(expected) +
                        " and a line feed, not " +
                        Quoted(Span(from, std::min(Find('\n', at), at + 8))));
    }
    if (at == end_) {
        TextError(at, "the text ends without the line feed after the tag " + Quoted(tag));
        return at;
    }
    return text_[at] == '\n' ? at + 1 : at;
}

void Checker::NotClosed(const OpenElement& element, string_view before) {
    Shape(element.offset, Quoted(element.tag) + " is not closed before " + Quoted(before));
}

std::size_t Checker::CheckEndTag(std::size_t at) {
    std::size_t greater = Find('>', at);
    std::size_t lineEnd = Find('\n', at);
    if (greater > lineEnd || greater == end_) {
        if (lineEnd == end_) {
            TextError(end_, "the text ends inside the end tag " + Quoted(Span(at, end_)));
            return end_;
        }
        Shape(at, "the end tag " + Quoted(Span(at, lineEnd)) + " has no '>' on its line");
        return lineEnd + 1;
    }
    string_view tag = Span(at + 2, greater);
    string_view whole = Span(at, greater + 1);
    std::size_t next = EndOfLine(greater, ">", greater, whole);
    // An end tag closes its element and any left open inside it.
    for (std::size_t depth = open_.size(); depth-- > 0;) {
        if (tag != open_[depth].tag) continue;
        while (open_.size() > depth + 1) {
            NotClosed(open_.back(), whole);
            open_.pop_back();
        }
        OpenElement closed = open_.back();
        open_.pop_back();
        CloseElement(closed, at);
        if (closed.element == Element::kPackage) documentEnded_ = true;
        return next;
    }
    // Inside an unknown element the parser reads it as text, and nothing there is checked.
    if (!open_.empty() && open_.back().element == Element::kUnknown) return next;
    Shape(at, "the end tag " + Quoted(whole) +
                  " closes no open element (the parser reads it "
                  "as text)");
    return next;
}

bool Checker::LexStartTag(std::size_t at, string_view& tag, std::size_t& closing,
                          std::size_t& greater) {
    pieces_.clear();
    greater = end_;  // until the tag's '>' is found
    std::size_t p = at + 1;
    while (p < end_ && !IsBlank(text_[p]) && text_[p] != '>') ++p;
    tag = Span(at + 1, p);
    auto endsInside = [&]() {
        TextError(at, "the text ends inside the start tag of " + Quoted(tag));
        return false;
    };
    // The tag ends at its first '>': every byte read below up to it is searched for one.
    for (;;) {
        // The blanks before the next piece, then an attribute name or the tag's end.
        std::size_t blanks = p;
        while (blanks < end_ && IsBlank(text_[blanks])) ++blanks;
        if (blanks >= end_) return endsInside();
        char next = text_[blanks];
        if (next == '>' || next == '/') {
            greater = next == '>' ? blanks : Find('>', blanks);
            if (greater == end_) return endsInside();
            closing = p;
            return true;
        }
        std::size_t nameEnd = blanks;
        while (nameEnd < end_ && !IsBlank(text_[nameEnd]) && text_[nameEnd] != '=' &&
               text_[nameEnd] != '"' && text_[nameEnd] != '>')
            ++nameEnd;
        string_view name = Span(blanks, nameEnd);
        if (blanks != p + 1 || text_[p] != ' ') {
            Shape(p, (pieces_.empty() ? std::string("the tag name and the first attribute")
                                      : "two attributes") +
                         " are separated by one blank, not by " + Quoted(Span(p, blanks)) +
                         " (before " + Quoted(name) + ")");
        }
        if (nameEnd + 1 >= end_) return endsInside();
        if (text_[nameEnd] != '=' || text_[nameEnd + 1] != '"') {
            greater = Find('>', nameEnd);
            if (greater == end_) return endsInside();
            Shape(nameEnd, "'=\"' must follow the attribute name " + Quoted(name));
            return false;
        }
        std::size_t valueStart = nameEnd + 2;
        std::size_t quote = Find('"', valueStart);
        if (quote == end_) {
            TextError(valueStart - 1, "the text ends inside the value of " + Quoted(name));
            return false;
        }
        if (const void* inside = std::memchr(text_ + valueStart, '>', quote - valueStart)) {
            Shape(static_cast<std::size_t>(static_cast<const char*>(inside) - text_),
                  "a '>' inside the value of " + Quoted(name) +
                      ": the parser ends the tag there and drops the attribute");
        }
        pieces_.push_back(Piece{name, Span(valueStart, quote), blanks, valueStart});
        p = quote + 1;
    }
}

bool Checker::PlaceStartTag(string_view tag, std::size_t offset, Element& element) {
    // Inside an unknown element, which has had its record, nothing is checked.
    if (!open_.empty() && open_.back().element == Element::kUnknown) {
        element = Element::kUnknown;
        return true;
    }
    // Where each tag may stand: Package at the top, Class at the top or in Package,
    // SpecAttribute in Class, Value and Target in SpecAttribute.
    auto closeUntil = [&](auto fits) {
        while (!open_.empty() && !fits(open_.back())) {
            NotClosed(open_.back(), "<" + std::string(tag));
            open_.pop_back();
        }
    };
    auto has = [&](Element wanted) {
        return std::any_of(open_.begin(), open_.end(),
                           [&](const OpenElement& e) { return e.element == wanted; });
    };
    if (tag == "Package") {
        if (firstElementSeen_) {
            Shape(offset, "'Package' may only be the first element of a document");
            return false;
        }
        element = Element::kPackage;
        return true;
    }
    if (tag == "Class") {
        closeUntil([](const OpenElement& e) { return e.element == Element::kPackage; });
        element = Element::kClass;
        return true;
    }
    if (tag == "SpecAttribute") {
        if (!has(Element::kClass)) {
            Shape(offset, "'SpecAttribute' outside a 'Class' element");
            return false;
        }
        closeUntil([](const OpenElement& e) { return e.element == Element::kClass; });
        element = open_.back().literal ? Element::kLiteralAttribute : Element::kSpecAttribute;
        return true;
    }
    if (tag == "Value" || tag == "Target") {
        const OpenElement* parent = open_.empty() ? nullptr : &open_.back();
        if (parent == nullptr || (parent->element != Element::kSpecAttribute &&
                                  parent->element != Element::kLiteralAttribute)) {
            Shape(offset, "a " + Quoted(tag) + " element outside a 'SpecAttribute' element");
            return false;
        }
        if (parent->element == Element::kLiteralAttribute) {
            element = Element::kLiteralValue;
            if (tag != "Value") {
                Shape(offset, "a literal's value is a 'Value' element, not " + Quoted(tag));
                return false;
            }
            return true;
        }
        if (parent->kind == Kind::kExternal) {
            Shape(offset,
                  "a value in an attribute of Type 'External': such values are never "
                  "written");
            return false;
        }
        bool reference = IsReferenceKind(parent->kind);
        if (parent->kind != Kind::kUnknown && reference != (tag == "Target")) {
            Shape(offset, "a " + Quoted(tag) + " element in an attribute of Type " +
                              (reference ? "Shared or Composite, whose values are 'Target' elements"
                                         : "other than Shared and Composite, whose values are "
                                           "'Value' elements"));
            return false;
        }
        if (tag == "Target")
            element = parent->list ? Element::kListTarget : Element::kTarget;
        else
            element = parent->kind == Kind::kString ? Element::kStringValue : Element::kValue;
        return true;
    }
    Shape(offset, "an unknown element " + Quoted(tag));
    element = Element::kUnknown;
    return true;
}

std::size_t Checker::CheckStartTag(std::size_t at) {
    string_view tag;
    std::size_t closing = 0;
    std::size_t greater = 0;
    bool lexed = LexStartTag(at, tag, closing, greater);
    if (!firstElementSeen_ && headerAltered_ && tag != "Class" && tag != "Package") {
        Foreign("its first element is " + Quoted(tag) + ", not 'Class' or 'Package'");
        return end_;
    }
    // Where to go on: after the tag's line, or at the end when the text ends inside it.
    auto lineAfter = [&]() {
        if (greater >= end_) return end_;
        std::size_t lineEnd = Find('\n', greater);
        return lineEnd == end_ ? end_ : lineEnd + 1;
    };
    Element element;
    if (!PlaceStartTag(tag, at, element)) return lineAfter();
    firstElementSeen_ = true;
    const ElementRule& rule = RuleOf(element);
    bool valueElement = element == Element::kValue || element == Element::kStringValue ||
                        element == Element::kTarget || element == Element::kListTarget ||
                        element == Element::kLiteralValue;
    if (!open_.empty()) {
        OpenElement& parent = open_.back();
        ++parent.children;
        if ((element == Element::kLiteralAttribute || element == Element::kLiteralValue) &&
            parent.children > 1)
            Meaning(at, std::string(kLiteralBody) + "; this " + Quoted(tag) + " is one more");
        else if (valueElement && element != Element::kLiteralValue && !parent.list &&
                 parent.children > 1)
            Meaning(at, "a second value in an attribute with MultiValuated=\"No\"");
    }
    OpenElement opened{element, tag, at};
    bool empty = false;
    if (element == Element::kUnknown) {
        // Read as the parser reads it: open unless empty, its content skipped.
        if (greater < end_ && text_[greater - 1] != '/') open_.push_back(opened);
        return lineAfter();
    }
    std::size_t next;
    if (lexed) {
        CheckAttributes(element, tag, opened);
        empty = greater > closing && text_[greater - 1] == '/';
        next = EndOfLine(greater, rule.closing, closing, tag);
    } else {
        next = lineAfter();
    }
    if (greater >= end_) {
        // The text ends inside the tag: the parser closes it there.
        if (!valueElement) open_.push_back(opened);
        return end_;
    }
    if (valueElement && !empty) {
        Shape(at, "a " + Quoted(tag) +
                      " element must be an empty-element tag ('/>'): the "
                      "parser reads the rest of the text into it");
        return next;
    }
    if (!valueElement && empty) {
        Shape(at, "the start tag of " + Quoted(tag) + " must not be self-closed");
        return next;
    }
    if (!valueElement) open_.push_back(opened);
    return next;
}

void Checker::CheckAttributes(Element element, string_view tag, OpenElement& opened) {
    const ElementRule& rule = RuleOf(element);
    const std::vector<AttributeRule>& table = rule.attributes;
    std::size_t next = 0;    // the table's entry that the next attribute should be at or after
    std::uint32_t seen = 0;  // a bit per entry of the table (at most 13)
    const OpenElement* parent = open_.empty() ? nullptr : &open_.back();
    for (const Piece& piece : pieces_) {
        // Most attributes stand at or just after where the table expects the next one.
        std::size_t index = next;
        while (index < table.size() && !SameName(piece.name, table[index].name)) ++index;
        if (index == table.size()) {
            index = 0;
            while (index < next && !SameName(piece.name, table[index].name)) ++index;
            if (index == next) index = table.size();
        }
        if (index == table.size()) {
            Shape(piece.nameOffset,
                  "an unknown attribute " + Quoted(piece.name) + " in " + Quoted(tag));
            continue;
        }
        if ((seen >> index) & 1) {
            Shape(piece.nameOffset, "a second attribute " + Quoted(piece.name) + " in " +
                                        Quoted(tag) + " (import reads the first)");
            continue;
        }
        seen |= std::uint32_t{1} << index;
        if (index < next)
            Shape(piece.nameOffset, "the attribute " + Quoted(piece.name) +
                                        " is out of order: it must come before " +
                                        Quoted(table[next - 1].name));
        else
            next = index + 1;
        CheckValue(table[index], piece, parent);
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].required && ((seen >> i) & 1) == 0)
            Shape(opened.offset + 1,
                  "the attribute " + Quoted(table[i].name) + " of " + Quoted(tag) + " is missing");
    }
    switch (element) {
        case Element::kClass: {
            const Piece* uuid = Find("Uuid");
            if (uuid != nullptr && IsUuidName(uuid->value)) {
                auto [found, inserted] = uuids_.emplace(uuid->value, uuid->valueOffset);
                if (!inserted) {
                    laterLines_.push_back(LaterLine{records_.size(), found->second});
                    Meaning(uuid->valueOffset,
                            "a second 'Class' with the Uuid " + Quoted(uuid->value));
                }
            }
            const Piece* alias = Find("Alias");
            const Piece* encoded = Find("Base64EncodedAlias");
            if (alias != nullptr && encoded != nullptr) CheckBase64(*alias, *encoded);
            if ((Find("SuperRef") != nullptr) != (Find("SuperName") != nullptr))
                Shape(opened.offset + 1, "'SuperRef' and 'SuperName' stand together or not at all");
            opened.literal = Find("Literal") != nullptr;
            break;
        }
        case Element::kSpecAttribute:
        case Element::kLiteralAttribute: {
            const Piece* type = Find("Type");
            opened.kind = type != nullptr ? KindOfKeyword(type->value) : Kind::kUnknown;
            const Piece* multi = Find("MultiValuated");
            opened.list = multi != nullptr && multi->value == "Yes";
            break;
        }
        case Element::kStringValue: {
            const Piece* value = Find("Value");
            const Piece* encoded = Find("Base64EncodedValue");
            if (value != nullptr && encoded != nullptr) CheckBase64(*value, *encoded);
            break;
        }
        case Element::kTarget:
        case Element::kListTarget: {
            const Piece* target = Find("TargetRef");
            if (target != nullptr && target->value.empty())
                Warning(VELXMLCheckCategory::kMeaning, target->valueOffset,
                        "an empty 'TargetRef' (the target had no UUID): import sets no value");
            else if (target != nullptr && IsUuidName(target->value))
                targets_.push_back(PendingTarget{target->value, target->valueOffset});
            break;
        }
        default:
            break;
    }
}
void Checker::CheckValue(const AttributeRule& rule, const Piece& piece, const OpenElement* parent) {
    string_view value = piece.value;
    std::size_t at = piece.valueOffset;
    auto notIn = [&](const char* table) {
        Shape(at, "the value " + Quoted(value) + " of " + Quoted(piece.name) + " is not " + table);
    };
    auto integer = [&]() {
        long long number = 0;
        switch (ReadInteger(value, number)) {
            case IntegerShape::kValid:
                return true;
            case IntegerShape::kMalformed:
                Shape(at, "the value " + Quoted(value) + " of " + Quoted(piece.name) +
                              " is not a decimal integer as \"%d\" writes it");
                return false;
            case IntegerShape::kOutOfRange:
                Meaning(at, "the value " + Quoted(value) + " of " + Quoted(piece.name) +
                                " is out of the range of \"%d\" (-2147483648 to 2147483647)");
                return false;
        }
        return false;
    };
    switch (rule.rule) {
        case Rule::kAny:
            return;
        case Rule::kNonEmpty:
            if (value.empty())
                Meaning(at,
                        "an empty " + Quoted(piece.name) + ": import finds no feature type for it");
            return;
        case Rule::kUuid:
            if (!IsUuidName(value)) notIn("a UUID name (8-4-4-4-12 hexadecimal digits)");
            return;
        case Rule::kUuidOrEmpty:
            if (!value.empty() && !IsUuidName(value))
                notIn("a UUID name (8-4-4-4-12 hexadecimal digits)");
            return;
        case Rule::kInteger:
            integer();
            return;
        case Rule::kFlag:
            if (value != "0" && value != "1") notIn("\"0\" or \"1\"");
            return;
        case Rule::kOne:
            if (value != "1") notIn("\"1\"");
            return;
        case Rule::kKeyword:
            if (KindOfKeyword(value) == Kind::kUnknown)
                notIn(
                    "a Type keyword (Double, Boolean, Binary, String, Shared, External, "
                    "Composite, Integer)");
            return;
        case Rule::kLiteralKeyword:
            if (value != "Integer" && value != "String" && value != "Double")
                notIn("a literal's Type (Integer, String or Double)");
            return;
        case Rule::kYesNo:
            if (value != "Yes" && value != "No") notIn("\"Yes\" or \"No\"");
            return;
        case Rule::kNo:
            if (value != "No") notIn("\"No\"");
            return;
        case Rule::kYes:
            if (value != "Yes") notIn("\"Yes\"");
            return;
        case Rule::kAccess:
            if (value != "Public" && value != "Private") notIn("\"Public\" or \"Private\"");
            return;
        case Rule::kPublic:
            if (value != "Public") notIn("\"Public\"");
            return;
        case Rule::kFacet:
            if (value != "IN" && value != "OUT" && value != "NEUTRAL")
                notIn("\"IN\", \"OUT\" or \"NEUTRAL\"");
            return;
        case Rule::kBase64:
            return;  // with its plain form
        case Rule::kNumberOfType:
            break;
    }
    Kind kind = parent != nullptr ? parent->kind : Kind::kUnknown;
    switch (kind) {
        case Kind::kInteger:
            integer();
            return;
        case Kind::kBoolean:
        case Kind::kBinary: {
            long long number = 0;
            if (ReadInteger(value, number) == IntegerShape::kValid && (number < 0 || number > 255))
                Meaning(at, "the value " + Quoted(value) +
                                " of an octet or boolean is out of 0 to 255");
            else
                integer();
            return;
        }
        case Kind::kDouble:
            switch (ReadDoubleShape(value)) {
                case DoubleShape::kValid:
                    return;
                case DoubleShape::kComma:
                    Warning(VELXMLCheckCategory::kMeaning, at,
                            "the double " + Quoted(value) +
                                " has a decimal comma (written under another numeric locale); "
                                "import reads it");
                    return;
                case DoubleShape::kMalformed:
                    Shape(at, "the value " + Quoted(value) + " of " + Quoted(piece.name) +
                                  " is not a double as \"%.14e\" writes it");
                    return;
            }
            return;
        default:
            return;  // a String literal is written as it stands
    }
}

void Checker::CheckBase64(const Piece& plain, const Piece& encoded) {
    std::string& decoded = decoded_;  // reused: most texts are short
    decoded.resize(encoded.value.size() / 4 * 3 + 3);
    std::size_t produced = 0;
    if (!VELDecodeBase64(encoded.value.data(), encoded.value.size(),
                         reinterpret_cast<unsigned char*>(decoded.data()), produced)) {
        Meaning(encoded.valueOffset,
                "the value of " + Quoted(encoded.name) + " is not valid Base64");
        return;
    }
    decoded.resize(produced);
    if (plain.value != VELXMLNotRepresentablePlaceholder && plain.value != decoded)
        Meaning(plain.valueOffset, "the plain form " + Quoted(plain.value) + " of " +
                                       Quoted(plain.name) + " disagrees with " +
                                       Quoted(encoded.name) + ", which reads " + Quoted(decoded) +
                                       " (import takes the Base64 form)");
}

void Checker::CloseElement(const OpenElement& element, std::size_t offset) {
    if (element.element == Element::kClass && element.literal && element.children == 0)
        Meaning(offset, std::string(kLiteralBody) + "; this 'Class' has none");
    if (element.element == Element::kLiteralAttribute && element.children == 0)
        Meaning(offset, std::string(kLiteralBody) + "; this 'SpecAttribute' has no 'Value'");
}

void Checker::Finish() {
    // Elements still open when the text ends: the parser closes them without notice.
    for (std::size_t depth = open_.size(); depth-- > 0;) {
        TextError(open_[depth].offset,
                  Quoted(open_[depth].tag) + " is not closed: the text ends before its end tag");
    }
    if (!firstElementSeen_) TextError(end_, "the text ends before the first 'Class' element");
    // In a text cut short the targets may have been cut away: its records say so already.
    if (!open_.empty() || end_ < length_) return;
    for (const PendingTarget& target : targets_) {
        if (uuids_.find(target.uuid) == uuids_.end())
            Warning(VELXMLCheckCategory::kMeaning, target.offset,
                    "the TargetRef " + Quoted(target.uuid) +
                        " names no 'Class' of this document (it may live in a catalog)");
    }
}

// Lines and columns of every record, and the lines that messages name, in one forward pass.
void Checker::PlaceRecords() {
    struct Wanted {
        std::size_t offset;
        std::size_t index;  // a record, or records_.size() + a later line
    };
    std::vector<Wanted> wanted;
    wanted.reserve(records_.size() + laterLines_.size());
    for (std::size_t i = 0; i < records_.size(); ++i) wanted.push_back({records_[i].offset, i});
    for (std::size_t i = 0; i < laterLines_.size(); ++i)
        wanted.push_back({laterLines_[i].offset, records_.size() + i});
    std::sort(wanted.begin(), wanted.end(),
              [](const Wanted& a, const Wanted& b) { return a.offset < b.offset; });
    std::vector<std::size_t> laterLine(laterLines_.size(), 0);
    std::size_t line = 1;
    std::size_t lineStart = 0;
    std::size_t counted = 0;  // line feeds before this offset are counted
    for (const Wanted& place : wanted) {
        std::size_t until = std::min(place.offset, length_);
        while (counted < until) {
            const void* found = std::memchr(text_ + counted, '\n', until - counted);
            if (found == nullptr) break;
            counted = static_cast<std::size_t>(static_cast<const char*>(found) - text_) + 1;
            ++line;
            lineStart = counted;
        }
        counted = std::max(counted, until);
        if (place.index < records_.size()) {
            records_[place.index].line = line;
            records_[place.index].column = place.offset - lineStart + 1;
        } else {
            laterLine[place.index - records_.size()] = line;
        }
    }
    for (std::size_t i = 0; i < laterLines_.size(); ++i) {
        records_[laterLines_[i].record].message +=
            " (the first is at line " + std::to_string(laterLine[i]) + ")";
    }
}

}  // namespace

VELXMLDocumentCheck::VELXMLDocumentCheck() = default;
VELXMLDocumentCheck::~VELXMLDocumentCheck() = default;

bool VELXMLDocumentCheck::Check(const char* text, std::size_t length) {
    records_.clear();
    const bool done = VELXMLGuardAllocation(false, [&] {
        Checker checker(text, length, records_);
        checker.Run();
        std::stable_sort(records_.begin(), records_.end(),
                         [](const VELXMLCheckRecord& a, const VELXMLCheckRecord& b) {
                             return a.offset < b.offset;
                         });
        return true;
    });
    if (!done) std::vector<VELXMLCheckRecord>().swap(records_);  // frees without allocating
    return done;
}

std::size_t VELXMLDocumentCheck::ErrorCount() const {
    return static_cast<std::size_t>(
        std::count_if(records_.begin(), records_.end(), [](const VELXMLCheckRecord& record) {
            return record.severity == VELXMLCheckSeverity::kError;
        }));
}

std::size_t VELXMLDocumentCheck::WarningCount() const {
    return records_.size() - ErrorCount();
}

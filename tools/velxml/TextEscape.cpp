// Escaping of document bytes for the tool's output (see TextEscape.h).
#include "TextEscape.h"

#include <array>
#include <cstddef>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Byte classes of the canonical JSON form: a run of plain bytes is copied in one piece.
enum JsonByteClass : unsigned char { kPlain, kBackslashed, kControl, kHigh };

// Evaluated at compile time, so the lookup costs one array access per byte. The classes do not
// overlap: 0x7F is taken as a control byte, and high bytes start at 0x80.
constexpr std::array<unsigned char, 256> MakeJsonByteClasses() {
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        if (c < 0x20 || c == 0x7F) {
            classes[c] = kControl;
        } else if (c == '"' || c == '\\') {
            classes[c] = kBackslashed;
        } else if (c >= 0x80) {
            classes[c] = kHigh;
        } else {
            classes[c] = kPlain;
        }
    }
    return classes;
}

constexpr std::array<unsigned char, 256> kJsonByteClasses = MakeJsonByteClasses();

void AppendUnicodeEscape(std::string& out, unsigned int codePoint) {
    out += "\\u00";
    out += kHexDigits[(codePoint >> 4) & 0xF];
    out += kHexDigits[codePoint & 0xF];
}

// Length of the valid UTF-8 sequence at text[i] (overlong forms, surrogates and code points
// above U+10FFFF refused), or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i, unsigned int& codePoint) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    unsigned int minimum;
    // C0 and C1 could only begin overlong forms, F5 and above only code points past U+10FFFF, and
    // 80 to BF are continuation bytes, so none of them is a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // Requires i to be inside text, which also keeps the subtraction from wrapping. A sequence cut
    // off by the end of the text is refused before its missing bytes are read.
    if (text.size() - i < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits. For C3 97 the lead leaves 3, and (3 << 6) | 0x17
        // is 0xD7. After a refusal codePoint may hold such a partial value, so callers have to
        // test the length first.
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

void AppendJsonString(std::string& out, const char* text) {
    // A null pointer becomes the bare word null, distinct from an empty text, which becomes a pair
    // of quotes.
    if (text == nullptr) {
        out += "null";
        return;
    }
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const unsigned char* run = p;
        while (*p != 0 && kJsonByteClasses[*p] == kPlain) ++p;
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        // The run may have ended at the terminator instead of a special byte; going on would step
        // past the end of the text.
        if (*p == 0) break;
        const unsigned char c = *p++;
        switch (kJsonByteClasses[c]) {
            case kBackslashed:
                out += '\\';
                out += static_cast<char>(c);
                break;
            case kControl:
                AppendUnicodeEscape(out, c);
                break;
            default:  // kHigh: the code point of the byte's value, in UTF-8
                // Each high byte is converted by itself, whatever its neighbours: E9 becomes C3
                // A9.
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
                break;
        }
    }
    out += '"';
}

void AppendQuotedText(std::string& out, std::string_view text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            if (c == '"' || c == '\\') out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c == '\n') {
            out += "\\n";
            ++i;
        } else if (c == '\t') {
            out += "\\t";
            ++i;
        } else if (c == '\r') {
            out += "\\r";
            ++i;
        } else if (c < 0x80) {
            AppendUnicodeEscape(out, c);
            ++i;
        } else {
            unsigned int codePoint = 0;
            const std::size_t length = Utf8SequenceLength(text, i, codePoint);
            // Only one byte is consumed, so the next is tried afresh as the start of a character:
            // E9 followed by "a" gives "\xe9a".
            if (length == 0) {
                out += "\\x";
                out += kHexDigits[c >> 4];
                out += kHexDigits[c & 0xF];
                ++i;
            } else if (codePoint < 0xA0) {
                AppendUnicodeEscape(out, codePoint);  // a C1 control character
                i += length;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
        }
    }
    out += '"';
}

std::string QuotedText(std::string_view text) {
    std::string out;
    AppendQuotedText(out, text);
    return out;
}

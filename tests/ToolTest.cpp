// The velxml command-line tool: the canonical JSON strings and quoted texts of its views.
#include <gtest/gtest.h>

#include <string>

#include "TextEscape.h"

namespace {

struct EscapeCase {
    const char* name;
    std::string input;
    std::string expected;
};

std::string Json(const std::string& text) {
    std::string out;
    AppendJsonString(out, text.c_str());
    return out;
}

std::string Quoted(const std::string& text) {
    std::string out;
    AppendQuotedText(out, text);
    return out;
}

TEST(ToolTextEscape, JsonStringsFollowTheCanonicalByteRules) {
    const EscapeCase cases[] = {
        {"empty", "", "\"\""},
        {"plain ASCII passes", "Pad.1 <a & b>/'x'", "\"Pad.1 <a & b>/'x'\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"controls in lower-case hex", "\x01\t\n\r\x1f", "\"\\u0001\\u0009\\u000a\\u000d\\u001f\""},
        {"DEL", "\x7f", "\"\\u007f\""},
        {"bytes 0x80-0xFF become U+0080-U+00FF", "\x80\xff", "\"\xc2\x80\xc3\xbf\""},
        {"UTF-8 is taken byte by byte", "\xc3\xa9", "\"\xc3\x83\xc2\xa9\""},
        {"slash and other JSON specials unescaped", "/\b", "\"/\\u0008\""},
    };
    for (const EscapeCase& c : cases) EXPECT_EQ(Json(c.input), c.expected) << c.name;
}

TEST(ToolTextEscape, JsonNullTextIsNull) {
    std::string out;
    AppendJsonString(out, nullptr);
    EXPECT_EQ(out, "null");
}

TEST(ToolTextEscape, QuotedTextsKeepUtf8AndNeutraliseTerminalControls) {
    const EscapeCase cases[] = {
        {"valid UTF-8 passes", "Esquisse \xc3\xa9 \xe5\x9f\xba",
         "\"Esquisse \xc3\xa9 \xe5\x9f\xba\""},
        {"line ends and tabs", "a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
        {"escape sequence start", "\x1b[31m", "\"\\u001b[31m\""},
        {"C1 control", "\xc2\x9b", "\"\\u009b\""},
        {"stray byte",
         "a\xff"
         "b",
         "\"a\\xffb\""},
        {"overlong form", "\xc0\xaf", "\"\\xc0\\xaf\""},
        {"encoded surrogate", "\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
        {"cut sequence at the end", "\xe5\x9f", "\"\\xe5\\x9f\""},
        {"quote and backslash", "\"\\", "\"\\\"\\\\\""},
    };
    for (const EscapeCase& c : cases) EXPECT_EQ(Quoted(c.input), c.expected) << c.name;
}

}  // namespace

// Escaping of document bytes for the tool's output: the canonical JSON strings of `tree --json`
// and the quoted texts of the readable views, which must never pass control bytes to a terminal.
#pragma once

#include <string>
#include <string_view>

// Appends text as a canonical JSON string: each byte stands for the code point of the same
// value (0x80..0xFF become U+0080..U+00FF in UTF-8), '"' and '\' get a backslash, bytes below
// 0x20 and 0x7F become \u00xx with lower-case hex digits, nothing else is escaped.
// A null text appends null.
void AppendJsonString(std::string& out, const char* text);

// Appends text for a person to read, between double quotes: valid UTF-8 passes through,
// '"' and '\' get a backslash, control characters (C0, DEL and C1) become \n, \t, \r or
// \u00xx, and bytes that are not UTF-8 become \xNN.
void AppendQuotedText(std::string& out, std::string_view text);

// The text as AppendQuotedText writes it, quotes included.
std::string QuotedText(std::string_view text);

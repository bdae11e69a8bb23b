// Comparison of feature documents whose UUID texts are made fresh on every run: each UUID text
// (8-4-4-4-12 hexadecimal digits) is replaced by "UUID-<n>", n numbering the distinct UUIDs
// in order of first appearance, so two documents of the same model compare byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ScratchFiles.h"

namespace velxml_test {

inline bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True when a UUID text starts at pos and is not part of a longer run of digits and dashes.
inline bool IsUuidAt(std::string_view text, std::size_t pos) {
    static constexpr std::size_t kLength = 36;
    if (pos + kLength > text.size()) return false;
    for (std::size_t i = 0; i < kLength; ++i) {
        char c = text[pos + i];
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !IsHexDigit(c)) return false;
    }
    auto joins = [](char c) { return IsHexDigit(c) || c == '-'; };
    if (pos > 0 && joins(text[pos - 1])) return false;
    if (pos + kLength < text.size() && joins(text[pos + kLength])) return false;
    return true;
}

// The document with every UUID text replaced by its number of first appearance.
inline std::string MapUuids(std::string_view document) {
    std::unordered_map<std::string, int> numbers;
    std::string mapped;
    mapped.reserve(document.size());
    for (std::size_t pos = 0; pos < document.size();) {
        if (IsHexDigit(document[pos]) && IsUuidAt(document, pos)) {
            std::string uuid(document.substr(pos, 36));
            for (char& c : uuid) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            auto [it, added] = numbers.try_emplace(uuid, static_cast<int>(numbers.size()) + 1);
            mapped += "UUID-" + std::to_string(it->second);
            pos += 36;
        } else {
            mapped += document[pos++];
        }
    }
    return mapped;
}

// Line feeds and tabs shown as \n and \t, so that a failure shows trailing blanks.
inline std::string ShowLine(std::string_view line) {
    std::string shown;
    for (char c : line) {
        if (c == '\n')
            shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else
            shown += c;
    }
    return shown;
}

// Compares the two documents with their UUIDs mapped; a mismatch names the first line that
// differs, with both versions of it.
inline ::testing::AssertionResult DocumentsMatch(std::string_view expected,
                                                 std::string_view actual) {
    std::string a = MapUuids(expected);
    std::string b = MapUuids(actual);
    if (a == b) return ::testing::AssertionSuccess();
    std::size_t line = 1, start = 0, i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        if (a[i] == '\n') {
            ++line;
            start = i + 1;
        }
        ++i;
    }
    auto lineAt = [start](const std::string& s) {
        std::size_t end = s.find('\n', start);
        return std::string_view(s).substr(
            start, end == std::string::npos ? std::string::npos : end - start + 1);
    };
    return ::testing::AssertionFailure()
           << "documents differ at line " << line << "\n  expected: " << ShowLine(lineAt(a))
           << "\n  actual:   " << ShowLine(lineAt(b)) << "\n  (sizes " << a.size() << " and "
           << b.size() << " after mapping)";
}

#ifdef VELXML_TEST_DATA_DIR
// Compares actual with the golden document tests/data/<name>. With VELXML_UPDATE_GOLDEN set
// in the environment the golden document is written from actual instead (review the diff).
inline ::testing::AssertionResult MatchesGolden(const std::string& name, std::string_view actual) {
    std::string path = std::string(VELXML_TEST_DATA_DIR) + "/" + name;
    if (std::getenv("VELXML_UPDATE_GOLDEN")) {
        WriteFile(path, std::string(actual));
        return ::testing::AssertionSuccess();
    }
    std::string expected;
    if (!ReadTextFile(path, expected)) {
        return ::testing::AssertionFailure() << "cannot read golden document " << path;
    }
    return DocumentsMatch(expected, actual) << " (golden document " << name << ")";
}
#endif

}  // namespace velxml_test

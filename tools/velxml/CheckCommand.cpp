// `velxml check`: the document check of each file, one record a line and a summary per file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Commands.h"
#include "DocumentCheck.h"
#include "TextEscape.h"
#include "ToolIO.h"

namespace {

// Turns the findings of VELXMLDocumentCheck into text lines or one JSON array on standard output,
// and into warnings on standard error for an import. RunCheck takes the operands in order, formats
// the records of each into the buffer of one OutputSink, and goes on to the next file when one
// cannot be read or checked. What went wrong on the way is kept in flags, and the exit code is
// chosen from them only after the output has been finished.
const char* SeverityText(VELXMLCheckSeverity severity) {
    return severity == VELXMLCheckSeverity::kError ? "error" : "warning";
}

const char* CategoryText(VELXMLCheckCategory category) {
    switch (category) {
        case VELXMLCheckCategory::kText:
            return "text";
        case VELXMLCheckCategory::kShape:
            return "shape";
        case VELXMLCheckCategory::kMeaning:
            return "meaning";
    }
    // Reached only by a value outside the cases above. Leaving out a default label lets compilers
    // point at this switch when a category is added.
    return "shape";
}

// A JSON string of UTF-8 text: only '"', '\' and control bytes need escapes.
void AppendUtf8Json(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test for
        // control bytes below, so the comparison needs the unsigned value.
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// "2 errors, 1 warning", or "no findings".
std::string Summary(std::size_t errors, std::size_t warnings) {
    if (errors == 0 && warnings == 0) return "no findings";
    std::string text;
    if (errors != 0) text = std::to_string(errors) + (errors == 1 ? " error" : " errors");
    if (warnings != 0) {
        // The comma is needed only when errors were counted, so two warnings alone give "2
        // warnings".
        if (!text.empty()) text += ", ";
        text += std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
    }
    return text;
}

}  // namespace

// The result has no line end; RunCheck adds it.
std::string FormatCheckRecord(const std::string& path, const VELXMLCheckRecord& record) {
    return path + ":" + std::to_string(record.line) + ":" + std::to_string(record.column) + ": " +
           SeverityText(record.severity) + ": " + record.message;
}

// Writes the object alone, since only the caller knows whether a comma has to precede it.
void AppendCheckRecordJson(std::string& out, const std::string& path,
                           const VELXMLCheckRecord& record) {
    out += "{\"file\":";
    AppendUtf8Json(out, path);
    out += ",\"line\":" + std::to_string(record.line) +
           ",\"column\":" + std::to_string(record.column) +
           ",\"offset\":" + std::to_string(record.offset) + ",\"severity\":\"" +
           SeverityText(record.severity) + "\",\"category\":\"" + CategoryText(record.category) +
           "\",\"message\":";
    AppendUtf8Json(out, record.message);
    out += '}';
}

void WarnAboutDocumentText(const std::string& path, const std::string& text) {
    VELXMLDocumentCheck check;
    // A check that could not be completed gives no warnings and no message here.
    if (!check.Check(text.data(), text.size())) return;
    for (const VELXMLCheckRecord& record : check.Records()) {
        if (record.category != VELXMLCheckCategory::kText) continue;
        VELXMLCheckRecord warning = record;
        // The severity is changed on a copy, so a text finding that the check rates as an error is
        // still shown as a warning.
        warning.severity = VELXMLCheckSeverity::kWarning;
        PrintError(FormatCheckRecord(path, warning));
    }
}

int RunCheck(const ParsedCommand& command) {
    const bool json = command.Has("--json");
    OutputSink sink(stdout);
    std::string& out = sink.Buffer();
    bool anyError = false;
    bool trouble = false;
    // Spans all the files, because their records share one flat array: the first record of the
    // second file still needs a comma if the first file had any.
    bool firstRecord = true;
    if (json) out += '[';
    for (const std::string& path : command.operands) {
        std::string text;
        if (!ReadWholeFile(path, text)) {
            // An unreadable file does not end the run; it is remembered for the exit code.
            trouble = true;
            continue;
        }
        VELXMLDocumentCheck check;
        if (!check.Check(text.data(), text.size())) {
            PrintError(QuotedText(path) + ": out of memory");
            trouble = true;
            continue;
        }
        for (const VELXMLCheckRecord& record : check.Records()) {
            if (json) {
                if (!firstRecord) out += ',';
                AppendCheckRecordJson(out, path, record);
            } else {
                out += FormatCheckRecord(path, record);
                out += '\n';
            }
            firstRecord = false;
            sink.FlushIfLarge();
        }
        const std::size_t errors = check.ErrorCount();
        if (errors != 0) anyError = true;
        // The summary is plain text and would break the JSON array, so it belongs to the text form
        // alone.
        if (!json) out += path + ": " + Summary(errors, check.WarningCount()) + "\n";
    }
    // The array is closed even when no file could be read, so the output is then still valid JSON:
    // an empty array.
    if (json) out += "]\n";
    // Finishing comes before the exit code is chosen, because a failed write outranks the
    // findings.
    if (!sink.Finish()) {
        PrintError(std::string("standard output: cannot write: ") + std::strerror(errno));
        return kExitUsageError;
    }
    // Trouble with one file outranks errors found in another. Warnings alone still count as
    // success.
    if (trouble) return kExitUsageError;
    return anyError ? kExitInputError : kExitSuccess;
}

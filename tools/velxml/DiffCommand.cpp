// `velxml diff`: what changed between two feature documents, in the manner of `diff -u`.
#include <cerrno>
#include <cstring>
#include <string>

#include "Commands.h"
#include "DocumentDiff.h"
#include "TextEscape.h"
#include "ToolIO.h"

namespace {

// Reads and parses the document at path; false (message printed) when it gives no tree.
bool ReadModel(const std::string& path, DocumentModel& model) {
    std::string text;
    if (!ReadWholeFile(path, text)) return false;
    if (!ReadDocumentModel(text.c_str(), model)) {
        PrintError(QuotedText(path) + ": not a feature document: no element could be parsed");
        return false;
    }
    return true;
}

}  // namespace

int RunDiff(const ParsedCommand& command) {
    const std::string& oldPath = command.operands[0];
    const std::string& newPath = command.operands[1];
    DocumentModel before;
    DocumentModel after;
    if (!ReadModel(oldPath, before) || !ReadModel(newPath, after)) return kExitUsageError;
    DiffOptions options;
    options.ignoreStamps = command.Has("--ignore-stamps");
    options.mapUuids = command.Has("--map-uuids");
    const std::vector<std::string> lines = DiffDocumentModels(before, after, options);
    if (lines.empty()) return kExitSuccess;
    OutputSink sink(stdout);
    std::string& out = sink.Buffer();
    out += "--- " + oldPath + "\n+++ " + newPath + "\n";
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
        sink.FlushIfLarge();
    }
    if (!sink.Finish()) {
        PrintError(std::string("standard output: cannot write: ") + std::strerror(errno));
        return kExitUsageError;
    }
    return kExitInputError;
}

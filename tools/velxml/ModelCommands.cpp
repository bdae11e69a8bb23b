// `velxml demo`, `velxml import` and `velxml roundtrip`: feature documents written from a model
// and read back into a fresh container.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Commands.h"
#include "Components.h"
#include "DocumentCheck.h"
#include "DocumentImport.h"
#include "ImportSummary.h"
#include "ModelLoad.h"
#include "SampleModel.h"
#include "TextEscape.h"
#include "ToolIO.h"
#include "VELXMLStream.h"

namespace {

struct BufferDeleter {
    void operator()(char* buffer) const { delete[] buffer; }
};
using DocumentBuffer = std::unique_ptr<char, BufferDeleter>;

// The document that a new VELXMLStream writes for target (a container or a feature).
template <class Target>
DocumentBuffer StreamDocument(Target* target, long& result, bool exactDoubles = false) {
    ComponentRef<VELXMLStream> stream(new VELXMLStream);
    stream->SetExactDoubles(exactDoubles);
    char* buffer = nullptr;
    result = stream->Stream(target, buffer);
    return DocumentBuffer(result == S_OK ? buffer : nullptr);
}

int WriteDocument(const DocumentBuffer& document, long result,
                  const std::optional<std::string>& output) {
    if (!document) {
        PrintError("export failed with result " + std::to_string(result));
        return kExitInputError;
    }
    return WriteResult(output, document.get()) ? kExitSuccess : kExitInputError;
}

// Reads and imports the document at path; false (message printed) when it cannot be read or
// UnStream fails.
bool ReadAndImport(const std::string& path, DocumentImport& outcome) {
    std::string text;
    if (!ReadWholeFile(path, text)) return false;
    // What the parser passes over without a word: a text cut short, a NUL inside, no document.
    WarnAboutDocumentText(path, text);
    outcome = ImportDocument(text, path);
    if (outcome.outOfMemory) {
        PrintError(QuotedText(path) + ": out of memory");
        return false;
    }
    if (outcome.result != S_OK) {
        PrintError(QuotedText(path) + ": not a feature document: no element could be parsed");
        return false;
    }
    return true;
}

// A container document is loaded as a whole model, with the catalogs and options given.
bool IsWholeModel(const std::string& path, std::string& text) {
    return ReadWholeFile(path, text) && IsContainerDocument(text);
}

bool LoadWholeModel(const ParsedCommand& command, const std::string& text, const std::string& path,
                    ModelLoad& load) {
    ModelLoadOptions options;
    options.catalogs = command.ValuesOf("--catalog");
    options.keepUuids = command.Has("--keep-uuids");
    options.strict = command.Has("--strict");
    return LoadModelDocument(text, path, options, load);
}

}  // namespace

int RunDemo(const ParsedCommand& command) {
    SampleModel model;
    const bool exact = command.Has("--exact-doubles");
    long result = S_OK;
    DocumentBuffer document;
    if (command.Has("--container")) {
        VELIContainer_var container(&model.Container());
        document = StreamDocument(container.get(), result, exact);
    } else {
        VELISpecObject_var feature(&model.MainFeature());
        document = StreamDocument(feature.get(), result, exact);
    }
    // The catalog's own document, from the same model, so that the two documents fit.
    for (const std::string& file : command.ValuesOf("--catalog-output")) {
        long catalogResult = S_OK;
        const ComponentRef<VELFeatContainer> parts = model.CatalogAsModel();
        VELIContainer_var catalog(parts.get());
        const DocumentBuffer catalogDocument = StreamDocument(catalog.get(), catalogResult, exact);
        const int written = WriteDocument(catalogDocument, catalogResult, file);
        if (written != kExitSuccess) return written;
    }
    return WriteDocument(document, result, command.output);
}

int RunImport(const ParsedCommand& command) {
    const std::string& path = command.operands[0];
    std::string text;
    if (IsWholeModel(path, text)) {
        ModelLoad load;
        VELErrorLog::Clear();
        if (!LoadWholeModel(command, text, path, load)) return kExitInputError;
        DocumentImport outcome;
        outcome.result = S_OK;
        outcome.container = std::move(load.container);
        outcome.log = VELErrorLog::Records();
        OutputSink sink(stdout);
        WriteImportSummary(outcome, path, sink);
        if (!sink.Finish()) {
            PrintError(std::string("standard output: cannot write: ") + std::strerror(errno));
            return kExitInputError;
        }
        return kExitSuccess;
    }
    DocumentImport outcome;
    if (!ReadAndImport(path, outcome)) return kExitInputError;
    OutputSink sink(stdout);
    WriteImportSummary(outcome, path, sink);
    if (!sink.Finish()) {
        PrintError(std::string("standard output: cannot write: ") + std::strerror(errno));
        return kExitInputError;
    }
    if (!outcome.first) {
        PrintError(QuotedText(path) + ": nothing could be imported");
        return kExitInputError;
    }
    return kExitSuccess;
}

int RunRoundtrip(const ParsedCommand& command) {
    const std::string& path = command.operands[0];
    const bool exact = command.Has("--exact-doubles");
    std::string text;
    if (IsWholeModel(path, text)) {
        ModelLoad load;
        if (!LoadWholeModel(command, text, path, load)) return kExitInputError;
        long result = S_OK;
        VELIContainer_var container(load.container.get());
        const DocumentBuffer document = StreamDocument(container.get(), result, exact);
        return WriteDocument(document, result, command.output);
    }
    DocumentImport outcome;
    if (!ReadAndImport(path, outcome)) return kExitInputError;
    for (const UnresolvedReference& reference : outcome.unresolved) {
        PrintError("unresolved reference " + FormatUnresolvedReference(reference));
    }
    for (const VELErrorLogRecord& record : outcome.log)
        PrintError("log: " + FormatLogRecord(record));
    VELISpecObject_var first(outcome.first.get());
    if (!first) {
        PrintError(QuotedText(path) + ": the import gave no first feature");
        return kExitInputError;
    }
    long result = S_OK;
    DocumentBuffer document = StreamDocument(first.get(), result, exact);
    return WriteDocument(document, result, command.output);
}

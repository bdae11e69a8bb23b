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
    if (!stream->SetExactDoubles(exactDoubles)) {
        result = E_FAIL;
        PrintError("out of memory");
        return DocumentBuffer();
    }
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

// Imports text, the feature document read from path; false (message printed) when UnStream
// fails. Note: the import may change text, as UnStream may change the text it is given.
bool ImportText(const std::string& path, std::string& text, DocumentImport& outcome) {
    outcome = ImportDocument(text, path);
    if (outcome.outOfMemory) {
        PrintError(InputName(path) + ": out of memory");
        return false;
    }
    if (outcome.result != S_OK) {
        PrintError(InputName(path) + ": not a feature document: no element could be parsed");
        return false;
    }
    return true;
}

// Reads the document at path once (standard input cannot be read twice) and warns about what
// the parser passes over without a word: a text cut short, a NUL inside, no document at all.
bool ReadDocumentText(const std::string& path, std::string& text) {
    if (!ReadWholeFile(path, text)) return false;
    WarnAboutDocumentText(path, text);
    return true;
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
    if (!ReadDocumentText(path, text)) return kExitInputError;
    // A container document is loaded as a whole model, with the catalogs and options given.
    if (IsContainerDocument(text)) {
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
    if (!ImportText(path, text, outcome)) return kExitInputError;
    OutputSink sink(stdout);
    WriteImportSummary(outcome, path, sink);
    if (!sink.Finish()) {
        PrintError(std::string("standard output: cannot write: ") + std::strerror(errno));
        return kExitInputError;
    }
    if (!outcome.first) {
        PrintError(InputName(path) + ": nothing could be imported");
        return kExitInputError;
    }
    return kExitSuccess;
}

int RunRoundtrip(const ParsedCommand& command) {
    const std::string& path = command.operands[0];
    const bool exact = command.Has("--exact-doubles");
    std::string text;
    if (!ReadDocumentText(path, text)) return kExitInputError;
    // A container document is loaded as a whole model, with the catalogs and options given.
    if (IsContainerDocument(text)) {
        ModelLoad load;
        if (!LoadWholeModel(command, text, path, load)) return kExitInputError;
        long result = S_OK;
        VELIContainer_var container(load.container.get());
        const DocumentBuffer document = StreamDocument(container.get(), result, exact);
        return WriteDocument(document, result, command.output);
    }
    DocumentImport outcome;
    if (!ImportText(path, text, outcome)) return kExitInputError;
    for (const UnresolvedReference& reference : outcome.unresolved) {
        PrintError("unresolved reference " + FormatUnresolvedReference(reference));
    }
    for (const VELErrorLogRecord& record : outcome.log)
        PrintError("log: " + FormatLogRecord(record));
    VELISpecObject_var first(outcome.first.get());
    if (!first) {
        PrintError(InputName(path) + ": the import gave no first feature");
        return kExitInputError;
    }
    long result = S_OK;
    DocumentBuffer document = StreamDocument(first.get(), result, exact);
    return WriteDocument(document, result, command.output);
}

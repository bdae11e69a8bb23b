// `velxml tree` and `velxml write`: the node tree of a file, shown or written back.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Commands.h"
#include "Components.h"
#include "Progress.h"
#include "TextEscape.h"
#include "ToolIO.h"
#include "TreeView.h"
#include "VELSpecXMLNode.h"

namespace {

// Says why the input gave no tree: memory ran out (the parse ended with ENOMEM), it cannot be
// opened, or it holds no element.
void ReportNoTree(const std::string& path, bool outOfMemory) {
    if (outOfMemory) {
        PrintError(InputName(path) + ": out of memory");
        return;
    }
    if (RefuseFolder(path)) return;
    if (!IsStandardStream(path)) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            PrintError(QuotedText(path) + ": cannot open: " + std::strerror(errno));
            return;
        }
        std::fclose(file);
    }
    PrintError(InputName(path) + ": holds no element");
}

// The tree of the file at path, or of standard input for "-" (read whole first, which
// CreateFromFile does as well); null when there is none. readFailed tells a read error,
// already reported, from an input without elements; outOfMemory a parse that ended with ENOMEM.
NodeRef ParseInput(const std::string& path, bool& readFailed, bool& outOfMemory) {
    readFailed = false;
    outOfMemory = false;
    NodeRef root;
    if (IsStandardStream(path)) {
        std::string text;
        if (!ReadWholeFile(path, text)) {
            readFailed = true;
            return NodeRef();
        }
        ProgressTicker progress("parsing", InputName(path), text.size());
        errno = 0;
        root.Reset(VELSpecXMLNode::CreateFromStream(text.c_str()));
    } else {
        ProgressTicker progress("parsing", InputName(path), FileSize(path));
        errno = 0;
        root.Reset(VELSpecXMLNode::CreateFromFile(path.c_str()));
    }
    outOfMemory = !root && errno == ENOMEM;
    return root;
}

// Share of the file at path written so far: the writer flushes each line, so another thread
// may watch it grow.
std::string WrittenFigures(const std::string& path, unsigned long long total) {
    const unsigned long long done = std::min(FileSize(path), total);
    char figures[96];
    std::snprintf(figures, sizeof figures, "%3d%% (%s of %s)",
                  total == 0 ? 100 : static_cast<int>(done * 100 / total), Megabytes(done).c_str(),
                  Megabytes(total).c_str());
    return figures;
}

// root written with the library's file writer to path (shown as shownName); false, with a
// message printed, when that fails.
bool WriteTreeFile(VELSpecXMLNode& root, const std::string& path, const std::string& shownName,
                   unsigned long long inputBytes) {
    int error = 0;
    bool written;
    {
        // The total takes a walk over the tree: only for a display that shows it.
        const unsigned long long total = ProgressWanted(inputBytes) ? root.getWrittenSize() : 0;
        ProgressTicker progress("writing", shownName, inputBytes,
                                [&path, total] { return WrittenFigures(path, total); });
        errno = 0;
        written = root.writeInFile(path.c_str()) == 0;
        error = errno;
    }
    if (!written) {
        PrintError(shownName + ": cannot write" +
                   (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    }
    return written;
}

// The writer takes a path: for standard output the tree goes to a temporary file first, which
// is then copied (standard output may be a pipe or a file opened for appending).
bool WriteTreeToStandardOutput(VELSpecXMLNode& root, unsigned long long inputBytes) {
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                       "/velxml-write-XXXXXX";
    const int descriptor = ::mkstemp(path.data());
    if (descriptor < 0) {
        PrintError(std::string("cannot create a temporary file: ") + std::strerror(errno));
        return false;
    }
    ::close(descriptor);
    std::string text;
    const bool written =
        WriteTreeFile(root, path, QuotedText(path), inputBytes) && ReadWholeFile(path, text);
    ::unlink(path.c_str());
    return written && WriteResult(std::nullopt, text);
}

}  // namespace

int RunTree(const ParsedCommand& command) {
    const std::string& path = command.operands[0];
    const bool json = command.Has("--json");
    bool readFailed = false;
    bool outOfMemory = false;
    NodeRef root = ParseInput(path, readFailed, outOfMemory);
    if (!root) {
        if (json) WriteResult(std::nullopt, "null\n");
        if (!readFailed) ReportNoTree(path, outOfMemory);
        return kExitInputError;
    }
    OutputSink sink(stdout);
    if (json) {
        WriteTreeJson(*root, sink);
    } else {
        WriteTreeOutline(*root, sink);
    }
    if (!sink.Finish()) {
        PrintError(std::string("standard output: cannot write: ") + std::strerror(errno));
        return kExitInputError;
    }
    return kExitSuccess;
}

int RunWrite(const ParsedCommand& command) {
    const std::string& in = command.operands[0];
    const std::string& out = command.operands[1];
    bool readFailed = false;
    bool outOfMemory = false;
    NodeRef root = ParseInput(in, readFailed, outOfMemory);
    if (!root) {
        if (!readFailed) ReportNoTree(in, outOfMemory);
        return kExitInputError;
    }
    const unsigned long long inputBytes = IsStandardStream(in) ? 0 : FileSize(in);
    if (IsStandardStream(out)) {
        return WriteTreeToStandardOutput(*root, inputBytes) ? kExitSuccess : kExitInputError;
    }
    return WriteTreeFile(*root, out, QuotedText(out), inputBytes) ? kExitSuccess : kExitInputError;
}

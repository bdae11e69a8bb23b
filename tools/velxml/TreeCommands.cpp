// `velxml tree` and `velxml write`: the node tree of a file, shown or written back.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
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

// Says why CreateFromFile gave no tree: memory ran out (the parse ended with ENOMEM), the file
// cannot be opened, or it holds no element.
void ReportNoTree(const std::string& path, bool outOfMemory) {
    if (outOfMemory) {
        PrintError(QuotedText(path) + ": out of memory");
        return;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        PrintError(QuotedText(path) + ": is a folder");
        return;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        PrintError(QuotedText(path) + ": cannot open: " + std::strerror(errno));
        return;
    }
    std::fclose(file);
    PrintError(QuotedText(path) + ": holds no element");
}

NodeRef ParseFile(const std::string& path, bool& outOfMemory) {
    ProgressTicker progress("parsing " + QuotedText(path), FileSize(path));
    errno = 0;
    NodeRef root(VELSpecXMLNode::CreateFromFile(path.c_str()));
    outOfMemory = !root && errno == ENOMEM;
    return root;
}

}  // namespace

int RunTree(const ParsedCommand& command) {
    const std::string& path = command.operands[0];
    const bool json = command.Has("--json");
    bool outOfMemory = false;
    NodeRef root = ParseFile(path, outOfMemory);
    if (!root) {
        if (json) WriteResult(std::nullopt, "null\n");
        ReportNoTree(path, outOfMemory);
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
    bool outOfMemory = false;
    NodeRef root = ParseFile(in, outOfMemory);
    if (!root) {
        ReportNoTree(in, outOfMemory);
        return kExitInputError;
    }
    errno = 0;
    int result;
    {
        ProgressTicker progress("writing " + QuotedText(out), FileSize(in));
        result = root->writeInFile(out.c_str());
    }
    if (result != 0) {
        const int error = errno;
        PrintError(QuotedText(out) + ": cannot write" +
                   (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
        return kExitInputError;
    }
    return kExitSuccess;
}

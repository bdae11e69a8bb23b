// Files and streams of the command-line tool (see ToolIO.h).
#include "ToolIO.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "Progress.h"
#include "TextEscape.h"

namespace {

// Moves whole documents between memory and stdio streams. OutputSink collects text and writes it
// out in pieces, remembering a failure until Finish reports it, while WriteResult and
// ReadWholeFile handle one complete text, print their own message and return false. Reading turns
// folders away first, then takes the file's size for the progress display and grows the string
// block by block.
constexpr std::size_t kFlushThreshold = std::size_t{1} << 20;
constexpr std::size_t kReadBlock = std::size_t{1} << 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::string Describe(const std::string& path, const char* what, int error) {
    return InputName(path) + ": " + what + ": " + std::strerror(error);
}

}  // namespace

void PrintError(std::string_view message) {
    // The length goes in as a precision because a string_view need not end in a NUL.
    std::fprintf(stderr, "velxml: %.*s\n", static_cast<int>(message.size()), message.data());
}

void OutputSink::WriteBuffer() {
    if (!failed_ && !buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
        failed_ = true;
    }
    // Emptied even after a failure: later pieces are dropped unwritten, so memory stays bounded
    // while the caller goes on appending.
    buffer_.clear();
}

void OutputSink::FlushIfLarge() {
    if (buffer_.size() >= kFlushThreshold) WriteBuffer();
}

bool OutputSink::Finish() {
    WriteBuffer();
    if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
    return !failed_;
}

std::string InputName(const std::string& path) {
    return IsStandardStream(path) ? std::string("standard input") : QuotedText(path);
}

bool RefuseFolder(const std::string& path) {
    struct stat info {};
    if (IsStandardStream(path) || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // stat succeeded, so errno says nothing here and EISDIR is named outright.
    PrintError(Describe(path, "cannot read", EISDIR));
    return true;
}

bool WriteResult(const std::optional<std::string>& path, std::string_view text) {
    if (!path || IsStandardStream(*path)) {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0) {
            PrintError(std::string("standard output: cannot write: ") + std::strerror(errno));
            return false;
        }
        return true;
    }
    // The handle closes the file on the early returns; the last step releases it first, so that
    // fclose runs once and its result is seen.
    FileHandle file(std::fopen(path->c_str(), "wb"));
    if (!file) {
        PrintError(Describe(*path, "cannot create", errno));
        return false;
    }
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
        std::fflush(file.get()) != 0) {
        PrintError(Describe(*path, "cannot write", errno));
        return false;
    }
    // Note: fclose reports the errors of the last buffered writes; it must be checked too.
    if (std::fclose(file.release()) != 0) {
        PrintError(Describe(*path, "cannot write", errno));
        return false;
    }
    return true;
}

unsigned long long FileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<unsigned long long>(info.st_size);
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    if (RefuseFolder(path)) return false;
    const bool standardInput = IsStandardStream(path);
    // Stays null for standard input, which must not be closed here.
    FileHandle opened(standardInput ? nullptr : std::fopen(path.c_str(), "rb"));
    if (!standardInput && !opened) {
        PrintError(Describe(path, "cannot open", errno));
        return false;
    }
    std::FILE* file = standardInput ? stdin : opened.get();
    // Standard input has no size to show a share of: it is read without a display.
    const unsigned long long size = standardInput ? 0 : FileSize(path);
    ProgressDisplay progress("reading", InputName(path), size);
    text.clear();
    // Only a hint: the loop below reads to the end whatever the size said.
    if (size > 0) text.reserve(static_cast<std::size_t>(size));
    std::size_t length = 0;
    for (;;) {
        // fread falls short only at the end or on an error, which ferror tells apart below. A file
        // of 2.5 blocks takes three reads; one of exactly 1 block takes two, the second giving 0
        // bytes.
        text.resize(length + kReadBlock);
        const std::size_t got = std::fread(text.data() + length, 1, kReadBlock, file);
        length += got;
        progress.Update(length);
        if (got < kReadBlock) break;
    }
    text.resize(length);
    if (std::ferror(file)) {
        PrintError(Describe(path, "cannot read", errno));
        return false;
    }
    progress.Done();
    return true;
}

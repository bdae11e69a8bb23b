// Files and streams of the command-line tool: results written whole to standard output or to a
// named file with every write error detected, inputs read whole with progress, and the exit
// codes that the subcommands share.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// Exit codes of every subcommand.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitInputError = 1;  // an input (or output) file failed
inline constexpr int kExitUsageError = 2;

// Prints "velxml: " and the message, with a line feed, to standard error.
void PrintError(std::string_view message);

// A buffered writer that keeps the first error. Large results go out in pieces so that a
// tree of a big document is never held twice in memory.
class OutputSink {
public:
    explicit OutputSink(std::FILE* file) : file_(file) {}
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    // The text being built; append to it, then call FlushIfLarge now and then.
    std::string& Buffer() { return buffer_; }
    void FlushIfLarge();
    // Writes what is left and flushes the file; false when any write failed.
    bool Finish();

private:
    void WriteBuffer();

    std::FILE* file_;
    std::string buffer_;
    bool failed_ = false;
};

// The file name that stands for standard input or output, as in every Unix tool.
inline constexpr std::string_view kStandardStreamName = "-";
inline bool IsStandardStream(std::string_view path) {
    return path == kStandardStreamName;
}
// How messages name an input: quoted, or "standard input" for "-".
std::string InputName(const std::string& path);

// Writes text to the file at path (created or emptied), or to standard output when path is
// empty or "-"; false, with a message printed, when a write or the closing fails.
bool WriteResult(const std::optional<std::string>& path, std::string_view text);

// Reads the file at path, or standard input for "-", whole into text (progress shown for large
// files on a terminal); false, with a message printed, when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& text);

// True, with "NAME: cannot read: Is a directory" printed, when path names a folder.
bool RefuseFolder(const std::string& path);

// Size in bytes of the file at path, or 0 when it cannot be asked.
unsigned long long FileSize(const std::string& path);

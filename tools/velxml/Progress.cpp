// Progress of the tool's long phases on standard error (see Progress.h).
#include "Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Carriage return and "erase to the end of the line": each redraw replaces the last one.
constexpr const char* kRedraw = "\r\033[K";
// Plain ASCII, so its size in bytes is also its width in columns, which FitProgressLine relies on.
constexpr std::string_view kEllipsis = "...";

// Leaves the cursor at the start of an empty row, ready for whatever is printed next.
void Erase() {
    std::fputs(kRedraw, stderr);
    std::fflush(stderr);
}

// UTF-8 continuation bytes have 10 as their top two bits. Of the pair C3 A9, only A9 matches, so
// the pair counts as one character.
bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Display columns of UTF-8 text, one per character (the texts shown are escaped, so they hold
// no control characters).
std::size_t Columns(std::string_view text) {
    std::size_t columns = 0;
    for (char byte : text) columns += IsContinuationByte(byte) ? 0 : 1;
    return columns;
}

// The last characters of text that take at most columns columns.
std::string_view TailOfColumns(std::string_view text, std::size_t columns) {
    std::size_t start = text.size();
    std::size_t taken = 0;
    while (start > 0) {
        // Steps back to the lead byte first, so that a character is taken whole or not at all.
        // With "abcdef" and 2 columns, start moves from 6 to 4 and the result is "ef".
        std::size_t begin = start - 1;
        while (begin > 0 && IsContinuationByte(text[begin])) --begin;
        if (taken + 1 > columns) break;
        ++taken;
        start = begin;
    }
    return text.substr(start);
}

// The first characters of text that take at most columns columns.
std::string_view HeadOfColumns(std::string_view text, std::size_t columns) {
    std::size_t end = 0;
    // Each round takes one lead byte and then its continuation bytes, so the cut falls between
    // characters.
    for (std::size_t taken = 0; end < text.size() && taken < columns; ++taken) {
        ++end;
        while (end < text.size() && IsContinuationByte(text[end])) ++end;
    }
    return text.substr(0, end);
}

// Writes no newline: the cursor stays on the row, which the next redraw or Erase then clears.
void Show(const std::string& line) {
    std::fprintf(stderr, "%s%s", kRedraw, line.c_str());
    std::fflush(stderr);
}

}  // namespace

// Counts in millions of bytes, not in units of 2^20: 4194304 bytes, the display threshold, read
// "4.2 MB".
std::string Megabytes(unsigned long long bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// A true result also means that the size is not zero, which the division in
// ProgressDisplay::Update needs.
bool ProgressWanted(unsigned long long documentBytes) {
    return documentBytes >= kProgressThresholdBytes && ::isatty(STDERR_FILENO) == 1;
}

// Asked again at each redraw, so a resized window takes effect at the next one. A window size of 0
// columns counts as unknown, and a COLUMNS value that is not a positive number falls through to
// 80.
int TerminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        const int value = std::atoi(columns);
        if (value > 0) return value;
    }
    return 80;
}

std::string FitProgressLine(std::string_view phase, std::string_view name, std::string_view figures,
                            int columns) {
    const std::string head = "velxml: " + std::string(phase) + " ";
    const std::string tail = "  " + std::string(figures);
    // With 60 columns, room is 59. For the phase "reading" and the figures " 42% (12.3 MB of 29.0
    // MB)", head takes 16 and tail 27, so fixed is 43. A name of up to 16 columns stays whole; a
    // longer one becomes "..." and its last 59 - 43 - 3 = 13 columns.
    const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns) - 1 : 0;
    const std::size_t fixed = Columns(head) + Columns(tail);
    std::string line = head;
    if (fixed + Columns(name) <= room) {
        line += name;
    } else if (fixed + kEllipsis.size() < room) {
        line += kEllipsis;
        line += TailOfColumns(name, room - fixed - kEllipsis.size());
    } else {
        line += kEllipsis;
    }
    line += tail;
    // Can only happen when the name was reduced to the bare "...", since the other two branches
    // stay within room.
    if (Columns(line) > room) line = std::string(HeadOfColumns(line, room));
    return line;
}

ProgressDisplay::ProgressDisplay(std::string phase, std::string name, unsigned long long totalBytes)
    : phase_(std::move(phase)),
      name_(std::move(name)),
      total_(totalBytes),
      shown_(ProgressWanted(totalBytes)) {}

// Erases the line even when an exception ends the phase; after an explicit Done it does nothing.
ProgressDisplay::~ProgressDisplay() {
    Done();
}

// Redraws only when the whole percentage changes, so it can be called for each small block read.
// lastPercent_ starts at -1, which lets 0 % be drawn.
void ProgressDisplay::Update(unsigned long long doneBytes) {
    if (!shown_) return;
    // Keeps the figure at 100 % or below, should more bytes arrive than were announced.
    if (doneBytes > total_) doneBytes = total_;
    const int percent = static_cast<int>(doneBytes * 100 / total_);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    char figures[96];
    std::snprintf(figures, sizeof figures, "%3d%% (%s of %s)", percent,
                  Megabytes(doneBytes).c_str(), Megabytes(total_).c_str());
    Show(FitProgressLine(phase_, name_, figures, TerminalColumns()));
}

// Clearing shown_ makes this final: later calls of Update and Done have no effect.
void ProgressDisplay::Done() {
    if (!shown_) return;
    shown_ = false;
    Erase();
}

ProgressTicker::ProgressTicker(std::string phase, std::string name,
                               unsigned long long documentBytes,
                               std::function<std::string()> figures)
    : phase_(std::move(phase)),
      name_(std::move(name)),
      size_("(" + Megabytes(documentBytes) + ")"),
      figures_(std::move(figures)),
      start_(std::chrono::steady_clock::now()) {
    // Started in the body, when the members that Run uses are all initialized. For a small
    // document or without a terminal, thread_ stays empty and nothing is drawn.
    if (ProgressWanted(documentBytes)) thread_ = std::thread([this] { Run(); });
}

ProgressTicker::~ProgressTicker() {
    if (!thread_.joinable()) return;
    {
        // The flag changes under the mutex so that the change cannot fall between the thread's
        // test of it and its wait, where the notification would be lost.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_one();
    thread_.join();
    // Only after the join, or a last redraw could put the line back.
    Erase();
}

// Holds the mutex except while it waits, so the destructor lets a redraw in progress finish. An
// exception from figures_ would leave the thread and end the program.
void ProgressTicker::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The first line is drawn before the first wait, then about five per second. The wait returns
    // false on a timeout, which repeats the loop, and true once stopping_ is set, which ends it
    // without the rest of the 200 ms.
    do {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f s", elapsed.count());
        const std::string figures = (figures_ ? figures_() : size_) + "  " + seconds;
        Show(FitProgressLine(phase_, name_, figures, TerminalColumns()));
    } while (!stop_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopping_; }));
}

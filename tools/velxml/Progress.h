// Progress of the tool's long phases on standard error, shown only when standard error is a
// terminal and the document is large, and erased when the phase ends. Every line fits the
// terminal's width (a longer one would wrap and leave a row behind at each redraw): the file
// name is cut, never the figures.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// Documents below this size (4 MiB) finish too fast for a display to help.
inline constexpr unsigned long long kProgressThresholdBytes = 4ull << 20;

// A phase whose share done is known (reading a file): "reading FILE  42% (12.3 of 29.0 MB)".
class ProgressDisplay {
public:
    ProgressDisplay(std::string phase, std::string name, unsigned long long totalBytes);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    void Update(unsigned long long doneBytes);
    // Erases the display.
    void Done();

private:
    std::string phase_;
    std::string name_;
    unsigned long long total_;
    bool shown_;
    int lastPercent_ = -1;
};

// A phase that runs inside one library call: a thread of the tool redraws the figures that
// figures gives (when given) and the elapsed time until the phase ends
// ("importing FILE  1204 of 5000 features  1.4 s").
// Note: the thread calls figures; it must only read what is safe to read while the phase runs
// (an atomic count, the size of a file being written), never the library's objects otherwise.
class ProgressTicker {
public:
    ProgressTicker(std::string phase, std::string name, unsigned long long documentBytes,
                   std::function<std::string()> figures = {});
    // Stops the thread and erases the display.
    ~ProgressTicker();
    ProgressTicker(const ProgressTicker&) = delete;
    ProgressTicker& operator=(const ProgressTicker&) = delete;

private:
    void Run();

    std::string phase_;
    std::string name_;
    std::string size_;  // "(29.0 MB)"
    std::function<std::string()> figures_;
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};

// True when a document of that size gets a progress display.
bool ProgressWanted(unsigned long long documentBytes);

// The width of the terminal on standard error: its window size, else $COLUMNS, else 80.
int TerminalColumns();

// "velxml: PHASE NAME  FIGURES" in fewer than columns display columns (a line that fills the
// last column wraps on some terminals): NAME loses its start to "..." as far as needed, at a
// character boundary; only when the rest alone is too wide is the line's end cut as well.
std::string FitProgressLine(std::string_view phase, std::string_view name, std::string_view figures,
                            int columns);

// Megabytes with one decimal: "12.3 MB".
std::string Megabytes(unsigned long long bytes);

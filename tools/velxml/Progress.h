// Progress of the tool's long phases on standard error, shown only when standard error is a
// terminal and the document is large, and erased when the phase ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Documents below this size finish too fast for a display to help.
inline constexpr unsigned long long kProgressThresholdBytes = 4ull << 20;

// A phase whose share done is known (reading a file): "reading FILE  42% (12.3 of 29.0 MB)".
class ProgressDisplay {
public:
    ProgressDisplay(std::string phase, unsigned long long totalBytes);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    void Update(unsigned long long doneBytes);
    // Erases the display.
    void Done();

private:
    std::string phase_;
    unsigned long long total_;
    bool shown_;
    int lastPercent_ = -1;
};

// A phase that runs inside one library call, whose share done cannot be asked: a thread of the
// tool redraws the elapsed time until the phase ends ("parsing FILE (29.0 MB)  1.4 s").
// Note: the thread only writes to standard error; it never touches the library's objects.
class ProgressTicker {
public:
    ProgressTicker(std::string phase, unsigned long long documentBytes);
    // Stops the thread and erases the display.
    ~ProgressTicker();
    ProgressTicker(const ProgressTicker&) = delete;
    ProgressTicker& operator=(const ProgressTicker&) = delete;

private:
    void Run();

    std::string label_;
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};

// True when a document of that size gets a progress display.
bool ProgressWanted(unsigned long long documentBytes);

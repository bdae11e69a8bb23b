// Progress of the tool's long phases on standard error (see Progress.h).
#include "Progress.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace {

// Carriage return and "erase to the end of the line": each redraw replaces the last one.
constexpr const char* kRedraw = "\r\033[K";

std::string Megabytes(unsigned long long bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

void Erase() {
    std::fputs(kRedraw, stderr);
    std::fflush(stderr);
}

}  // namespace

bool ProgressWanted(unsigned long long documentBytes) {
    return documentBytes >= kProgressThresholdBytes && ::isatty(STDERR_FILENO) == 1;
}

ProgressDisplay::ProgressDisplay(std::string phase, unsigned long long totalBytes)
    : phase_(std::move(phase)), total_(totalBytes), shown_(ProgressWanted(totalBytes)) {}

ProgressDisplay::~ProgressDisplay() {
    Done();
}

void ProgressDisplay::Update(unsigned long long doneBytes) {
    if (!shown_) return;
    if (doneBytes > total_) doneBytes = total_;
    const int percent = static_cast<int>(doneBytes * 100 / total_);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    std::fprintf(stderr, "%svelxml: %s %3d%% (%s of %s)", kRedraw, phase_.c_str(), percent,
                 Megabytes(doneBytes).c_str(), Megabytes(total_).c_str());
    std::fflush(stderr);
}

void ProgressDisplay::Done() {
    if (!shown_) return;
    shown_ = false;
    Erase();
}

ProgressTicker::ProgressTicker(std::string phase, unsigned long long documentBytes)
    : label_(std::move(phase) + " (" + Megabytes(documentBytes) + ")"),
      start_(std::chrono::steady_clock::now()) {
    if (ProgressWanted(documentBytes)) thread_ = std::thread([this] { Run(); });
}

ProgressTicker::~ProgressTicker() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_one();
    thread_.join();
    Erase();
}

void ProgressTicker::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    do {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
        std::fprintf(stderr, "%svelxml: %s %.1f s", kRedraw, label_.c_str(), elapsed.count());
        std::fflush(stderr);
    } while (!stop_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopping_; }));
}

// What the benchmark programs share of how they run: the processor time a run takes in user and
// system mode, the resident memory it reaches, registration size by size, and the machine a
// benchmark runs on, set up in the benchmark's own run:
// - VELXML_BENCH_BUSY=1: a busy, fragmented machine. A helper process takes all the available
//   memory but VELXML_BENCH_BUSY_FREE_MB (default 2048) in 4 KiB pages, gives back all but one
//   page in VELXML_BENCH_BUSY_KEEP (default 8), and holds the rest until the benchmark ends: the
//   free memory is then in small pieces, with no free 2 MiB page left but what the kernel
//   compacts, as on a machine whose memory other programs have used for a while.
// - VELXML_BENCH_THP=off: no transparent huge pages for this process (prctl), whatever it asks.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>

namespace velxml_bench {

// User and system processor time of this process from construction on.
class ProcessorTime {
public:
    ProcessorTime() { getrusage(RUSAGE_SELF, &start_); }
    // Seconds in user mode and in system mode since construction.
    void Elapsed(double& user, double& system) const {
        struct rusage now {};
        getrusage(RUSAGE_SELF, &now);
        user = Seconds(now.ru_utime) - Seconds(start_.ru_utime);
        system = Seconds(now.ru_stime) - Seconds(start_.ru_stime);
    }

private:
    static double Seconds(const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    }
    struct rusage start_ {};
};

// Sums of the processor time of a benchmark's measured sections, reported per iteration as
// user_s and sys_s, with sys_ms_per_MB (system time per MiB of document).
class ProcessorTimeSum {
public:
    void Add(const ProcessorTime& since) {
        double user = 0;
        double system = 0;
        since.Elapsed(user, system);
        user_ += user;
        system_ += system;
    }
    void Report(benchmark::State& state, double documentBytes) const {
        const double runs = static_cast<double>(state.iterations());
        if (runs <= 0) return;
        state.counters["user_s"] = user_ / runs;
        state.counters["sys_s"] = system_ / runs;
        if (documentBytes > 0) {
            state.counters["sys_ms_per_MB"] = system_ / runs * 1e3 / (documentBytes / 1048576.0);
        }
    }

private:
    double user_ = 0;
    double system_ = 0;
};

inline long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length + 1);
    }
    return 0;
}

// The kernel's high-water mark of resident memory, reset when made (after the heap's free
// pages are given back, so that what an earlier run left does not count).
class PeakResident {
public:
    PeakResident() {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        base_ = StatusKilobytes("VmRSS");
    }
    double Megabytes() const {
        return static_cast<double>(StatusKilobytes("VmHWM") - base_) / 1024.0;
    }

private:
    long base_ = 0;
};

inline long EnvironmentNumber(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atol(value) : fallback;
}

inline long AvailableMegabytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.rfind("MemAvailable:", 0) == 0) return std::atol(line.c_str() + 13) / 1024;
    }
    return 0;
}

// The helper process of the busy mode: fills, gives back, and holds until killed.
[[noreturn]] inline void HoldFragmentedMemory(std::size_t bytes, std::size_t keepOneIn,
                                              int readyPipe) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    constexpr std::size_t kPage = 4096;
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) _exit(1);
    char* memory = static_cast<char*>(mapped);
    madvise(memory, bytes, MADV_NOHUGEPAGE);  // small pages, as other programs' heaps have
    for (std::size_t offset = 0; offset < bytes; offset += kPage) memory[offset] = 1;
    const std::size_t run = keepOneIn * kPage;
    for (std::size_t offset = 0; offset + run <= bytes; offset += run) {
        madvise(memory + offset + kPage, run - kPage, MADV_DONTNEED);
    }
    char ready = 1;
    if (write(readyPipe, &ready, 1) != 1) _exit(1);
    close(readyPipe);
    for (;;) pause();
}

// Sets the machine up as the environment asks, for the life of the object.
class BenchMachine {
public:
    BenchMachine() {
        const char* thp = std::getenv("VELXML_BENCH_THP");
        if (thp && std::strcmp(thp, "off") == 0) {
            if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) std::perror("PR_SET_THP_DISABLE");
            std::fprintf(stderr, "bench machine: transparent huge pages off for the process\n");
        }
        if (EnvironmentNumber("VELXML_BENCH_BUSY", 0) != 0) StartBusyHelper();
    }
    BenchMachine(const BenchMachine&) = delete;
    BenchMachine& operator=(const BenchMachine&) = delete;
    ~BenchMachine() {
        if (helper_ > 0) {
            kill(helper_, SIGKILL);
            waitpid(helper_, nullptr, 0);
        }
    }

private:
    void StartBusyHelper() {
        const long freeMb = EnvironmentNumber("VELXML_BENCH_BUSY_FREE_MB", 2048);
        const long keepOneIn = EnvironmentNumber("VELXML_BENCH_BUSY_KEEP", 8);
        const long available = AvailableMegabytes();
        if (available <= freeMb || keepOneIn < 2) {
            std::fprintf(stderr, "bench machine: busy mode needs more than %ld MB available\n",
                         freeMb);
            return;
        }
        const auto bytes = static_cast<std::size_t>(available - freeMb) << 20;
        int ready[2];
        if (pipe(ready) != 0) return;
        helper_ = fork();
        if (helper_ == 0) {
            close(ready[0]);
            HoldFragmentedMemory(bytes, static_cast<std::size_t>(keepOneIn), ready[1]);
        }
        close(ready[1]);
        char byte = 0;
        const bool started = helper_ > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        std::fprintf(stderr,
                     "bench machine: busy helper %s: filled %ld MB, holds one 4 KiB page in %ld "
                     "(%ld MB), %ld MB available now\n",
                     started ? "ready" : "failed", available - freeMb, keepOneIn,
                     (available - freeMb) / keepOneIn, AvailableMegabytes());
    }

    pid_t helper_ = -1;
};

// A size of a benchmark family: the features of its model, the kind of model (the program's
// own numbering) and the name's last part.
struct BenchSize {
    int features;
    int kind;
    const char* label;
};

struct BenchFamily {
    const char* prefix;
    void (*run)(benchmark::State&);
};

// "prefix" + "label" for every family of every size, size by size, so that a size's model and
// documents are made once for all its families; each run timed by hand, for half a second at
// the least.
inline void RegisterBySize(std::initializer_list<BenchSize> sizes,
                           std::initializer_list<BenchFamily> families) {
    for (const BenchSize& size : sizes) {
        for (const BenchFamily& family : families) {
            benchmark::RegisterBenchmark((std::string(family.prefix) + size.label).c_str(),
                                         family.run)
                ->Args({size.features, size.kind})
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
        }
    }
}

// The main of a benchmark program that runs on the machine the environment asks for: set up
// after the arguments are read, so that a wrong argument starts no helper.
inline int RunOnBenchMachine(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    BenchMachine machine;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace velxml_bench

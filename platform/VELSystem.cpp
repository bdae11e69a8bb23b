// Environment, paths, file existence and the fatal error that ends the process when an
// invariant is broken.
#include "VELSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<VELFatalErrorHandler> fatalErrorHandler{nullptr};

}  // namespace

const char* VELGetEnv(const char* name) {
    if (!name || !*name) return nullptr;
    return std::getenv(name);
}

long VELMakePath(VELUnicodeString& folder, const VELUnicodeString& file) {
    if (file.IsEmpty()) return E_INVALIDARG;
    if (folder.IsEmpty()) {
        folder = file;
        return S_OK;
    }
    const bool folderEndsWithSlash = folder.view().back() == '/';
    const bool fileStartsWithSlash = file.view().front() == '/';
    if (folderEndsWithSlash && fileStartsWithSlash) {
        folder += file.view().substr(1);
    } else {
        if (!folderEndsWithSlash && !fileStartsWithSlash) folder += '/';
        folder += file;
    }
    return S_OK;
}

int VELFileAccess(const char* path, int mode) {
    if (!path) return -1;
    if (mode == 0) {
        struct stat info;
        return ::stat(path, &info) == 0 ? 0 : -1;
    }
    // 2 (write), 4 (read) and 6 (both) are the access(2) bits of the same value.
    if ((mode & ~(R_OK | W_OK)) != 0) return -1;
    return ::access(path, mode) == 0 ? 0 : -1;
}

void VELFatalError(const char* message, const char* arg1, const char* arg2, const char* arg3,
                   const char* sourceUnit, int line) {
    const char* text = message ? message : "(no message)";
    const char* unit = sourceUnit ? sourceUnit : "(unknown unit)";
    if (VELFatalErrorHandler handler = fatalErrorHandler.load(std::memory_order_acquire)) {
        // A handler may throw, which leaves this function; one that returns gets the report
        // and the abort below.
        handler(text, unit, line);
    }
    std::fprintf(stderr, "Fatal error: %s", text);
    for (const char* arg : {arg1, arg2, arg3}) {
        if (arg) std::fprintf(stderr, " %s", arg);
    }
    std::fprintf(stderr, " (%s, line %d)\n", unit, line);
    std::fflush(stderr);
    std::abort();
}

VELFatalErrorHandler VELSetFatalErrorHandler(VELFatalErrorHandler handler) {
    return fatalErrorHandler.exchange(handler, std::memory_order_acq_rel);
}

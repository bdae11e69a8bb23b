/// \file
/// Foundation services: environment, paths, files and the fatal error of broken invariants.
#pragma once

#include "VELBaseUnknown.h"  // result codes
#include "VELPlatformApi.h"
#include "VELUnicodeString.h"

/// The variable's text, or null when it is not set.
VELPLATFORM_API const char* VELGetEnv(const char* name);

/// Joins folder and file with one '/' between them; folder receives the joined path.
/// Returns S_OK, or E_INVALIDARG (folder unchanged) when the file name is empty.
VELPLATFORM_API long VELMakePath(VELUnicodeString& folder, const VELUnicodeString& file);

/// Mode 0: 0 when something exists at path (a link is followed), -1 when not or path is null.
/// Modes 2, 4 and 6: 0 when the path may be written, read, or both; any other mode gives -1.
VELPLATFORM_API int VELFileAccess(const char* path, int mode);

/// Reports a broken invariant: prints the message, the source unit and the line to standard
/// error, then ends the process with abort(). When a handler is installed it is called first;
/// a handler may throw (tests do) and then nothing is printed; if it returns, the report and
/// abort() follow. Null texts are allowed.
[[noreturn]] VELPLATFORM_API void VELFatalError(const char* message, const char* arg1,
                                                const char* arg2, const char* arg3,
                                                const char* sourceUnit, int line);

/// A function that VELFatalError calls first, with its message, source unit and line.
using VELFatalErrorHandler = void (*)(const char* message, const char* sourceUnit, int line);
/// Installs handler (null removes it) for every thread; returns the previous one.
VELPLATFORM_API VELFatalErrorHandler VELSetFatalErrorHandler(VELFatalErrorHandler handler);

/// Reports a broken invariant unless condition holds: VELFatalError with the message
/// "AssertionFailed:" followed by what (a string literal), the source unit unit and the line of
/// the check.
#define VEL_ASSERT(condition, unit, what)                                                      \
    do {                                                                                       \
        if (__builtin_expect(!(condition), 0)) {                                               \
            VELFatalError("AssertionFailed:" what, nullptr, nullptr, nullptr, unit, __LINE__); \
        }                                                                                      \
    } while (false)

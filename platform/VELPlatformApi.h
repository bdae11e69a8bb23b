/// \file
/// Visibility of the framework layer's public interface (symbols are hidden by default). The
/// build is POSIX-only (g++ or clang on an ELF platform), so the attribute is the compiler's own.
#pragma once

/// Marks a declaration of the framework layer's exported interface.
#define VELPLATFORM_API __attribute__((visibility("default")))

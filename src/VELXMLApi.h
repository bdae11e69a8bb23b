/// \file
/// Visibility of the library's exported interface (symbols are hidden by default). The build is
/// POSIX-only (g++ or clang on an ELF platform), so the attribute is the compiler's own.
#pragma once

/// Marks a declaration of the library's exported interface.
#define VELXML_API __attribute__((visibility("default")))

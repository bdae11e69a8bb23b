/// \file
/// Visibility of the library's exported interface (symbols are hidden by default).
#pragma once

#if defined(_WIN32)
#if defined(VELXML_BUILDING)
#define VELXML_API __declspec(dllexport)
#else
#define VELXML_API __declspec(dllimport)
#endif
#else
/// Marks a declaration of the library's exported interface.
#define VELXML_API __attribute__((visibility("default")))
#endif

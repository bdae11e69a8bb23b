/// \file
/// Visibility of the framework layer's public interface (symbols are hidden by default).
#pragma once

#if defined(_WIN32)
#if defined(VELPLATFORM_BUILDING)
#define VELPLATFORM_API __declspec(dllexport)
#else
#define VELPLATFORM_API __declspec(dllimport)
#endif
#else
/// Marks a declaration of the framework layer's exported interface.
#define VELPLATFORM_API __attribute__((visibility("default")))
#endif

/// \file
/// The library's version, for callers that must know which build they run against.
#pragma once

#include "VELXMLApi.h"
#include "VELXMLVersionNumbers.h"

/// The version of the library that is loaded, "MAJOR.MINOR.PATCH"; a static text.
VELXML_API const char* VELXMLGetVersion();

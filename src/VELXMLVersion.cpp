// The version text of the loaded library; the build passes it in from the project version.
#include "VELXMLVersion.h"

#ifndef VELXML_VERSION_TEXT
#error "VELXML_VERSION_TEXT must be defined by the build"
#endif

const char* VELXMLGetVersion() {
    return VELXML_VERSION_TEXT;
}

// The version text of the loaded library: the one its headers were generated with.
#include "VELXMLVersion.h"

const char* VELXMLGetVersion() {
    return VELXML_VERSION;
}

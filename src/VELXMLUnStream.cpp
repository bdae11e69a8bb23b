// VELXMLUnStream: reads a feature document back into a container.
#include "VELXMLServicesImportStream.h"
#include "VELXMLServicesInternal.h"
#include "VELXMLStream.h"

VELXMLUnStream::VELXMLUnStream() = default;

VELXMLUnStream::~VELXMLUnStream() = default;

VELXMLUnStream& VELXMLUnStream::operator=(const VELXMLUnStream& other) {
    VELBaseUnknown::operator=(other);
    return *this;
}

// Numbers are read without the locale, so the process-wide numeric locale is left alone.
// When memory runs out the call fails with E_FAIL and the result untouched; the features made
// until then stay in the container, as after any import.
long VELXMLUnStream::UnStream(VELIContainer* container, char* text, VELBaseUnknown*& result) {
    if (!container || !text) return E_INVALIDARG;
    // The dump throws nothing; when memory runs out it writes nothing.
    DumpDocument("OPEN", text);
    return VELXMLImportStreamed(container, text, result);
}

// The C-locale number readers that the string and the document import share: what sscanf
// "%d", "%le" and strtod read in the "C" locale, found without the locale, so that no reading
// has to switch the process-wide numeric locale.
#include "VELReadCNumber.h"

#include <cstring>

#include "VELUnicodeString.h"

bool VELReadCInt(const char* text, int& value) noexcept {
    return text && velplatform::detail::ReadCInt(text, velplatform::detail::NulTerminated{}, value);
}

bool VELReadCDouble(const char* text, double& value) noexcept {
    return text && velplatform::detail::ReadCDouble(text, text + std::strlen(text), value);
}

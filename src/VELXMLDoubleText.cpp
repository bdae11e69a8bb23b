// Doubles written so that they read back bit for bit: the specified "%.14e" form where it is
// exact already, else one or two more digits.
#include "VELXMLDoubleText.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "VELUnicodeString.h"
#include "VELXMLServicesImportInternal.h"

namespace {

thread_local bool exactDoubles = false;

// The double that the import reads from the text (a NUL follows it).
bool ReadsBackAs(const char* text, double value) {
    const double read = VELXMLReadDouble(text);
    return std::memcmp(&read, &value, sizeof value) == 0;
}

}  // namespace

VELXMLExactDoublesScope::VELXMLExactDoublesScope(bool on) noexcept : previous_(exactDoubles) {
    exactDoubles = on;
}

VELXMLExactDoublesScope::~VELXMLExactDoublesScope() {
    exactDoubles = previous_;
}

bool VELXMLExactDoublesOn() noexcept {
    return exactDoubles;
}

std::size_t VELXMLFormatExactDouble(double value, char* out) noexcept {
    static_assert(kVELScientific14Room <= 40);
    const std::size_t length = VELFormatScientific14(value, out);
    // Infinities and NaNs have one text whatever the digits.
    if (!std::isfinite(value)) return length;
    char text[40];
    std::memcpy(text, out, length);
    text[length] = '\0';
    if (ReadsBackAs(text, value)) return length;
    for (int digits = 15; digits <= 16; ++digits) {
        const auto written = std::to_chars(text, text + sizeof text - 1, value,
                                           std::chars_format::scientific, digits);
        *written.ptr = '\0';
        const std::size_t size = static_cast<std::size_t>(written.ptr - text);
        if (digits == 16 || ReadsBackAs(text, value)) {
            std::memcpy(out, text, size);
            return size;
        }
    }
    return length;  // not reached: sixteen digits always read back
}

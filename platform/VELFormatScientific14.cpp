// The "%.14e" formatter of doubles that the string and the document writers share: digits as
// printf gives them in the "C" locale, found without printf and without the locale.
#include <charconv>
#include <system_error>

#include "VELFormatExactScientific14.h"
#include "VELUnicodeString.h"

std::size_t VELFormatScientific14(double value, char* out) noexcept {
    if (std::size_t length = VELFormatExactScientific14(value, out)) return length;
    // to_chars with a precision rounds as printf does in the "C" locale, "inf" and "-nan"
    // included.
    const auto result =
        std::to_chars(out, out + kVELScientific14Room, value, std::chars_format::scientific, 14);
    return result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - out) : 0;
}

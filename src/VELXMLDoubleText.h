// Internal to export: doubles written exactly. While a scope with the option on is open on a
// thread, every double that the writers of that thread write takes the shortest text of the
// "%.14e" shape (with 14, 15 or 16 digits after the point) that reads back to the same double.
#pragma once

#include <cstddef>

// Opens the option for the writers of this thread (on or off); the destructor puts back what
// was in force before, so that nested streams each keep their own.
class VELXMLExactDoublesScope {
public:
    explicit VELXMLExactDoublesScope(bool on) noexcept;
    ~VELXMLExactDoublesScope();
    VELXMLExactDoublesScope(const VELXMLExactDoublesScope&) = delete;
    VELXMLExactDoublesScope& operator=(const VELXMLExactDoublesScope&) = delete;

private:
    bool previous_;
};

// True while a scope with the option on is the innermost one of this thread.
bool VELXMLExactDoublesOn() noexcept;

// The exact text of value: "%.14e" when it reads back to value, else "%.15e" when that does,
// else "%.16e", which always does (a NaN reads back as a NaN of the same sign). out must hold
// 40 bytes; returns the length written (no NUL).
std::size_t VELXMLFormatExactDouble(double value, char* out) noexcept;

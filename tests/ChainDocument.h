// Pieces of chain documents, whose element i refers through "Next" to element i+1, which comes
// after it: deep documents for the import and the loader.
#pragma once

#include <cstdio>
#include <string>

namespace velxml_test {

// The UUID of element i, fixed so that a test can find the feature made of it.
inline std::string ChainUuid(int i) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", i);
    return text;
}

// The "Next" attribute element of element i: its reference to element i+1.
inline std::string ChainNextElement(int i) {
    return "<SpecAttribute Name=\"Next\" Type=\"Shared\" MultiValuated=\"No\" Access=\"Public\" "
           "UpdateFacet=\"NEUTRAL\" UpdateStamp=\"0\" > \n<Target TargetRef=\"" +
           ChainUuid(i + 1) + "\" Modified=\"No\" /> \n</SpecAttribute>\n";
}

}  // namespace velxml_test

// The plain form of a text in feature documents, as export writes it and import and the
// document check read it: which texts stand in an attribute value as they are, and what
// stands in place of the others (their Base64 form beside it carries them).
#pragma once

#include <string_view>

// What export writes in place of a text that a plain attribute value cannot carry.
inline constexpr const char* VELXMLNotRepresentablePlaceholder =
    "VALUE_NOT_REPRESENTABLE_WITH_OLD_XML_STREAM-KOVRA_UPGRADE_NEEDED_FOR_NEW_STREAM_SUPPORT";

// True when a text stands in a document as it is: it holds no NUL (its narrow form would end
// there) and none of the characters that would end or confuse an attribute value. A '>' would
// end the tag in the reader, taking the Base64 form after it along, so it goes to the
// placeholder with the three characters that have always done so.
inline bool VELXMLIsPlainText(std::string_view bytes) noexcept {
    for (char c : bytes) {
        if (c == '"' || c == '\'' || c == '&' || c == '>' || c == '\0') return false;
    }
    return true;
}

/// \file
/// Container services: UUID names and the Base64 converter (RFC 4648 alphabet, "=" padding,
/// no line breaks).
#pragma once

#include <cstddef>

#include "VELLists.h"
#include "VELPlatformApi.h"
#include "VELUnicodeString.h"
#include "VELUuid.h"

/// The text written for a UUID: its canonical lower-case form; VELUuid(text) accepts it back.
VELPLATFORM_API VELUnicodeString BuildNameFromUuid(const VELUuid& uuid);
/// The empty text for a null pointer.
VELPLATFORM_API VELUnicodeString BuildNameFromUuid(const VELUuid* uuid);

/// Encodes bytes; text receives a new NUL-terminated Base64 text (the caller frees it with
/// delete[]) and length its number of characters. Returns S_OK, or E_FAIL with text null.
VELPLATFORM_API long SequenceToBase64String(const _SEQUENCE_octet& bytes, char*& text,
                                            unsigned int& length);

/// The number of characters of the Base64 text of count bytes: 4 for each 3 bytes or part of 3.
constexpr std::size_t VELBase64Length(std::size_t count) noexcept {
    return count / 3 * 4 + (count % 3 != 0 ? 4 : 0);
}

/// The encoder behind SequenceToBase64String, into a buffer of the caller: writes the
/// VELBase64Length(count) characters of the Base64 text of count bytes to out (no NUL).
VELPLATFORM_API void VELEncodeBase64(const unsigned char* bytes, std::size_t count,
                                     char* out) noexcept;

/// Decodes length characters of text (-1: up to the NUL) into bytes, which then owns a new
/// buffer. Returns S_OK; E_FAIL when the text is not Base64 (a character outside the alphabet,
/// a length that is not a multiple of 4, misplaced padding), with bytes emptied;
/// E_INVALIDARG for a null text.
VELPLATFORM_API long Base64StringToSequence(const char* text, int length, _SEQUENCE_octet& bytes);

/// The decoder behind Base64StringToSequence, into a buffer of the caller: decodes the size
/// characters of text into out (room for size / 4 * 3 bytes) and sets produced. False, with
/// out partly written, when the text is not Base64.
VELPLATFORM_API bool VELDecodeBase64(const char* text, std::size_t size, unsigned char* out,
                                     std::size_t& produced) noexcept;

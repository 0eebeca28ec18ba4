#pragma once
#include <cstddef>
#include <string>

namespace pd {

// Shift_JIS (CP932) byte tests for the titles of the two-title language.
bool IsLeadByte(unsigned char c);   // 0x81..0x9F or 0xE0..0xFC
bool IsTrailByte(unsigned char c);  // 0x40..0x7E or 0x80..0xFC

// Only when LanguageCode is 2 and length != 1: whether some position holds a lead byte
// followed by a trail byte. Always false otherwise.
bool HasDoubleByteChar(const char* bytes, size_t length);

// Walking from the start (lead + trail counts as one character): true when the last byte is
// a lead byte with nothing after it.
bool EndsWithLoneLeadByte(const std::string& text);

// Byte length of the longest prefix of text not above maxBytes that does not split a
// double-byte character (when LanguageCode is 2; else simply min(size, maxBytes)).
size_t CharSafePrefixLength(const std::string& text, size_t maxBytes);

// True when the text is empty or holds only spaces.
bool IsBlank(const std::string& text);

}  // namespace pd

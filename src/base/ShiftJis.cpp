/*
 * Byte-level Shift_JIS helpers that classify bytes, detect double-byte characters and cut text
 * without splitting a lead-trail pair; the double-byte rules apply only when languageCode() is 2.
 */
#include "base/ShiftJis.h"

#include "base/Language.h"

namespace pd {

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

bool HasDoubleByteChar(const char* bytes, size_t length) {
    if (languageCode() != 2 || length == 1) return false;
    // Every adjacent pair is tested, not a character walk, so any lead-range byte followed by a
    // trail-range byte counts.
    for (size_t i = 0; i + 1 < length; ++i) {
        if (IsLeadByte(static_cast<unsigned char>(bytes[i])) &&
            IsTrailByte(static_cast<unsigned char>(bytes[i + 1])))
            return true;
    }
    return false;
}

bool EndsWithLoneLeadByte(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        if (IsLeadByte(static_cast<unsigned char>(text[i]))) {
            if (i + 1 >= text.size()) return true;
            // The byte after a lead is skipped whatever its value, so a lead followed by any byte
            // is one character.
            i += 2;
        } else {
            ++i;
        }
    }
    return false;
}

size_t CharSafePrefixLength(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    if (languageCode() != 2) return maxBytes;
    size_t i = 0;
    while (i < maxBytes) {
        size_t step = IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
        // A lead byte whose pair would cross maxBytes is left out; e.g. maxBytes 3 on lead, trail,
        // lead, trail gives 2.
        if (i + step > maxBytes) break;
        i += step;
    }
    return i;
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace pd

#pragma once
#include <cstddef>
#include <string>

namespace pd {

// Titles and folder names are stored in the store's code page: CP932 when LanguageCode is 2,
// else CP1252. The GUI and the CLI speak UTF-8. Conversion never fails: bytes that do not
// convert become U+FFFD (to UTF-8, one per byte) or '?' (to the store's code page, one per
// character however many bytes its UTF-8 form has). replaced, when given, receives how many
// characters became '?', so a caller can say so.
std::string StoreToUtf8(const std::string& stored);
std::string Utf8ToStore(const std::string& utf8, int* replaced = nullptr);

// The same with an explicit code page name as iconv knows it ("CP932", "CP1252").
std::string ConvertToUtf8(const std::string& text, const char* codePage);
std::string ConvertFromUtf8(const std::string& utf8, const char* codePage,
                            int* replaced = nullptr);

// Byte length of the longest prefix of UTF-8 text not above maxBytes that does not split a
// character (CharSafePrefixLength in ShiftJis.h does the same for stored CP932 texts).
size_t Utf8PrefixLength(const std::string& text, size_t maxBytes);

}  // namespace pd

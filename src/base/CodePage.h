#pragma once
#include <string>

namespace pd {

// Titles and folder names are stored in the store's code page: CP932 when LanguageCode is 2,
// else CP1252. The GUI and the CLI speak UTF-8. Conversion never fails: bytes that do not
// convert become U+FFFD (to UTF-8) or '?' (to the store's code page).
std::string StoreToUtf8(const std::string& stored);
std::string Utf8ToStore(const std::string& utf8);

// The same with an explicit code page name as iconv knows it ("CP932", "CP1252").
std::string ConvertToUtf8(const std::string& text, const char* codePage);
std::string ConvertFromUtf8(const std::string& utf8, const char* codePage);

}  // namespace pd

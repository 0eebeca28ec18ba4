#pragma once
#include <string>

namespace pd {

// The application-wide language settings, fixed at start-up and read everywhere.
// LanguageCode 1..7; code 2 is the language whose tracks carry two titles (a kana reading and
// a display title) and whose texts are stored in CP932. KanaMode 1 shows and edits the first
// title, 0 the second; it is 1 and fixed whenever LanguageCode is not 2.
// Contract: set on the user-interface thread; reading from other threads is safe.
int languageCode();
void setLanguageCode(int code);
int kanaMode();
void setKanaMode(int mode);

// LanguageCode from the text of string 10027: leading decimal digits; 1..6 as they are,
// anything else (0, negative, 7 or more, no number) gives 7.
int languageCodeFromText(const std::string& text);

}  // namespace pd

#pragma once
#include <string>

namespace pd::cli {

// Text as the tool may print it to a terminal: every control character (C0, DEL, and the C1
// controls U+0080..U+009F in UTF-8) becomes '?', so a title or a file name can never move
// the cursor, set the window title, clear the screen or start a forged line. Line feeds and
// tabs count as control characters too; other UTF-8 bytes pass unchanged.
// Contract: pure.
inline std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            out += '?';
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += '?';
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace pd::cli

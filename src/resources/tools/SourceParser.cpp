/*
 * Turns line-based resource sources into data: a string table of tab-separated ids and texts
 * becomes a map and can be written back, and dialog and menu descriptions become JSON text with
 * the texts chosen for one language. Dialog and menu lines are split by tokenize into bare words
 * and quoted, unescaped texts. The words after each line's fixed fields go through readExtras,
 * which picks the text for the requested language and collects flags. Every error goes through
 * fail, which throws SourceError naming the file and the 1-based line, so parsing stops at the
 * first bad line.
 */
#include "SourceParser.h"

#include <cstdlib>
#include <set>
#include <sstream>

#include "base/JsonText.h"

namespace pd::res {
namespace {

// quoted records that the text came from a quoted string, so toInt can refuse "12" as a number and
// readExtras can tell texts apart from flags and language words.
struct Token {
    std::string text;
    bool quoted = false;
};

// Marked noreturn so callers can use it where a branch would otherwise need a value; the message
// reads file:line: what.
[[noreturn]] void fail(const std::string& file, int line, const std::string& what) {
    throw SourceError(file + ":" + std::to_string(line) + ": " + what);
}

// getline drops the newline and a trailing \r is stripped, so CRLF and LF files give the same
// lines; a final newline does not add an empty last line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Replaces \n, \t, \\ and (inside quotes) \" by the characters they stand for.
std::string unescape(const std::string& s, const std::string& file, int line) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // The pre-increment moves to the escaped character; a lone backslash at the end has
        // nothing to escape and is an error rather than being kept.
        if (++i == s.size()) fail(file, line, "backslash at the end of a text");
        switch (s[i]) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            default:
                fail(file, line, std::string("unknown escape \\") + s[i]);
        }
    }
    return out;
}

// # begins a comment only where a token would start, so a#b stays one word and a # inside quotes
// is kept. An unquoted word runs to the next blank and may contain quotes, while a quoted text
// ends at its closing quote, so "ab"cd gives a text and then a word.
std::vector<Token> tokenize(const std::string& line, const std::string& file, int lineNo) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            std::string raw;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // A backslash is copied together with the character after it, so an escaped quote
                // does not close the text; unescape decodes the pair afterwards. A backslash that
                // ends the line is copied alone, and the text is then reported as unterminated.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    raw += line[i];
                    raw += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    raw += line[i++];
                }
            }
            if (!closed) fail(file, lineNo, "unterminated text");
            tokens.push_back({unescape(raw, file, lineNo), true});
        } else {
            size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
            tokens.push_back({line.substr(start, i - start), false});
        }
    }
    return tokens;
}

int toInt(const Token& t, const std::string& file, int line) {
    // The empty check matters because strtol on an empty string leaves end at the terminator and
    // would return 0 as if it were valid.
    if (t.quoted || t.text.empty()) fail(file, line, "number expected");
    char* end = nullptr;
    long v = std::strtol(t.text.c_str(), &end, 10);
    // strtol skips leading blanks and takes a sign, so -1 is accepted, while any trailing
    // character, as in 12px, is refused.
    if (*end != '\0') fail(file, line, "number expected, found '" + t.text + "'");
    return static_cast<int>(v);
}

const char* boolText(bool b) {
    return b ? "true" : "false";
}

// The texts and flags after the fixed fields of a line: the first quoted text, language
// overrides (`ja "..."`) and flags, each flag optionally limited to one language
// (`hidden.en`). Flags of another language are dropped here.
struct Extras {
    std::string text;
    bool hasText = false;
    std::set<std::string> flags;
};

// A bare quoted text must come before any language override, because overrides also set hasText
// and a later bare text then fails. Example: "Open" ja "X" gives X for language ja and Open for
// en.
Extras readExtras(const std::vector<Token>& tokens, size_t from, const std::string& language,
                  const std::set<std::string>& allowedFlags, const std::string& file, int line) {
    static const std::set<std::string> kLanguages = {"en", "ja"};
    Extras extras;
    bool overridden = false;
    for (size_t i = from; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.quoted) {
            if (extras.hasText) fail(file, line, "second text without a language");
            if (!overridden) extras.text = t.text;
            extras.hasText = true;
            continue;
        }
        if (kLanguages.count(t.text)) {
            // A language word must be followed by a quoted text, which the ++i below consumes so
            // it is not read again as a bare text.
            if (i + 1 >= tokens.size() || !tokens[i + 1].quoted)
                fail(file, line, "text expected after '" + t.text + "'");
            if (t.text == language) {
                extras.text = tokens[i + 1].text;
                overridden = true;
            }
            extras.hasText = true;
            ++i;
            continue;
        }
        std::string flag = t.text;
        std::string only;
        // Splits at the first dot, so hidden.en gives flag hidden limited to en. The language is
        // checked before the flag, so hidden.fr reports the language and foo.en reports an unknown
        // word.
        size_t dot = flag.find('.');
        if (dot != std::string::npos) {
            only = flag.substr(dot + 1);
            flag = flag.substr(0, dot);
            if (!kLanguages.count(only)) fail(file, line, "unknown language '" + only + "'");
        }
        if (!allowedFlags.count(flag)) fail(file, line, "unknown word '" + t.text + "'");
        // With language ja, hidden.en is dropped while hidden.ja and plain hidden are kept.
        if (only.empty() || only == language) extras.flags.insert(flag);
        // "only.ja" in another language: remember that the line is excluded.
        if (flag == "only" && only != language) extras.flags.insert("excluded");
    }
    return extras;
}

// Continuation bytes have the bit form 10xxxxxx.
bool isUtf8Continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

// The lead byte gives the count of continuation bytes (1 for 110xxxxx, 2 for 1110xxxx, 3 for
// 11110xxx), and their low six bits are shifted into the code point. Stray continuation bytes and
// leads above F7 fail at once; an empty string is valid.
bool IsValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        unsigned long cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so it must be below the size; a sequence
        // cut off at the end of the text fails here.
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + k]);
            if (!isUtf8Continuation(d)) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Rejects overlong forms, code points past 10FFFF and UTF-16 surrogates: C0 80 decodes to
        // 0, below 0x80, and ED A0 80 decodes to D800. kMin[0] is never read because single bytes
        // continue earlier.
        static const unsigned long kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Only the first tab separates id from text, so further tabs belong to the text, and a # counts as
// a comment only in the first column. The map comes out ordered by id.
std::map<int, std::string> ParseStringTable(const std::string& fileText,
                                            const std::string& fileName) {
    std::map<int, std::string> table;
    int lineNo = 0;
    for (const std::string& line : splitLines(fileText)) {
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            fail(fileName, lineNo, "id and text must be separated by a tab");
        // Wrapped in an unquoted Token to reuse toInt, which accepts a leading space or sign
        // before the range check.
        Token idToken{line.substr(0, tab), false};
        int id = toInt(idToken, fileName, lineNo);
        if (id <= 0 || id > 65535) fail(fileName, lineNo, "string id out of range");
        std::string text = unescape(line.substr(tab + 1), fileName, lineNo);
        // Checked after unescaping; the escapes only add ASCII, so the bytes checked are those of
        // the file.
        if (!IsValidUtf8(text)) fail(fileName, lineNo, "text is not UTF-8");
        // emplace keeps the first text and returns false for a repeated id, which is then an
        // error.
        if (!table.emplace(id, text).second)
            fail(fileName, lineNo, "string " + std::to_string(id) + " is defined twice");
    }
    return table;
}

// Writes one id, tab, text line per entry in id order, escaping newline, tab and backslash so
// ParseStringTable reads each text back from one line; quotes stay as they are since the text is
// not quoted.
std::string WriteStringTable(const std::map<int, std::string>& table) {
    std::string out;
    for (const auto& [id, text] : table) {
        out += std::to_string(id);
        out += '\t';
        for (char c : text) {
            if (c == '\n')
                out += "\\n";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\\')
                out += "\\\\";
            else
                out += c;
        }
        out += '\n';
    }
    return out;
}

// Needs one dialog line before any control lines, while title lines may come anywhere and a later
// one replaces an earlier one. Controls appear in file order, giving the shape
// {"id":100,"width":200,"height":80,"title":...,"controls":[ {...}]}.
std::string DialogToJson(const std::string& fileText, const std::string& fileName,
                         const std::string& language, int* id) {
    static const std::set<std::string> kKinds = {"button", "skinbutton", "static", "icon",
                                                 "edit",   "progress",   "radio",  "groupbox",
                                                 "combo",  "tree",       "list",   "slider"};
    static const std::set<std::string> kControlFlags = {"hidden", "disabled", "checked"};
    std::string header, controls;
    std::string title;
    std::set<int> seen;
    bool haveDialog = false;
    int lineNo = 0;
    for (const std::string& line : splitLines(fileText)) {
        ++lineNo;
        std::vector<Token> t = tokenize(line, fileName, lineNo);
        if (t.empty()) continue;
        const std::string& word = t[0].text;
        if (word == "dialog") {
            if (haveDialog) fail(fileName, lineNo, "second dialog line");
            if (t.size() != 4) fail(fileName, lineNo, "dialog <id> <width> <height>");
            *id = toInt(t[1], fileName, lineNo);
            // header holds the fields without braces so the title can be added after the loop; *id
            // has already been written, so a bad width or height still leaves it changed.
            header = "\"id\":" + std::to_string(*id) +
                     ",\"width\":" + std::to_string(toInt(t[2], fileName, lineNo)) +
                     ",\"height\":" + std::to_string(toInt(t[3], fileName, lineNo));
            haveDialog = true;
        } else if (word == "title") {
            Extras e = readExtras(t, 1, language, {}, fileName, lineNo);
            title = e.text;
        } else if (word == "control") {
            if (!haveDialog) fail(fileName, lineNo, "control before the dialog line");
            if (t.size() < 7) fail(fileName, lineNo, "control <id> <kind> <x> <y> <w> <h>");
            int cid = toInt(t[1], fileName, lineNo);
            const std::string& kind = t[2].text;
            if (!kKinds.count(kind)) fail(fileName, lineNo, "unknown control kind '" + kind + "'");
            // Id -1 is exempt from the duplicate check, so any number of controls may share it.
            if (cid != -1 && !seen.insert(cid).second)
                fail(fileName, lineNo, "control " + std::to_string(cid) + " appears twice");
            int x = toInt(t[3], fileName, lineNo), y = toInt(t[4], fileName, lineNo);
            int w = toInt(t[5], fileName, lineNo), h = toInt(t[6], fileName, lineNo);
            // Positions may be negative but sizes may not.
            if (w < 0 || h < 0) fail(fileName, lineNo, "negative size");
            Extras e = readExtras(t, 7, language, kControlFlags, fileName, lineNo);
            if (!controls.empty()) controls += ",\n ";
            // hidden and disabled are inverted into visible and enabled, which default to true;
            // checked defaults to false.
            controls += "{\"id\":" + std::to_string(cid) + ",\"kind\":" + jsonString(kind) +
                        ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
                        ",\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) +
                        ",\"text\":" + jsonString(e.text) +
                        ",\"visible\":" + boolText(!e.flags.count("hidden")) +
                        ",\"enabled\":" + boolText(!e.flags.count("disabled")) +
                        ",\"checked\":" + boolText(e.flags.count("checked") > 0) + "}";
        } else {
            fail(fileName, lineNo, "unknown line '" + word + "'");
        }
    }
    if (!haveDialog) fail(fileName, lineNo, "no dialog line");
    return "{" + header + ",\"title\":" + jsonString(title) + ",\n\"controls\":[\n " + controls +
           "]}\n";
}

// Expects a menu line first, then popup lines each followed by item and separator lines, and a
// closing end. Each popup's entries collect in items until closePopup moves them into popups.
std::string MenuToJson(const std::string& fileText, const std::string& fileName,
                       const std::string& language, int* id) {
    static const std::set<std::string> kItemFlags = {"disabled", "checked", "only"};
    std::string popups, items;
    std::string popupText;
    bool havePopup = false, haveMenu = false, ended = false;
    std::set<int> seen;
    // Called on each popup line and on end; does nothing before the first popup.
    auto closePopup = [&] {
        if (!havePopup) return;
        if (!popups.empty()) popups += ",\n";
        popups += "{\"text\":" + jsonString(popupText) + ",\"items\":[" + items + "]}";
        items.clear();
        havePopup = false;
    };
    int lineNo = 0;
    for (const std::string& line : splitLines(fileText)) {
        ++lineNo;
        std::vector<Token> t = tokenize(line, fileName, lineNo);
        if (t.empty()) continue;
        const std::string& word = t[0].text;
        // Tested after blank and comment lines are skipped, so only those may follow end, and a
        // second end also fails.
        if (ended) fail(fileName, lineNo, "text after 'end'");
        if (word == "menu") {
            if (haveMenu || t.size() != 2) fail(fileName, lineNo, "one 'menu <id>' line expected");
            *id = toInt(t[1], fileName, lineNo);
            haveMenu = true;
        } else if (word == "popup") {
            if (!haveMenu) fail(fileName, lineNo, "popup before the menu line");
            closePopup();
            popupText = readExtras(t, 1, language, {}, fileName, lineNo).text;
            havePopup = true;
        } else if (word == "item" || word == "separator") {
            if (!havePopup) fail(fileName, lineNo, "item outside a popup");
            // A separator takes no id, so cid stays 0 and is not recorded.
            size_t from = word == "item" ? 2 : 1;
            int cid = 0;
            if (word == "item") {
                if (t.size() < 3) fail(fileName, lineNo, "item <id> \"<text>\"");
                cid = toInt(t[1], fileName, lineNo);
                // The id is recorded before the excluded check, so it cannot be reused even by an
                // item that is dropped for this language.
                if (!seen.insert(cid).second)
                    fail(fileName, lineNo, "command " + std::to_string(cid) + " appears twice");
            }
            Extras e = readExtras(t, from, language, kItemFlags, fileName, lineNo);
            // Dropped entries are skipped whole, so the comma logic below sees only kept entries.
            if (e.flags.count("excluded")) continue;
            if (!items.empty()) items += ",";
            if (word == "separator") {
                items += "\n  {\"separator\":true}";
            } else {
                // Only items need a text; a quoted text on a separator is accepted and ignored.
                if (!e.hasText) fail(fileName, lineNo, "item without a text");
                items += "\n  {\"id\":" + std::to_string(cid) + ",\"text\":" + jsonString(e.text) +
                         ",\"enabled\":" + boolText(!e.flags.count("disabled")) +
                         ",\"checked\":" + boolText(e.flags.count("checked") > 0) + "}";
            }
        } else if (word == "end") {
            closePopup();
            ended = true;
        } else {
            fail(fileName, lineNo, "unknown line '" + word + "'");
        }
    }
    // Without end the last popup would never be flushed, so end is required.
    if (!haveMenu || !ended)
        fail(fileName, lineNo, "menu must start with 'menu <id>' and close with 'end'");
    return "{\"id\":" + std::to_string(*id) + ",\"popups\":[\n" + popups + "]}\n";
}

}  // namespace pd::res

/*
 * Folds titles, dates and a query into one comparable UTF-32 form and tests the query's words
 * against tracks. FoldForSearch decodes UTF-8, collapses whitespace, narrows full-width ASCII and
 * half-width katakana, and lowers case. MakeTrackFilterEntry applies it once per track to both
 * titles and the date spellings, and setQuery applies it to the query before splitting at the
 * single spaces it leaves. matches needs each word inside at least one of the three texts, so both
 * sides must be folded the same way.
 */
#include "operations/TrackFilter.h"

#include <cstdio>

#include "base/CodePage.h"

namespace pd {
namespace {

// Full-width katakana (and the few signs) of the half-width forms U+FF61..U+FF9F.
constexpr char16_t kHalfWidthKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};

// Katakana whose voiced form is the next code point: every second one from 0x30AB to 0x30C1, three
// single ones, and every third from 0x30CF to 0x30DB; for example, 0x30AB gives 0x30AC.
bool takesVoicing(char32_t c) {
    return (c >= 0x30AB && c <= 0x30C2 && (c - 0x30AB) % 2 == 0) || c == 0x30C4 || c == 0x30C6 ||
           c == 0x30C8 || (c >= 0x30CF && c <= 0x30DB && (c - 0x30CF) % 3 == 0);
}

// The five code points whose semi-voiced form lies two further on; for example, 0x30CF gives
// 0x30D1.
bool takesSemiVoicing(char32_t c) {
    return c >= 0x30CF && c <= 0x30DB && (c - 0x30CF) % 3 == 0;
}

// Lowers by code layout: 0xC9 becomes 0xE9 (+32), even-upper pairs in 0x100..0x177 set the low
// bit, odd-upper pairs add one, and 0x400..0x40F add 80; 0xD7 and 0x3A2 stay.
char32_t lower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0xC0) return c;
    if (c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x100 && c <= 0x137) return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return c | 1;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

// A bad lead byte, a truncated sequence or a non-continuation byte gives one U+FFFD and advances
// one byte. For example, 0xC3 0xA9 gives 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
std::u32string decodeUtf8(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2
                  : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char n = static_cast<unsigned char>(text[i + k]);
            if ((n & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (n & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

bool isSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000;
}

// Empty for an unset date (year 0). The three lines fold to spaces, and query words never hold a
// space, so no word matches across two spellings.
std::string dateTexts(const TrackInfo& d) {
    if (d.year == 0) return {};
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d\n%04d/%02d/%02d\n%02d/%02d/%04d",
                  d.year, d.month, d.day, d.hour, d.minute, d.second, d.year, d.month, d.day,
                  d.day, d.month, d.year);
    return buf;
}

}  // namespace

std::u32string FoldForSearch(const std::string& utf8) {
    std::u32string in = decodeUtf8(utf8);
    std::u32string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        if (isSpace(c)) {
            // Leading whitespace is dropped and runs become one space; a trailing one is removed
            // after the loop.
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
            continue;
        }
        if (c >= 0xFF01 && c <= 0xFF5E) {
            // Full-width 0xFF01..0xFF5E map to ASCII 0x21..0x7E; for example, 0xFF21 becomes 'A'
            // and is then lowered to 'a'.
            c -= 0xFEE0;
        } else if (c >= 0xFF61 && c <= 0xFF9F) {
            c = kHalfWidthKana[c - 0xFF61];
            char32_t next = i + 1 < in.size() ? in[i + 1] : 0;
            // A following half-width voicing mark is consumed and joined; 0x30A6 is mapped to
            // 0x30F4 instead of the next code point.
            if (next == 0xFF9E && (takesVoicing(c) || c == 0x30A6)) {
                c = c == 0x30A6 ? 0x30F4 : c + 1;
                ++i;
            } else if (next == 0xFF9F && takesSemiVoicing(c)) {
                c += 2;
                ++i;
            }
        }
        out.push_back(lower(c));
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

TrackFilterEntry MakeTrackFilterEntry(const std::string& title1Utf8, const std::string& title2Utf8,
                                      const TrackInfo& date) {
    return {FoldForSearch(title1Utf8), FoldForSearch(title2Utf8), FoldForSearch(dateTexts(date))};
}

TrackFilterEntry MakeTrackFilterEntry(const TrackInfo& info) {
    return MakeTrackFilterEntry(StoreToUtf8(info.title1), StoreToUtf8(info.title2), info);
}

void TrackFilter::setQuery(const std::string& queryUtf8) {
    words_.clear();
    std::u32string folded = FoldForSearch(queryUtf8);
    size_t start = 0;
    while (start < folded.size()) {
        size_t end = folded.find(U' ', start);
        if (end == std::u32string::npos) end = folded.size();
        // Folding leaves no leading, trailing or double spaces, so an empty or all-space query
        // gives no words and matches every entry.
        if (end > start) words_.push_back(folded.substr(start, end - start));
        start = end + 1;
    }
}

bool TrackFilter::matches(const TrackFilterEntry& entry) const {
    // Words may match different texts; any word found in none of them rejects the entry.
    for (const std::u32string& word : words_) {
        if (entry.title1.find(word) == std::u32string::npos &&
            entry.title2.find(word) == std::u32string::npos &&
            entry.dates.find(word) == std::u32string::npos)
            return false;
    }
    return true;
}

std::vector<int> TrackFilter::matching(const std::vector<TrackFilterEntry>& entries) const {
    std::vector<int> out;
    for (size_t i = 0; i < entries.size(); ++i)
        if (matches(entries[i])) out.push_back(static_cast<int>(i));
    return out;
}

}  // namespace pd

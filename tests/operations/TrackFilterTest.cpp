// The track filter shared by the edit window and `list --match`: which titles and dates a
// query finds, folded for case and width.
#include <gtest/gtest.h>

#include "operations/TrackFilter.h"

namespace pd {
namespace {

TrackInfo dated(int y, int mo, int d, int h, int mi) {
    TrackInfo info;
    info.year = y;
    info.month = mo;
    info.day = d;
    info.hour = h;
    info.minute = mi;
    return info;
}

struct Track {
    std::string title1, title2;
    TrackInfo date;
};

const std::vector<Track>& tracks() {
    static const std::vector<Track> list = {
        {"Morning call", "Office", dated(2025, 3, 14, 14, 30)},        // 0
        {"ｶﾞｰﾃﾞﾝ party", "ガーデン", dated(2025, 4, 2, 9, 5)},         // 1: half-width kana
        {"ＡＢＣ Ｍｅｅｔｉｎｇ", "会議", dated(2024, 12, 31, 23, 59)},  // 2: full-width letters
        {"ÉCOLE notes", "", dated(0, 0, 0, 0, 0)},                     // 3: no date
        {"はなし", "話", dated(2025, 3, 1, 8, 0)},                      // 4: hiragana, kanji
    };
    return list;
}

std::vector<int> find(const std::string& query) {
    std::vector<TrackFilterEntry> entries;
    for (const Track& t : tracks()) entries.push_back(MakeTrackFilterEntry(t.title1, t.title2, t.date));
    return TrackFilter(query).matching(entries);
}

TEST(TrackFilter, FindsTitlesAndDatesIgnoringCaseAndWidth) {
    const std::vector<int> all{0, 1, 2, 3, 4};
    struct Case {
        const char* query;
        std::vector<int> rows;
    } cases[] = {
        {"", all},                        // clearing shows everything
        {"   ", all},                     // so do spaces only
        {"morning", {0}},                 // first title form, any case
        {"OFFICE", {0}},                  // second title form
        {"call morning", {0}},            // every word, in any order
        {"morning office", {0}},          // words may come from either form
        {"morning party", {}},            // ... but all of them must match one track
        {"abc meeting", {2}},             // full-width letters found by half-width ones
        {"ＭＥＥＴ", {2}},                // and the other way round, any case
        {"ガーデン", {1}},                // half-width katakana found by full-width
        {"ｶﾞｰ", {1}},                     // and by half-width with its voicing mark
        {"カーデン", {}},                 // a voiced kana is not its plain one
        {"école", {3}},                   // Latin letters beyond ASCII fold too
        {"はなし", {4}},                  // kana as typed
        {"ハナシ", {}},                   // hiragana is not katakana
        {"話", {4}},                      // kanji as typed
        {"2025-03", {0, 4}},              // a month
        {"2025-03-14", {0}},              // a day
        {"14:30", {0}},                   // a time
        {"2025/04/02", {1}},              // the list's Japanese date form
        {"31/12/2024", {2}},              // and its other form
        {"２０２５－０３", {0, 4}},       // a date typed in full width
        {"2025 office", {0}},             // a date word and a title word
        {"1999", {}},                     // no match
        {"zebra", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(find(c.query), c.rows) << c.query;
}

TEST(TrackFilter, AnEmptyQueryIsInactiveAndAStoredTitleIsConverted) {
    EXPECT_FALSE(TrackFilter("").active());
    EXPECT_FALSE(TrackFilter(" \u3000 ").active());
    EXPECT_TRUE(TrackFilter("a").active());
    // Titles of a record are in the store's code page (CP1252 here): "Caf\xE9" is "Café".
    TrackInfo info = dated(2025, 1, 2, 3, 4);
    info.title1 = "Caf\xE9";
    EXPECT_TRUE(TrackFilter("CAFÉ").matches(MakeTrackFilterEntry(info)));
    EXPECT_FALSE(TrackFilter("cafe").matches(MakeTrackFilterEntry(info)));
}

TEST(TrackFilter, BrokenUtf8NeverMatchesByAccident) {
    EXPECT_EQ(FoldForSearch("a\xFF"), (std::u32string{U'a', 0xFFFD}));
    EXPECT_EQ(FoldForSearch("\xE3\x81"), (std::u32string{0xFFFD, 0xFFFD}));
    EXPECT_FALSE(TrackFilter("ab").matches(MakeTrackFilterEntry("a\xFF" "b", "", TrackInfo{})));
}

}  // namespace
}  // namespace pd

#pragma once
#include <string>
#include <vector>

#include "storage/TrackTypes.h"

namespace pd {

// Which tracks of a list match what the user typed into a search field: the track list's
// filter and `pocketdeck-cli list --match` share it.
//
// A track matches when every word of the query (words split by spaces, also the ideographic
// space) occurs in one of its texts: either title form, or its recording date written as
// "yyyy-mm-dd hh:mm:ss", "yyyy/mm/dd hh:mm" or "dd/mm/yyyy hh:mm" (so "2025-03", "14:30",
// "03/2025" all find it). Comparison ignores case (Latin, Greek, Cyrillic) and width:
// full-width letters, digits and signs match their ASCII forms, half-width katakana match
// full-width ones (with their voicing marks joined). Kana and kanji match as typed: hiragana
// does not find katakana and no reading is guessed. An empty query (or only spaces) matches
// every track.
//
// Units: texts are UTF-8 (titles are converted from the store's code page once, when an
// entry is made). Threads: any; an instance is not shared between threads while changed.
// Failure: none; invalid UTF-8 bytes compare as U+FFFD.

// One track's searchable texts, folded once so that each keystroke only compares.
struct TrackFilterEntry {
    std::u32string title1, title2, dates;
};

// Folds a UTF-8 text for comparison: lower case, narrow forms, one space for any run of
// spaces. Exposed for the tests and for callers that fold their own texts.
std::u32string FoldForSearch(const std::string& utf8);

// The entry of a track record (titles in the store's code page).
TrackFilterEntry MakeTrackFilterEntry(const TrackInfo& info);
// The same from UTF-8 titles (the list's already-converted texts).
TrackFilterEntry MakeTrackFilterEntry(const std::string& title1Utf8,
                                      const std::string& title2Utf8, const TrackInfo& date);

class TrackFilter {
public:
    TrackFilter() = default;
    explicit TrackFilter(const std::string& queryUtf8) { setQuery(queryUtf8); }

    void setQuery(const std::string& queryUtf8);
    // Whether the query has a word: false means every track matches.
    bool active() const { return !words_.empty(); }
    bool matches(const TrackFilterEntry& entry) const;
    // The indexes of entries that match, in order.
    std::vector<int> matching(const std::vector<TrackFilterEntry>& entries) const;

private:
    std::vector<std::u32string> words_;
};

}  // namespace pd

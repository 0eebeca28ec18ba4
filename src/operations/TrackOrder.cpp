/*
 * Reorders a folder's playlist and supplies the track list's column texts and comparisons.
 * moveTracks, applyOrder and sortTracks each open a write scope that refuses stale folders and
 * turn their request into wanted, the old position for each new slot. Each then takes an undo
 * backup of the folder files and hands wanted to writeOrder, which rebuilds the order in the
 * scratch copy and commits it in one write. columnText and compareColumnTexts render and compare
 * cells the way the list does, and sortTracks stably sorts by them.
 */
#include "operations/TrackOrder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "base/CodePage.h"
#include "base/ErrorReport.h"
#include "base/Language.h"
#include "base/Ports.h"
#include "base/ShiftJis.h"
#include "operations/UndoStore.h"
#include "operations/StoreWriteScope.h"
#include "storage/VoiceFolder.h"

namespace pd {

namespace {

// Puts the folder's tracks in the order wanted (wanted[k] = the position, before the change,
// of the track that is to stand at k) with one write of the playlist. The scratch copy's
// swaps reach each position with at most one swap. 1, or 0 when the playlist could not be
// written (the folder is read again from disk, which still holds the old order).
int writeOrder(VoiceFolder& folder, const std::vector<int>& wanted) {
    // wanted must be a permutation of 0..count-1, and current[k] is the old position now at slot
    // k; each step swaps the wanted one into k. For example, [2,0,1]: swapping slots 0 and 2 gives
    // [2,1,0], then swapping 1 and 2 gives [2,0,1], so two swaps.
    const int count = static_cast<int>(wanted.size());
    folder.copyToScratch();
    std::vector<int> current(static_cast<size_t>(count));
    std::iota(current.begin(), current.end(), 0);
    for (int k = 0; k < count; ++k) {
        if (current[static_cast<size_t>(k)] == wanted[static_cast<size_t>(k)]) continue;
        int j = k + 1;
        while (current[static_cast<size_t>(j)] != wanted[static_cast<size_t>(k)]) ++j;
        // swapInScratch is given positions counted from 1.
        folder.swapInScratch(k + 1, j + 1);
        std::swap(current[static_cast<size_t>(k)], current[static_cast<size_t>(j)]);
    }
    // A rise in the playlist's write-failure count across the commit is how a failed write is
    // detected.
    const int failures = folder.plm().writeFailures();
    folder.commitScratch();
    if (folder.plm().writeFailures() != failures) {
        folder.reload();
        return 0;
    }
    return 1;
}

}  // namespace

int moveTracks(VoiceFolder& folder, const std::string& cardRoot, const std::vector<int>& selected,
               int target) {
    StoreWriteScope scope(cardRoot, {&folder}, StoreWriteScope::Stale::Refuse);
    if (!scope.ok()) return 0;
    int count = folder.trackCount();
    // Out-of-range and repeated selections are ignored, and target is clamped to 0..count.
    std::vector<bool> rows(static_cast<size_t>(count), false);
    for (int p : selected)
        if (p >= 0 && p < count) rows[static_cast<size_t>(p)] = true;
    if (target < 0) target = 0;
    if (target > count) target = count;
    if (target < count && rows[static_cast<size_t>(target)]) return 0;
    if (std::find(rows.begin(), rows.end(), true) == rows.end()) return 0;

    // The new order: the other tracks as they stand, the selected ones together (in their
    // order) before the track at target. Written once: an interrupted move leaves the old
    // order or the new one.
    std::vector<int> wanted;
    std::vector<int> block;
    for (int p = 0; p < count; ++p)
        if (rows[static_cast<size_t>(p)]) block.push_back(p);
    // p runs up to count so that a target at the end still inserts the block. For example, with 5
    // tracks, selected {1,3} and target 4, wanted becomes [0,2,1,3,4].
    for (int p = 0; p <= count; ++p) {
        if (p == target) wanted.insert(wanted.end(), block.begin(), block.end());
        if (p < count && !rows[static_cast<size_t>(p)]) wanted.push_back(p);
    }
    // The backup is taken before the write, so undo restores the order from before the move.
    UndoStore::instance().recordFolderFiles(cardRoot, folder);
    scope.keepUndoPoint();
    // writeOrder's 0 becomes -1 so callers can tell a failed write from a refusal.
    return writeOrder(folder, wanted) ? 1 : -1;
}

int applyOrder(VoiceFolder& folder, const std::string& cardRoot,
               const std::vector<TrackIdentity>& order) {
    StoreWriteScope scope(cardRoot, {&folder}, StoreWriteScope::Stale::Refuse);
    if (!scope.ok()) return 0;
    const int count = folder.trackCount();
    std::vector<int> wanted;
    std::vector<bool> used(static_cast<size_t>(count), false);
    for (const auto& id : order) {
        // Each identity must still name a track in the folder, and each position may appear only
        // once.
        if (scope.find(folder, id) == 0) return 0;
        const int p = folder.positionOf(id.mob);
        if (used[static_cast<size_t>(p)]) return 0;
        used[static_cast<size_t>(p)] = true;
        wanted.push_back(p);
    }
    // Fewer identities than tracks would leave some tracks unplaced.
    if (static_cast<int>(wanted.size()) != count) {
        ReportError(20002);  // the list no longer shows every track of the folder
        return 0;
    }
    UndoStore::instance().recordFolderFiles(cardRoot, folder);
    scope.keepUndoPoint();
    return writeOrder(folder, wanted);
}

namespace {

// Year first for language 2, day first otherwise; year 0 gives "-".
std::string dateText(const TrackInfo& info) {
    if (info.year == 0) return "-";
    char buf[48];
    if (languageCode() == 2)
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d", info.year, info.month, info.day,
                      info.hour, info.minute);
    else
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d", info.day, info.month, info.year,
                      info.hour, info.minute);
    return buf;
}

std::string sizeText(uint32_t fileBytes) {
    // Rounds up to whole kilobytes: 1536 bytes give 2, shown right-aligned as "  2 KB", and
    // 1,024,000 bytes give 1000, shown as "  1,000 KB".
    unsigned long long k = (static_cast<unsigned long long>(fileBytes) + 1023) / 1024;
    char buf[48];
    if (k < 1000)
        std::snprintf(buf, sizeof buf, "%3llu KB", k);
    else if (k < 1000000)
        std::snprintf(buf, sizeof buf, "%3llu,%03llu KB", (k / 1000) % 1000, k % 1000);
    else
        std::snprintf(buf, sizeof buf, "%llu,%03llu,%03llu KB", (k / 1000000) % 1000,
                      (k / 1000) % 1000, k % 1000);
    return buf;
}

// Case-insensitive comparison that leaves the bytes of double-byte characters alone.
int compareNoCase(const std::string& a, const std::string& b) {
    // In language 2, two lead bytes that each have a trail byte compare raw as a pair, so trail
    // bytes are not case-folded; other bytes compare by tolower. A shorter text that is a prefix
    // of the other sorts first.
    bool twoByte = languageCode() == 2;
    size_t i = 0;
    while (i < a.size() && i < b.size()) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (twoByte && IsLeadByte(ca) && IsLeadByte(cb) && i + 1 < a.size() && i + 1 < b.size()) {
            int lead = static_cast<int>(ca) - static_cast<int>(cb);
            if (lead != 0) return lead;
            int trail = static_cast<unsigned char>(a[i + 1]) - static_cast<unsigned char>(b[i + 1]);
            if (trail != 0) return trail;
            i += 2;
            continue;
        }
        int fa = std::tolower(ca), fb = std::tolower(cb);
        if (fa != fb) return fa - fb;
        ++i;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Strips the thousands commas; strtoll skips the leading padding and stops at " KB", so "  1,000
// KB" gives 1000.
long long sizeValue(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ',') digits += c;
    return std::strtoll(digits.c_str(), nullptr, 10);
}

// "dd/mm/yyyy hh:mm" -> "yyyymmdd hh:mm".
std::string dateKey(const std::string& text) {
    // "05/03/2025 14:30" gives "20250305 14:30"; texts shorter than 10, such as "-", are returned
    // as they are.
    if (text.size() < 10) return text;
    return text.substr(6, 4) + text.substr(3, 2) + text.substr(0, 2) + text.substr(10);
}

}  // namespace

std::string columnText(VoiceFolder& folder, int position, SortColumn column) {
    TrackInfo info;
    folder.readInfo(folder.numberAt(position), info);
    switch (column) {
        case SortColumn::Title: {
            // kanaMode 1 shows title1; any other value shows title2.
            const std::string& title = kanaMode() == 1 ? info.title1 : info.title2;
            return title.empty() ? Utf8ToStore(loadString(10100)) : title;
        }
        case SortColumn::Length: {
            // Whole seconds, truncated. Hours are not wrapped, so widths stay fixed below 100
            // hours and text order matches time order there.
            uint32_t s = info.durationMs / 1000;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", s / 3600, (s / 60) % 60, s % 60);
            return buf;
        }
        case SortColumn::Date:
            return dateText(info);
        case SortColumn::Size:
            return sizeText(info.fileBytes);
    }
    return {};
}

int compareColumnTexts(const std::string& a, const std::string& b, SortColumn column) {
    switch (column) {
        case SortColumn::Size: {
            long long x = sizeValue(a), y = sizeValue(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case SortColumn::Date:
            // Day-first dates are rearranged to year-first so that text order is date order.
            if (languageCode() != 2 && a.size() >= 2 && b.size() >= 2)
                return compareNoCase(dateKey(a), dateKey(b));
            return compareNoCase(a, b);
        default:
            return compareNoCase(a, b);
    }
}

int sortTracks(VoiceFolder& folder, const std::string& cardRoot, SortColumn column,
               bool descending) {
    StoreWriteScope scope(cardRoot, {&folder}, StoreWriteScope::Stale::Refuse);
    if (!scope.ok()) return 0;
    int count = folder.trackCount();
    std::vector<std::string> texts;
    for (int p = 0; p < count; ++p) texts.push_back(columnText(folder, p, column));

    // The order a stable sort gives is the order the list's bubble sort of adjacent swaps
    // ends in.
    std::vector<int> wanted(static_cast<size_t>(count));
    std::iota(wanted.begin(), wanted.end(), 0);
    // Indexes are sorted, not texts. A descending sort uses order > 0, so equal texts still keep
    // their old relative order.
    std::stable_sort(wanted.begin(), wanted.end(), [&](int x, int y) {
        int order = compareColumnTexts(texts[static_cast<size_t>(x)], texts[static_cast<size_t>(y)],
                                       column);
        return descending ? order > 0 : order < 0;
    });
    UndoStore::instance().recordFolderFiles(cardRoot, folder);
    scope.keepUndoPoint();
    return writeOrder(folder, wanted);
}

}  // namespace pd

#include "operations/TrackOrder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "base/CodePage.h"
#include "base/Language.h"
#include "base/Ports.h"
#include "base/ShiftJis.h"
#include "operations/UndoStore.h"
#include "operations/StoreWriteScope.h"
#include "storage/VoiceFolder.h"

namespace pd {

int moveTracks(VoiceFolder& folder, const std::string& cardRoot, const std::vector<int>& selected,
               int target) {
    StoreWriteScope scope(cardRoot, {&folder}, StoreWriteScope::Stale::Refuse);
    if (!scope.ok()) return 0;
    int count = folder.trackCount();
    // The list rows: whether each is selected. Rows and play-order positions stay in step.
    std::vector<bool> rows(static_cast<size_t>(count), false);
    for (int p : selected)
        if (p >= 0 && p < count) rows[static_cast<size_t>(p)] = true;
    if (target < 0) target = 0;
    if (target > count) target = count;

    folder.copyToScratch();
    UndoStore::instance().recordFolderFiles(cardRoot, folder);
    if (target < count && rows[static_cast<size_t>(target)]) return 0;
    const int failures = folder.plm().writeFailures();

    int t = target;
    bool moved = false;
    for (;;) {
        int s = -1;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]) {
                s = static_cast<int>(i);
                break;
            }
        }
        if (s < 0) break;
        // A placeholder row at t; the selected row shifts when it lay at or after t.
        rows.insert(rows.begin() + t, false);
        folder.insertPlaceholder(t);
        bool after = s >= t;
        if (after) ++s;
        // The placeholder and the track swap places; then the placeholder (now at s) goes.
        folder.copyToScratch();
        folder.swapInScratch(t + 1, s + 1);
        folder.commitScratch();
        rows.erase(rows.begin() + s);
        folder.removeTrackAt(s);
        if (folder.plm().writeFailures() != failures) {
            folder.reload();  // what the disk holds; the undo point has the order before
            return -1;
        }
        if (after) ++t;
        moved = true;
    }
    return moved ? 1 : 0;
}

namespace {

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

long long sizeValue(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ',') digits += c;
    return std::strtoll(digits.c_str(), nullptr, 10);
}

// "dd/mm/yyyy hh:mm" -> "yyyymmdd hh:mm".
std::string dateKey(const std::string& text) {
    if (text.size() < 10) return text;
    return text.substr(6, 4) + text.substr(3, 2) + text.substr(0, 2) + text.substr(10);
}

}  // namespace

std::string columnText(VoiceFolder& folder, int position, SortColumn column) {
    TrackInfo info;
    folder.readInfo(folder.numberAt(position), info);
    switch (column) {
        case SortColumn::Title: {
            const std::string& title = kanaMode() == 1 ? info.title1 : info.title2;
            return title.empty() ? Utf8ToStore(loadString(10100)) : title;
        }
        case SortColumn::Length: {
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

    UndoStore::instance().recordFolderFiles(cardRoot, folder);
    folder.copyToScratch();
    // The order a stable sort gives is the order the list's bubble sort of adjacent swaps
    // ends in; it is reached here with at most one swap per position.
    std::vector<int> wanted(static_cast<size_t>(count));
    std::iota(wanted.begin(), wanted.end(), 0);
    std::stable_sort(wanted.begin(), wanted.end(), [&](int x, int y) {
        int order = compareColumnTexts(texts[static_cast<size_t>(x)], texts[static_cast<size_t>(y)],
                                       column);
        return descending ? order > 0 : order < 0;
    });
    std::vector<int> current(static_cast<size_t>(count));
    std::iota(current.begin(), current.end(), 0);
    for (int k = 0; k < count; ++k) {
        if (current[static_cast<size_t>(k)] == wanted[static_cast<size_t>(k)]) continue;
        int j = k + 1;
        while (current[static_cast<size_t>(j)] != wanted[static_cast<size_t>(k)]) ++j;
        folder.swapInScratch(k + 1, j + 1);
        std::swap(current[static_cast<size_t>(k)], current[static_cast<size_t>(j)]);
    }
    const int failures = folder.plm().writeFailures();
    folder.commitScratch();
    if (folder.plm().writeFailures() != failures) {
        folder.reload();
        return 0;
    }
    return 1;
}

}  // namespace pd

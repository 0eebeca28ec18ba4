#pragma once
// The texts and orderings of the track list's cells, and its column configuration.
// Contract: pure functions, any thread.
#include <QString>
#include <array>
#include <cstdint>

#include "storage/TrackTypes.h"

namespace pd {

// Column ids of the track list, in their fixed left-to-right order.
enum TrackColumn : int { ColNumber = 0, ColTitle = 1, ColLength = 2, ColDate = 3, ColSize = 4 };
constexpr int kTrackColumns = 5;

// One column's configuration: listColumn is its index in the view, -1 when hidden (a negative
// width hides it).
struct ColumnEntry {
    int id = 0;
    int listColumn = -1;
    int width = 0;
    QString heading;
};
using ColumnConfig = std::array<ColumnEntry, kTrackColumns>;

// Headings and widths, both comma-separated lists of five; a list that runs out reuses its
// last token; a width that is not a number reads as 0 (a present, zero-width column).
ColumnConfig ParseColumnConfig(const QString& headings, const QString& widths);

// The title shown for a track: title1 when kanaMode is 1, else title2 (store code page to
// UTF-8); untitled when that title is empty.
QString FormatTrackTitle(const TrackInfo& info, int kanaMode, const QString& untitled);
// "%02d:%02d:%02d" of whole seconds; hours are not wrapped.
QString FormatTrackLength(uint32_t durationMs);
// "-" when the year is 0; "yyyy/mm/dd hh:mm" for language 2, else "dd/mm/yyyy hh:mm".
QString FormatTrackDate(const TrackInfo& info, int languageCode);
// Kilobytes rounded up with thousands separators and " KB": "  5,120 KB", "1,000,000 KB".
QString FormatTrackSize(uint32_t fileBytes);

// Orders two cell texts of a column: negative, 0 or positive. Size compares the numbers,
// date (other than language 2) compares year, month, day and time, the rest ignores case.
int CompareTrackCells(int columnId, const QString& left, const QString& right, int languageCode);

}  // namespace pd

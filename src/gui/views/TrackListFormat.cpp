/*
 * Turns column settings and track records into the track list's cell texts, and orders those texts
 * for sorting. ParseColumnConfig consumes two comma lists token by token through takeToken,
 * numbering the visible columns as it goes. The Format functions produce the cells the model
 * shows. CompareTrackCells undoes the Size and Date formats, so sorting follows the numbers and
 * the calendar rather than the text.
 */
#include "gui/views/TrackListFormat.h"

#include <QStringList>

#include "base/CodePage.h"

namespace pd {
namespace {

// The next token of a comma list: the text up to the first ',' (all of it when there is none).
// The list drops its first token unless it is the last one.
QString takeToken(QString& list) {
    int comma = list.indexOf(',');
    // With no comma the list is left as it is, so every later call gets this same token again.
    if (comma < 0) return list;
    QString token = list.left(comma);
    list = list.mid(comma + 1);
    return token;
}

// Leading signed decimal integer, as atoi reads it (0 when there is none).
long long leadingNumber(const QString& text) {
    QByteArray bytes = text.trimmed().toLatin1();
    return std::atoll(bytes.constData());
}

}  // namespace

ColumnConfig ParseColumnConfig(const QString& headings, const QString& widths) {
    ColumnConfig config;
    QString h = headings, w = widths;
    int visible = 0;
    for (int i = 0; i < kTrackColumns; ++i) {
        ColumnEntry& e = config[i];
        e.id = i;
        e.heading = takeToken(h);
        e.width = static_cast<int>(leadingNumber(takeToken(w)));
        // Example: widths "40,-1,60" give 40, -1, 60, 60, 60, so list columns 0, -1, 1, 2, 3; only
        // a negative width hides a column.
        e.listColumn = e.width < 0 ? -1 : visible++;
    }
    return config;
}

QString FormatTrackTitle(const TrackInfo& info, int kanaMode, const QString& untitled) {
    QString title =
        QString::fromStdString(StoreToUtf8(kanaMode == 1 ? info.title1 : info.title2));
    return title.isEmpty() ? untitled : title;
}

QString FormatTrackLength(uint32_t durationMs) {
    // Example: 3725400 ms is 3725 s, shown as "01:02:05".
    uint32_t s = durationMs / 1000;
    return QString::asprintf("%02u:%02u:%02u", s / 3600, (s / 60) % 60, s % 60);
}

QString FormatTrackDate(const TrackInfo& info, int languageCode) {
    if (info.year == 0) return "-";
    if (languageCode == 2) {
        return QString::asprintf("%04d/%02d/%02d %02d:%02d", info.year, info.month, info.day,
                                 info.hour, info.minute);
    }
    return QString::asprintf("%02d/%02d/%04d %02d:%02d", info.day, info.month, info.year,
                             info.hour, info.minute);
}

QString FormatTrackSize(uint32_t fileBytes) {
    // Rounds up to whole kilobytes: 5242880 bytes give 5120, shown as "  5,120 KB"; 1 byte gives
    // 1, and 0 bytes give 0.
    uint64_t k = (uint64_t{fileBytes} + 1023) / 1024;
    QString text;
    if (k < 1000) {
        text = QString::asprintf("%3d", static_cast<int>(k));
    } else if (k < 1000000) {
        text = QString::asprintf("%3d,%03d", static_cast<int>((k / 1000) % 1000),
                                 static_cast<int>(k % 1000));
    } else {
        text = QString::asprintf("%d,%03d,%03d", static_cast<int>((k / 1000000) % 1000),
                                 static_cast<int>((k / 1000) % 1000), static_cast<int>(k % 1000));
    }
    return text + " KB";
}

int CompareTrackCells(int columnId, const QString& left, const QString& right, int languageCode) {
    if (columnId == ColSize) {
        QString l = left, r = right;
        // Commas go first, or atoll would stop at the separator: "  5,120 KB" reads as 5120.
        long long a = leadingNumber(l.remove(',')), b = leadingNumber(r.remove(','));
        return a < b ? -1 : a > b ? 1 : 0;
    }
    if (columnId == ColDate && languageCode != 2 && left.size() >= 2 && right.size() >= 2) {
        // Rebuilds "dd/mm/yyyy hh:mm" as year, month, day, time: "05/03/2021 14:30" becomes
        // "20210305 14:30". Cells shorter than 2 characters, such as "-", fall through to the
        // plain text comparison.
        auto key = [](const QString& d) { return d.mid(6, 4) + d.mid(3, 2) + d.mid(0, 2) + d.mid(10); };
        return QString::compare(key(left), key(right), Qt::CaseInsensitive);
    }
    return QString::compare(left, right, Qt::CaseInsensitive);
}

}  // namespace pd

/*
 * Exports tracks as WAV files for a drag out of the program, and supplies drag data that runs that
 * export only when a drop target asks for "text/uri-list". ExportTracksForDrag keeps the previous
 * drag's folder in a function-local static and removes it on the next call. TrackDragData exports
 * once on the first request, caches the resulting URLs in mutable members and returns them on
 * every later request.
 */
#include "gui/views/TrackDragFiles.h"

#include <QApplication>
#include <cstdlib>
#include <string>

#include "operations/TrackExporter.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "storage/VoiceFolder.h"

namespace pd {

QList<QUrl> ExportTracksForDrag(VoiceFolder& folder, const std::vector<int>& rows) {
    // Lives across calls: it names the previous drag's folder, which is removed before a new one
    // is made.
    static std::string lastFolder;
    if (!lastFolder.empty()) removeTree(lastFolder);
    lastFolder.clear();
    QList<QUrl> urls;
    std::string dir = PrivateTempRoot() + "drag-XXXXXX";
    // mkdtemp replaces the XXXXXX in place. On failure the list is empty and no folder is recorded
    // for later removal.
    if (!::mkdtemp(dir.data())) return urls;
    lastFolder = dir;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (int row : rows) {
        TrackHolder track;
        track.folder = &folder;
        track.mob = folder.numberAt(row);
        // Rows without a track (number below 1) are skipped, as are tracks whose codec is not
        // playable.
        if (track.mob < 1) continue;
        folder.readInfo(track.mob, track.info);
        if (!isPlayable(track.info.codec)) continue;
        const std::string title = TrackTitleUtf8(track.info);
        // The file name uses the one-based position, so row 0 becomes position 1.
        const std::string path = dir + "/" + ExportFileNameFor(row + 1, title, ExportFormat::Wav);
        if (ExportTrackToFile(DecoderService::instance(), track, path, ExportFormat::Wav, title))
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
    }
    QApplication::restoreOverrideCursor();
    return urls;
}

}  // namespace pd

namespace pd {

namespace {
constexpr char kUriList[] = "text/uri-list";
}

TrackDragData::TrackDragData(VoiceFolder* folder, std::vector<int> rows,
                             std::function<void()> beforeExport)
    : folder_(folder), rows_(std::move(rows)), beforeExport_(std::move(beforeExport)) {}

bool TrackDragData::hasFormat(const QString& mimeType) const {
    // The URI list is offered only when there is a folder and at least one row. Every other format
    // is answered by QMimeData.
    return (mimeType == kUriList && folder_ && !rows_.empty()) || QMimeData::hasFormat(mimeType);
}

QStringList TrackDragData::formats() const {
    QStringList list = QMimeData::formats();
    if (folder_ && !rows_.empty() && !list.contains(kUriList)) list << kUriList;
    return list;
}

QVariant TrackDragData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != kUriList || !folder_) return QMimeData::retrieveData(mimeType, type);
    // made_ makes the export run at most once per drag, even if it produced no files, so later
    // requests reuse urls_.
    if (!made_) {
        made_ = true;
        if (beforeExport_) beforeExport_();
        urls_ = ExportTracksForDrag(*folder_, rows_);
    }
    // Byte-array and string requests get the encoded URLs, each ended by CR LF. Any other type
    // gets a list of QUrl variants.
    if (type.id() == QMetaType::QByteArray || type.id() == QMetaType::QString) {
        QByteArray lines;
        for (const QUrl& url : urls_) lines += url.toEncoded() + "\r\n";
        return type.id() == QMetaType::QString ? QVariant(QString::fromUtf8(lines))
                                               : QVariant(lines);
    }
    QVariantList list;
    for (const QUrl& url : urls_) list << url;
    return list;
}

}  // namespace pd

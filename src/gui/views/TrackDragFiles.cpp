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
    static std::string lastFolder;
    if (!lastFolder.empty()) removeTree(lastFolder);
    lastFolder.clear();
    QList<QUrl> urls;
    std::string dir = PrivateTempRoot() + "drag-XXXXXX";
    if (!::mkdtemp(dir.data())) return urls;
    lastFolder = dir;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (int row : rows) {
        TrackHolder track;
        track.folder = &folder;
        track.mob = folder.numberAt(row);
        if (track.mob < 1) continue;
        folder.readInfo(track.mob, track.info);
        if (!isPlayable(track.info.codec)) continue;
        const std::string title = TrackTitleUtf8(track.info);
        const std::string path = dir + "/" + ExportFileNameFor(row + 1, title, ExportFormat::Wav);
        if (ExportTrackToFile(DecoderService::instance(), track, path, ExportFormat::Wav, title))
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
    }
    QApplication::restoreOverrideCursor();
    return urls;
}

}  // namespace pd

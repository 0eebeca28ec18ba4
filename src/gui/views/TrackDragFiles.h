#pragma once
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <functional>
#include <vector>

namespace pd {

class VoiceFolder;

// The audio files a drag of tracks out of the list offers to file managers and mail
// programs: each row's track exported as a WAV file named by position and title into a
// fresh folder "drag-XXXXXX" of the private working folder. The folder of the previous drag
// is removed first, so at most one drag's files exist. Tracks that cannot be decoded are
// left out; an empty list when none could be made.
// Contract: user-interface thread; the decoder must not be in use by playback (the caller
// stops playback first).
QList<QUrl> ExportTracksForDrag(VoiceFolder& folder, const std::vector<int>& rows);

// The data of a track drag: the list's own format as set by the list, and "text/uri-list"
// whose files (ExportTracksForDrag) are made only when a drop target asks for them, so that
// moving rows inside the list decodes nothing. beforeExport runs once before the files are
// made (playback stops there).
// Contract: user-interface thread; the folder outlives the drag (the list's drag runs to its
// end before the folder can change).
class TrackDragData : public QMimeData {
public:
    TrackDragData(VoiceFolder* folder, std::vector<int> rows, std::function<void()> beforeExport);

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;
    // Whether the files were made (a target asked for them).
    bool filesMade() const { return made_; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    VoiceFolder* folder_;
    std::vector<int> rows_;
    std::function<void()> beforeExport_;
    mutable bool made_ = false;
    mutable QList<QUrl> urls_;
};

}  // namespace pd

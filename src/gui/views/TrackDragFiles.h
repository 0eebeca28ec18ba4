#pragma once
#include <QList>
#include <QUrl>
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

}  // namespace pd

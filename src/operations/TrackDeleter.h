#pragma once
#include <string>

namespace pd {

class ProgressPort;
class TrackSelection;

// Deletes the selected tracks after a confirmation, keeping a backup that UndoStore's undo
// (kind 6) restores:
//   <root>Tavelle/<pid>/Delete/Backup/SD_VCnnn/SD_VOICE.PLM, SD_VOICE.TKM  as before the first deletion
//   <root>Tavelle/<pid>/Delete/Backup/SD_VCnnn/MOBnnn.VM1                  every file of each deleted
//   track
// Tracks go from the last selected row back to the first, so the rows before the one being
// deleted never move. The delete root is cleared when the deleter is made and before each
// deletion's first backup.
//
// Progress (item mode): title 10460, message 10461, percent range 0..N; the value i before
// the i-th track, the number processed at the end, then a 200 ms pause (pauseForDisplay) and
// close. Cancellation is polled after each track.
//
// A backup that cannot be written stops the deletion before that track is deleted (one
// message naming the working folder, ReportWorkingFolderError); its partial copy is removed
// and the track stays. The tracks deleted until then stay deleted and can be brought back by
// undo; when none was deleted, no undo point is recorded and the backup is removed.
//
// GUI use: the player stops playback, checks that something is selected and that the card is
// writable (10044), then calls deleteTracks with the track list as selection, and refreshes
// the list after a 1.
// Contract: user-interface thread only. The progress port is not owned and may be nullptr.
class TrackDeleter {
public:
    static TrackDeleter& instance();
    TrackDeleter();

    // Asks (one track: 10018 with its title, or 10019 with the count; yes/no, "no" the
    // default), then deletes. Returns 1 when the deletion ran (even if cancelled or stopped
    // part-way), 0 when the user declined or nothing was selected.
    int deleteTracks(const TrackSelection& selection, const std::string& cardRoot,
                     ProgressPort* progress);
    // Whether deletion can be offered: the card is writable and a row is selected.
    bool canDelete(const std::string& cardRoot, int selectedCount);

    // Restores the delete backup into the card of the last deletion (UndoStore's restore).
    int restore();
    // Removes the whole delete root.
    void clear();

    const std::string& deleteRoot() const { return deleteRoot_; }
    std::string backupRoot() const { return deleteRoot_ + "Backup/"; }
    const std::string& cardRoot() const { return cardRoot_; }

private:
    std::string deleteRoot_;
    std::string cardRoot_;
};

}  // namespace pd

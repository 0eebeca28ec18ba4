#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "storage/StoreTransaction.h"

namespace pd {

class VoiceCard;
class VoiceFolder;

// Keeps the one change that can be undone: the last title edit (kind 1), the last change of
// a folder's management files by sorting or moving tracks (kind 5), or the last deletion
// (kind 6, whose backup TrackDeleter writes below its own root). Every recorder first clears
// the previous undo point; an undo restores the recorded state and clears.
//
// Backups live below the private working root: <root>Tavelle/<pid>/Undo/Backup/SD_VCnnn/ (kind 5)
// and TrackDeleter's <root>Tavelle/<pid>/Delete/Backup/SD_VCnnn/ (kind 6). The undo root is
// removed when the store is made and whenever kind 1 or 5 is cleared or recorded.
//
// The recorded folder is remembered by its card root and number, not as an object, and found
// again at undo time (the current card when its root matches, else CardRegistry), so a rescan
// between recording and undo is harmless.
//
// Restore: every backup folder SD_VCnnn (nnn 1..999, ascending) is copied into
// <card>SD_VOICE/SD_VCnnn. A voice object file that is already in the folder is live and is
// never written over (a restore repeated after a failure skips what the first attempt put
// back). Each file is written under a temporary name and renamed into place only after all
// files of that folder were written, voice object files before the management files; a folder
// whose files cannot all be written is left as it was (its temporaries are removed) with
// message 10901 naming the track (its title from the backup's records) and the reason, and the
// restore goes on with the next folder. So a full disk never leaves a half-restored folder.
// Restored files are protected; a file whose backup was not read-only gets its write
// permission back.
//
// A backup copy that fails is removed (with the other files of that track copied by the same
// call), so a partial copy never passes for the track.
//
// The undo point stays honest (it listens to every commit, StoreTransaction::setCommitListener):
// the commit of the recorded change notes the management files it left in each folder it
// wrote; any other committed change of the same store clears the undo point; an undo finds
// the folders as that change left them (else another program changed them: message 20002,
// the undo point is cleared, nothing is written). A restore never writes over a voice file
// that is different from its backup (that file is another track's; the folder is refused).
// Every restore runs inside a StoreTransaction (joined when one is open).
//
// Contract: user-interface thread only. Results: 1 success, 0 failure.
class UndoStore {
public:
    enum Kind : int { kNone = 0, kTitle = 1, kFolderFiles = 5, kDeletion = 6 };

    static UndoStore& instance();
    UndoStore();  // clears the undo root left by an earlier run

    int kind() const { return kind_; }
    bool available() const { return kind_ != kNone; }

    // Removes what the current kind keeps (kinds 1 and 5: the undo root; kind 6: the delete
    // root) and sets the kind to 0.
    void clear();

    // Plain setters for the recorders.
    void setKind(int kind) { kind_ = kind; }
    void setCardRoot(const std::string& root) { cardRoot_ = root; }
    void setSavedText(const std::string& text) { savedText_ = text; }
    void setFolder(const VoiceFolder* folder);
    void setTrackNumber(int n) { trackNumber_ = n; }

    // Kind 1: clear, remember the folder (on cardRoot), track n and the title before the edit.
    void recordTitle(const std::string& cardRoot, VoiceFolder& folder, int n,
                     const std::string& oldText);
    // Kind 5: set the card root, clear, back up the folder's management files into the undo
    // backup root, remember the folder. A failed backup is reported by the result only; the
    // caller goes on with its change.
    int recordFolderFiles(const std::string& cardRoot, VoiceFolder& folder);

    // Backs up the management files of folder into <backupRoot>SD_VCnnn/ unless already there
    // (the oldest state stays), protected: SD_VOICE.PLM whole; of SD_VOICE.TKM only its length
    // (the backup's records are added by keepRecordsOf), so the backup's size does not grow
    // with the folder. A restore puts the kept records into the live track file and gives it
    // the backed-up length: right as long as nothing but the recorded change touched the
    // folder, which the undo point's honesty check makes sure of. Empty backupRoot: the undo
    // backup root.
    int backupManagementFiles(VoiceFolder& folder, const std::string& backupRoot = {});
    // Adds to that backup (after backupManagementFiles) the records a deletion of track n
    // changes: those of its chain and the free run after the last record in use outside it
    // (a deletion cuts it off). Records kept before keep their oldest bytes. 1 on success,
    // 0 when they could not be kept (errno tells why).
    int keepRecordsOf(VoiceFolder& folder, int n, const std::string& backupRoot = {});
    // Copies every voice object file of track n (following its chain) into the same backup
    // folder, overwriting. 1 when the chain was copied to its end; 0 when a copy failed (the
    // copies this call made are removed again; errno tells why).
    int backupTrackFiles(VoiceFolder& folder, int n, const std::string& backupRoot = {});
    // See the class comment. Empty arguments: the recorded card root / the undo backup root.
    int restore(const std::string& cardRoot = {}, const std::string& backupRoot = {});

    // Performs the recorded kind's undo and clears: kind 1 writes the saved text into the
    // title the current KanaMode selects; kind 5 restores the undo backup and reloads the
    // folder; kind 6 restores the delete backup into TrackDeleter's card and rescans
    // currentCard (the card shown) so its folders are read again. Nothing with kind 0.
    // When the restore (or the title write) fails, the undo point and its backup stay, so the
    // user can try again after freeing space; the result is then 0.
    // currentCard may be nullptr. Returns the kind that was undone (0: nothing).
    int undo(VoiceCard* currentCard);

    const std::string& undoRoot() const { return undoRoot_; }
    std::string undoBackupRoot() const { return undoRoot_ + "Backup/"; }

private:
    void changeCommitted(const StoreTransaction::Committed& change);
    bool storeStillAsLeft() const;
    VoiceFolder* findRecordedFolder(VoiceCard* currentCard);
    bool restoreFolder(const std::string& from, const std::string& to);

    int kind_ = kNone;
    std::string undoRoot_;
    std::string cardRoot_;
    std::string savedText_;
    int folderNumber_ = 0;
    int trackNumber_ = 0;
    bool undoing_ = false;
    std::map<std::string, uint64_t> after_;  // folder (canonical) -> its files after the change
};

// "<backupRoot>SD_VCnnn" for the folder's number.
std::string backupFolderFor(const std::string& backupRoot, int folderNumber);

}  // namespace pd

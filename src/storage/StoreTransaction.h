#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FolderNameIndex.h"
#include "storage/StoreLock.h"
#include "storage/TrackTypes.h"

namespace pd {

class FolderInterface;

// What names a track across time: the MOB number of its first voice object file and a
// fingerprint of its record (codec, mode, sizes, duration, date). A track shown to the user,
// copied to the clipboard or named in a question is remembered this way, never by its list
// position; when the record under that number no longer matches, the track is not the one
// the user saw. mob 0 names nothing.
struct TrackIdentity {
    int mob = 0;
    CodecType codec = CodecType::Unknown;
    RecordingMode mode = RecordingMode::HQ;
    uint32_t headerBytes = 0;
    int32_t dataBytes = 0;
    uint32_t durationMs = 0;
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const TrackIdentity&) const = default;
};

// The card root of a voice folder path "<root>SD_VOICE/SD_VCnnn" (ending in '/'); the folder's
// parent's parent for any other path.
std::string cardRootOf(const std::string& folderPath);

// The identity of track n of folder as its record says now (mob 0 when the playlist does not
// list n as a track).
TrackIdentity identityOf(FolderInterface& folder, int n);
// The identity of the track at a play-order position (mob 0 when there is none).
TrackIdentity identityAt(FolderInterface& folder, int position);

// The one door through which every change to a store goes.
//
// Opening a transaction takes the store's lock (StoreLock; message 20001 when another program
// holds it), finishes or rolls back what a crashed writer left (recoverInterrupted, see
// storage/StoreJournal.h), and makes sure the folders it is given are the files on disk:
//  - Stale::Reload: a folder changed on disk is read again and the change goes on (writers
//    that name their tracks by identity or only add tracks).
//  - Stale::Refuse: a folder changed on disk is read again and the transaction is refused with
//    message 20002 (writers that act on the order the user saw: move, sort, undo).
// Then it writes an intent journal into each of those folders (StoreJournal): the playlist
// and track file as they were and the voice files present, so that a power cut or kill in
// the middle of the change is rolled back exactly by the next transaction, the next start or
// repair. ok() is false when any of that failed; the writer then writes nothing. Only a card
// with no room for the journal (ENOSPC, EDQUOT) lets the change go ahead without one, so the
// user can still delete tracks to free space; it is then as safe as each file's own write.
//
// While a transaction is open, and only then, the folder mutators of VoiceFolder (addTrack,
// deleteTrack, setLock, setTitle, setName, setLink, setSizes, setKind, setDuration,
// setDataBytes, setDate, setG726Layout, moveContinuations, createFolder, removeFolder,
// flushWrites and the playlist reordering) act on a folder of its store; without one they
// change nothing, return their failure value and count a refusal (refusedWrites()).
//
// A deleted voice file is not unlinked at once: it is renamed to a hidden trash name inside
// its folder and unlinked at commit, so a crash before the commit puts it back.
//
// Durability: each voice file is synced before the record that names it is written
// (VoiceFolder::addTrack), each record as it is written, the playlist's new copy before it is
// renamed into place; in a batch that holds its writes (FolderInterface::holdWrites) the
// batch's voice files and records are synced together before the playlist that names them. Commit (commit(), or the end of the outermost transaction's scope):
// every folder the transaction wrote is synced (its new names and renames), then its journal
// is removed and the folder synced again: that removal is the commit point.
// Listeners (setCommitListener) then hear which folders changed and whether this
// transaction recorded the undo point (keepUndoPoint) or not (the undo point is then cleared
// by its keeper, UndoStore, when it concerns a folder that changed).
//
// Names: while the outermost transaction is open, the folders of its store are read once for
// the names that miss as written (FolderNameIndex): nothing else changes them under its lock.
//
// Nesting: a transaction opened on a store that already has one open in this process joins
// it (no second journal; ok() follows the outer one's lock); the outermost one commits.
//
// Contract: user-interface thread only (the open transactions are a per-process table). The
// folders must outlive the transaction. Not copyable.
class StoreTransaction {
public:
    enum class Stale { Reload, Refuse };

    StoreTransaction(const std::string& cardRoot, const std::vector<FolderInterface*>& folders,
                     Stale stale, StoreLock::Report report = StoreLock::Report::Message);
    ~StoreTransaction();  // commits when still open
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;

    bool ok() const { return ok_; }
    // Whether the store's lock is held (false: another program changes it, 20001 shown).
    bool locked() const { return lock_.held(); }
    const std::string& cardRoot() const { return root_; }

    // The MOB number of the track named by id in folder, when the playlist lists it and its
    // record still has that fingerprint; else 0 after message 20002 (once per transaction:
    // "another program changed the tracks since they were shown; nothing was changed").
    int find(FolderInterface& folder, const TrackIdentity& id);
    // Whether every track of ids is still there unchanged (find for each; one message).
    bool confirm(FolderInterface& folder, const std::vector<TrackIdentity>& ids);

    // Adds a track whose voice object file(s) the caller has already written into folder
    // (the recorder's own file, a copied file): FolderInterface::addTrack, which syncs the
    // file to disk before its record and playlist entry are written. Voice files that existed when the transaction began are
    // never removed by a rollback, so a recording interrupted before its commit stays on the
    // card for repair to turn into a track. Returns addTrack's result.
    int addTrack(FolderInterface& folder, int mob, const TrackInfo& info, TrackKind kind);

    // Marks this transaction as the one whose change the undo point is about to describe
    // (sort, move, delete, title edit): its commit keeps the undo point instead of clearing it.
    void keepUndoPoint();

    // Makes the change durable and ends the transaction (see above). False when a sync failed
    // (the change is on disk as the operations left it; the journal stays for recovery).
    bool commit();

    // Folder mutators ask here first: true when an open, ok transaction covers folderPath
    // (the folder then counts as written by it; its journal is written if it has none yet).
    // False counts a refusal.
    static bool admits(const std::string& folderPath);
    // Whether any transaction is open in this process.
    static bool anyOpen();
    // Where a deleted voice file goes until the commit (renamed; false when renaming failed,
    // and then nothing changed). Without an open transaction covering the file: false.
    static bool trashVoiceFile(const std::string& voiceFilePath);
    static int refusedWrites();

    struct Committed {
        std::string cardRoot;                   // canonical, ending in '/'
        std::vector<std::string> folderPaths;   // folders written, canonical
        bool keepsUndo = false;
    };
    // One listener for the program (UndoStore); nullptr removes it.
    static void setCommitListener(std::function<void(const Committed&)> listener);

private:
    StoreTransaction& owner() { return outerTx_ ? *outerTx_ : *this; }
    // Writes the journal of a folder once (the outermost transaction's list); false when it
    // could not be written.
    bool journalFolder(const std::string& canonicalFolder);

    std::string root_;  // canonical, ending in '/'
    StoreLock lock_;
    bool ok_ = false;
    StoreTransaction* outerTx_ = nullptr;  // the transaction this one joined, if any
    bool open_ = false;                    // registered as the store's outermost transaction
    bool keepsUndo_ = false;
    bool reportedChange_ = false;
    std::vector<std::string> written_;   // folders written (canonical paths)
    std::vector<std::string> journaled_; // folders with a journal of this transaction
    std::vector<std::string> unjournaled_;  // folders whose journal found no room (full card)
    std::unique_ptr<FolderNameIndex> names_;  // the outermost transaction's
};

}  // namespace pd

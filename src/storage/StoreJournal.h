#pragma once
#include <cstdint>
#include <string>

namespace pd {

// The intent journal of a voice folder: the file ".pocketdeck-journal" inside SD_VCnnn (other
// producers ignore files they do not know; docs/FORMATS.md describes it). A transaction
// (StoreTransaction) writes it, synced, before it changes the folder, and removes it as its
// commit point. It holds the playlist as it was, the track file's length and the voice object
// files that were present; the old bytes of each track-file record are appended to it (synced)
// just before the record is first changed or cut off (keepTrackBytes), so its size follows
// the change, not the folder. An interrupted change is rolled back exactly: the two management
// files are put back byte for byte, voice files the change created are removed, and voice
// files it deleted (kept until the commit under the trash name ".trash-MOBnnn.VM1") come back.
// Voice files that were present before the change are never removed.
//
// Contract: the caller holds the store's lock (StoreLock). No file stays open between calls.
// Failures return false with errno set; a failed rollback leaves the journal for the next try.
namespace journal {

constexpr const char* kFileName = ".pocketdeck-journal";
constexpr const char* kTrashPrefix = ".trash-";

// Writes the folder's journal (callers recover first, so none is there), synced, and syncs
// the folder. Trashed voice files found first are leftovers of a commit cut short and go. False when it could not be written (nothing else changed).
bool begin(const std::string& folderPath);
// Called before a range of the folder's track file is written or cut off: appends the old
// bytes of each record of the range the journal does not hold yet (within the file's length
// when the journal began), synced. True at once when this process has no open journal for the
// folder (outside a transaction, a full card's unjournaled change). False when they could not
// be kept (errno set): the caller must not write; every later call for the folder then fails
// too until the journal ends.
bool keepTrackBytes(const std::string& folderPath, uint64_t offset, uint64_t length);
// The commit point and what follows it: the folder's files are synced, the journal removed
// and the folder synced; then trashed voice files are unlinked.
bool finish(const std::string& folderPath);
// Removes the journal of a folder the transaction did not change after all.
bool discard(const std::string& folderPath);
// Puts the folder back as the journal describes it (see above) and removes the journal.
// A journal that is torn or unreadable was never complete, so nothing had changed yet: it is
// removed. Without a journal, trashed voice files left by a commit cut short are unlinked.
bool rollBack(const std::string& folderPath);
// Whether the folder holds a journal.
bool exists(const std::string& folderPath);

}  // namespace journal

// For every voice folder of the store at cardRoot (<root>SD_VOICE/SD_VCnnn) that holds a
// journal: rolls the interrupted change back (journal::rollBack).
// Returns how many folders were put back; -1 when one could not be (its journal stays).
// Run at the start of every transaction, of repair and of the player and tool.
int recoverInterrupted(const std::string& cardRoot);

}  // namespace pd

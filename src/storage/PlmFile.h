#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/ManagementFile.h"
#include "storage/TrackTypes.h"

namespace pd {

class TkmFile;

// A playlist table entry's kind (bits 13..15) and MOB number (bits 0..12), and the entry of
// both; for every reader of the table (the file itself, the store's check and repair).
namespace playlist {
constexpr int kindOf(uint16_t e) {
    return e >> 13;
}
constexpr int numberOf(uint16_t e) {
    return e & 0x1FFF;
}
constexpr uint16_t makeEntry(int kind, int number) {
    return static_cast<uint16_t>((kind << 13) + number);
}
}  // namespace playlist

// SD_VOICE.PLM: the playlist management file of a voice folder, 2560 big-endian bytes held
// whole in memory. It carries the folder's two names, the totals (track count at 32, numbers
// in use at 40, total duration in ms at 44) and the play order: a table of 999 16-bit entries
// at 512, each the kind (bits 13..15, a TrackKind) and MOB number (bits 0..12) of one voice
// object file. A track is a kind 0 or 1 entry followed directly by its continuation entries
// (kinds 2 and 3); free numbers stand after the tracks with kind 4 (below the highest number
// in use) or 5 (above it). The value 0 is no entry. The 16-bit field at 2510 is the end mark;
// while tracks are moved it may briefly hold the entry that a placeholder pushed off the table,
// and it counts as a 1000th table position there. The placeholder is the value 1000 (kind 0).
//
// Words: a position counts tracks (kind 0 or 1 entries, of any number) from 0; a slot counts
// table entries from 0. Numbers of 1000 or more (the placeholder, or stray values in files
// from other producers) read as absent: numberAt yields -1 for them, they are never marked in
// use and their duration counts 0. Kinds 6 and 7 are kept as they stand, never counted.
//
// Contract:
// - User-interface thread only. No file handle stays open between operations.
// - Every operation loads the file first when it is not loaded yet (ManagementFile), except
//   exists and initNew; name and usedCount test exists first and answer empty / 0 without
//   loading when the file is missing.
// - Changing operations rewrite all 2560 bytes at once, never torn: the image is written to
//   SD_VOICE.PLM.new beside the file (same permission bits and owner), synced, and renamed
//   over it; the file is then set to protected (read-only, hidden, archive). Only when the
//   disk has no room for that second copy (ENOSPC, EDQUOT) is the existing file rewritten in
//   place. Failures are reported through the message port: 10058 cannot open (nor create),
//   10045 read or write error; a failed write leaves the file as it was and no .new file.
//   The in-memory image always keeps the change, whatever the write did.
// - A failed load reports 10058 (missing or unopenable) or 10045 (read error), leaves the
//   object unloaded (the next access tries again) and the table empty meanwhile.
// - A file shorter than 2560 bytes is read as far as it goes; the rest of the image is zero.
// - Every operation stays inside the image for any file contents and any arguments.
// - Results follow the store's convention: 1 success, 0 failure, -1 "none" where documented.
// - The TkmFile is not owned; it must outlive this object while set. Without one, every
//   duration counts 0.
class PlmFile : public ManagementFile {
public:
    static constexpr const char* kFileName = "SD_VOICE.PLM";
    static constexpr int kTableOffset = 512;
    static constexpr int kTableEntries = 999;     // slots 0..998
    static constexpr int kEndMarkOffset = 2510;   // the 1000th position, slot 999
    static constexpr int kScratchEntries = 1024;  // the table area 512..2559
    static constexpr uint16_t kPlaceholder = 1000;
    static constexpr int kNameBytes = 32;
    static constexpr int kTrackCountOffset = 32;
    static constexpr int kUsedOffset = 40;
    static constexpr int kDurationOffset = 44;

    PlmFile() = default;
    explicit PlmFile(TkmFile* tkm) : tkm_(tkm) {}
    virtual ~PlmFile() = default;
    PlmFile(const PlmFile&) = delete;
    PlmFile& operator=(const PlmFile&) = delete;

    // The track file whose records give the durations (not owned; nullptr = none).
    void setTrackFile(TkmFile* tkm) { tkm_ = tkm; }

    std::string filePath() const;
    bool exists() const;

    // Reads the file into the image and recounts the tracks; held changes are dropped.
    void load() override;
    // Writes the whole image (see the contract); while writes are held it only marks the
    // image as changed.
    void write();

    // While held, changes stay in the image and reach the file at flush(): a batch of added
    // tracks then costs one write of the file, not one a track, and the file on disk keeps
    // listing what it listed at the last flush (tracks recorded after it are unlisted, which
    // is how an interrupted import looks). Releasing flushes.
    void holdWrites(bool on);
    bool holdsChanges() const { return held_ && changed_; }
    // Writes the image if it holds changes, trying a second time when the first write fails
    // (each failure is reported and counted). True when the file now says what the image says.
    bool flush();

    // Builds the image of a new, empty folder (tags, constants, character sets for the current
    // LanguageCode, every number free with kind 5) and writes it. The object counts as loaded.
    void initNew();

    // which 1: the first name (character set at 52 becomes 2 when LanguageCode is 2, else 1);
    // any other value: the second name (character set at 54 becomes 131). At most 32 bytes
    // are stored; a 32-byte name has no terminating zero. Writes.
    void setName(const std::string& text, int which);
    // The stored name up to its first zero byte (at most 32 bytes); empty without a file.
    std::string name(int which);

    // Numbers in use as stored at offset 40; 0 without a file.
    int usedCount();
    // Tracks in the table as counted at the last load or normalization.
    int trackCount();

    // The MOB number of the position-th track; -1 when there is none or it is 1000 or more.
    int numberAt(int position);
    // The position of the track whose first entry holds number; 0 when not found (use
    // holdsTrack to tell "not found" from position 0).
    int positionOf(int number);
    // Whether a kind 0 or 1 entry holds number.
    bool holdsTrack(int number);
    // The first slot whose entry holds number (any kind); 0 when not found.
    int slotOf(int number);
    // The slots the track starting at slot occupies: 1 for a one-file track, 3 for a chain of
    // first, middle and last. Entries of kinds 1, 2, 4..7 and zero entries continue a span, a
    // kind 0 or 3 entry ends it; a span never reaches past the table. 0 for a slot outside it.
    int spanAt(int slot);
    // The table entry at a slot 0..998, or at 999 the end-mark position; 0 outside.
    uint16_t entryAt(int slot);

    // The smallest number 1..capacity that no kind 0..3 entry among the first capacity slots
    // uses; -1 when none.
    int firstFreeNumber(int capacity);
    // Puts kind * 8192 + number into the first slot after the last kind 0..3 entry among the
    // first capacity slots, normalizes and writes. Without such a slot: message 10333 with the
    // error icon, nothing changes, result 0.
    int addEntry(int number, int capacity, int kind);
    // Rewrites the first entry holding number (any kind) as kind * 8192 + number, normalizes
    // and writes. 0 when no entry holds number.
    int setKind(int number, int kind);
    // Removes every entry of the position-th track, closes the gap and refills the freed slots
    // at the end as free numbers; normalizes and writes. With includeEndMark the end-mark
    // position takes part as the 1000th slot (used while moving tracks). No such track:
    // nothing changes. Result 1. A chain whose last entry is missing (other producers' files)
    // ends before the first following entry that is not a middle or last entry, so the next
    // track is never taken along; the same holds for the tracks swapInScratch moves.
    int removeTrackAt(int position, bool includeEndMark);
    // While the entry at slot from is a continuation (kind 2 or 3), moves it to slot to and
    // shifts the entries between down by one; at most to - from + 1 such moves (a range made
    // only of continuations is left as it was). Then normalizes and writes. Requires
    // 0 <= from < to <= 998, else nothing changes. Result 1.
    int moveContinuations(int fromSlot, int toSlot);
    // Inserts the placeholder before the position-th track; without such a track at the first
    // free entry after the last track, else at the end-mark position. The entries from there
    // on move up one slot (the last onto the end-mark position). Writes without normalizing.
    // Result 1.
    int insertPlaceholder(int position);

    // The scratch copy of the table area (1024 positions, including the end mark) used while
    // tracks are reordered. It is meaningful only between copyToScratch and commitScratch.
    void copyToScratch();
    // Swaps the tracks at positions a and b (counted from 1, tracks found up to and including
    // the end-mark position) inside the scratch copy, keeping the entries between them in
    // order. Nothing happens when either track is not found or a == b.
    void swapInScratch(int a, int b);
    // Copies the scratch copy back over the table area and writes, without normalizing.
    void commitScratch();

    // Renumbers the free entries (ascending by slot, kind 4 below and 5 above the highest
    // number in use) and recomputes the totals and the track count; clears the end mark.
    // Does not write. Result 1. A duration of 0xFFFFFFFF (never written by this program)
    // counts as unknown: the track counts, its duration adds nothing.
    int normalize();

    // Replaces the table by entries (kind * 8192 + number, in play order, at most 999); every
    // other slot becomes a free number. Normalizes and writes. Result 1; 0 (nothing changes)
    // for more than 999 entries. The store repair rebuilds a damaged playlist with it.
    int replaceTable(const std::vector<uint16_t>& entries);

    // Moves the track at position from so that it stands before the track now at position
    // before (before == trackCount(): to the end), keeping the order of the other tracks and
    // every number: placeholder, scratch swap, commit, removal of the placeholder. The file is
    // written several times. Result 1; 0 when there is no track at from (nothing changes).
    int moveTrack(int from, int before);

    // The raw image, for tests and tools.
    const std::array<uint8_t, kPlmSize>& image() const { return image_; }

protected:
    // Writes size bytes to the open descriptor; false on an error (errno set). A seam for tests.
    virtual bool writeBytes(int fd, const uint8_t* data, size_t size);

private:
    // Big-endian table entry at slot; 0 outside the table area. Inline: every scan of the
    // table (counting, finding a number or a free one) reads all its entries.
    uint16_t entry(int slot) const {
        if (slot < 0 || slot >= kScratchEntries) return 0;
        const uint8_t* p = image_.data() + kTableOffset + 2 * slot;
        return static_cast<uint16_t>((p[0] << 8) | p[1]);
    }
    void setEntry(int slot, uint16_t value);
    // The slot of the position-th track among the first count positions; -1 when none. The
    // slots of the track starts are found once and kept until the table changes: reading a
    // folder's tracks in order is one scan of the table, not one per track.
    int trackSlot(int position, int count) const;
    // Every change to the table area (slots 0..999) calls this.
    void tableChanged() { trackStartCount_ = -1; }
    // The first slot among the 999 whose entry holds number (any kind); -1 when none.
    int findSlot(int number) const;
    int countTracks() const;

    void writeNow();

    TkmFile* tkm_ = nullptr;
    bool held_ = false;
    bool changed_ = false;
    int trackCount_ = 0;
    std::array<uint8_t, kPlmSize> image_{};
    std::array<uint16_t, kScratchEntries> scratch_{};
    // The slots of the track starts among slots 0..999, ascending; -1: not found yet.
    mutable std::array<int16_t, kTableEntries + 1> trackStarts_{};
    mutable int trackStartCount_ = -1;
};

}  // namespace pd

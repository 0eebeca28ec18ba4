#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/ManagementFile.h"
#include "storage/TrackTypes.h"

namespace pd {

// SD_VOICE.TKM: one 1024-byte big-endian record per MOB number (record n at (n-1)*1024),
// without a header (the record layout is in storage/TkmRecord.h). The whole file is held in
// memory; every setter changes the record in memory and then rewrites that one record on disk
// (never the whole file). Records beyond the end of the file read as all zeros; a last record
// shorter than 1024 bytes reads its bytes and zeros after them. Texts are bytes in the store's
// code page, stored and returned unconverted.
// Contract: user-interface thread only; n is a MOB number 1..999 (outside that range reads
// give zeros and writes do nothing, the int setters returning 0). Every operation except
// writeRecord first loads the file when it is not loaded. Failures are reported through the
// message port (10058 cannot open, 10045 read/write error) and the in-memory image keeps the
// change. No file handle stays open between operations.
class TkmFile : public ManagementFile {
public:
    static constexpr const char* kFileName = "SD_VOICE.TKM";
    // A stored duration of 0xFFFFFFFF (never written by this program) means unknown.
    static constexpr uint32_t kUnknownDuration = 0xFFFFFFFFu;

    ~TkmFile() override = default;

    // Reads the whole file. A missing file is silent and leaves the file unloaded; after a
    // successful open the header-check cache is cleared.
    void load() override;
    bool exists() const;
    std::string filePath() const;

    // Writes one record to disk only (the image is not touched): attributes normal, open
    // without truncating (created when missing), write at (n-1)*1024, attributes protected
    // again. Open failures are silent for EACCES, EPERM and EROFS, else 10058; a write failure
    // shows one message with its reason (ReportError(0): 10040 for a full card).
    void writeRecord(int n, const uint8_t* record1024);
    // While held, a record written is not synced at once: sync() then syncs the file once for
    // every record written since (before the playlist that names them is written). The file
    // also stays writable from the first record written until that sync (or the end of the
    // hold), when it is protected again: one change of its attributes per batch, not two a
    // record.
    void holdSyncs(bool on);
    // Syncs the file when records were written unsynced; false when that fails (errno set).
    bool sync();
    bool unsynced() const { return unsynced_; }
    // The caller synced the file (with others, fileops::syncFiles).
    void noteSynced();
    // Builds a new record from info (codec, mode, sizes, duration, date, titles, title form;
    // the given flags word, link 0) and writes it. Afterwards the image is what a reload would read: the
    // file's records as the disk holds them with the new one in place (after a failed write
    // the file is read again).
    void createRecord(int n, const TrackInfo& info, uint16_t flags = 0);

    // The decoded record; fileBytes is chainBytes(n) (the voice object files are queried on
    // every call); folderName is left empty for the voice folder to fill.
    TrackInfo readInfo(int n);
    TrackBasics readBasic(int n);
    int link(int n);
    // The next file of n's chain: its link when n's record is the first or a middle file of
    // a chain (kind 1 or 2), else 0. A link left in a one-file or last-file record (kind 0 or
    // 3, as other producers leave them) names another track's file and is never followed.
    int chainNext(int n);
    uint32_t durationOf(int n);
    // The sum, modulo 2^32, of the durations of records numbers[0..count), leaving out those
    // stored as unknown (0xFFFFFFFF); the playlist's total after each change, in one call.
    uint32_t totalDuration(const uint16_t* numbers, size_t count);
    int isLocked(int n);  // 1 when the lock bit is set
    void date(int n, int& year, int& month, int& day, int& hour, int& minute, int& second);
    int kindOf(int n);  // bits 0..2 of the flags

    int setFlags(int n, uint16_t flags);  // the whole flags word; 1
    int setLink(int n, int next);         // 1
    int setDuration(int n, uint32_t ms);  // 1
    void setDataBytes(int n, uint32_t bytes);
    void setSizes(int n, uint32_t headerBytes, uint32_t dataBytes, uint32_t durationMs);
    void setLock(int n, bool on);  // bit 8 only
    void setDate(int n, int year, int month, int day, int hour, int minute, int second);
    // G.726 cluster fields for dataBytes in this mode, and the duration (D / F) * 100 ms.
    void setG726Layout(int n, RecordingMode mode, uint32_t dataBytes);
    // which: 1 the first title, 0 the second. Rewrites the area in the normal form (the second
    // title cut to 250 - length of the first) and sets that title's character set.
    void setTitle(int n, const std::string& text, int which);

    // Marks the record (and with follow, its chain as chainNext walks it) free and cuts the trailing run of free
    // records off the file; the image keeps its length. 0 when a chain runs past 999 links
    // or the file cannot be cut (10058 when it cannot be opened, 10045 when cutting fails).
    int removeTrack(int n, bool follow);
    // Sum of the voice object file sizes of the chain starting at n; 0 when one is missing
    // or the chain runs past 999 links.
    uint32_t chainBytes(int n);
    // 0 passed, 1 failed: the codec name in the voice object file's header (cached per load).
    // A file that cannot be opened passes; a read error shows 10045 and passes.
    int headerCheck(int n);

    // The raw record (1024 bytes, zeros beyond the end of the file). For tests and tools.
    std::array<uint8_t, 1024> record(int n);
    size_t imageSize() const { return image_.size(); }

protected:
    // The file system calls that change SD_VOICE.TKM, replaceable to inject failures.
    // openForWriting returns a descriptor or -1 with errno set (never truncates); writeAt and
    // truncateTo return false with errno set.
    virtual int openForWriting(const std::string& path, bool create);
    virtual bool writeAt(int fd, const uint8_t* data, size_t size, uint64_t offset);
    virtual bool truncateTo(int fd, uint64_t size);

private:
    using Record = std::array<uint8_t, 1024>;
    Record recordAt(int n) const;  // copy of record n from the image, zero-padded
    // A big-endian field of width 2 or 4 bytes of record n, zeros beyond the image.
    uint32_t fieldAt(int n, size_t offset, size_t width) const;
    int kindAt(int n) const;
    // Puts r into the image as record n (growing the image) and writes it to disk.
    void commit(int n, const Record& r);
    TrackBasics decodeBasics(int n, const Record& r);

    std::vector<uint8_t> image_;
    size_t diskBytes_ = 0;  // the file's length as this object last read, wrote or cut it
    bool holdSyncs_ = false;
    bool unsynced_ = false;  // records written since the last sync while syncs were held
    bool leftWritable_ = false;  // unprotected by a held write, protected again at the sync
    void protectAgain();
    enum class Check : uint8_t { Unchecked, Passed, Failed };
    std::array<Check, 999> checks_{};
};

}  // namespace pd

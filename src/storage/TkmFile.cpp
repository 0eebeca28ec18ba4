/*
 * Keeps SD_VOICE.TKM as one in-memory image of 1024-byte records and mirrors every change to disk
 * one record at a time. Readers go through recordAt or fieldAt, which zero-fill anything past the
 * image. Setters copy a record, change fields and pass it to commit, which updates the image and
 * then writeRecord. writeRecord saves the old bytes to the open change's journal, writes and syncs
 * (or defers the sync while holdSyncs is on), and toggles the file's protection. removeTrack frees
 * records and cuts the free tail from the disk file but not from the image, and createRecord
 * rebuilds the image to match that shorter disk length.
 */
#include "storage/TkmFile.h"

#include "platform/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/ByteOrder.h"
#include "base/ErrorReport.h"
#include "base/Language.h"
#include "platform/FileAttributes.h"
#include "platform/Paths.h"
#include "storage/StoreJournal.h"
#include "storage/TkmRecord.h"
#include "storage/VoiceCard.h"

namespace pd {
namespace {

// The flags word given to a freed record: the FreeBelow kind alone, so the lock bit and every
// other bit are cleared.
constexpr uint16_t kFreeFlags = static_cast<uint16_t>(TrackKind::FreeBelow);
constexpr off_t kVoiceNameOffset = 26;  // codec name in the voice object file's header

// Whether a kind value marks a free record; removeTrack uses it to find the trailing run it may
// cut.
bool isFreeKind(int kind) {
    return kind == static_cast<int>(TrackKind::FreeBelow) ||
           kind == static_cast<int>(TrackKind::FreeAbove);
}

// Only first and middle records of a chain have a link worth following; kinds 0 and 3 may hold a
// stale link naming another track's file.
bool continuesChain(int kind) {
    return kind == static_cast<int>(TrackKind::First) ||
           kind == static_cast<int>(TrackKind::Middle);
}

// Whether the voice object file's header names ADPCM2 or TRC. A file that cannot be opened
// passes; a read error is reported and passes. A header shorter than the name reads zeros.
bool voiceHeaderPasses(const std::string& path) {
    // Open failure passes the file rather than failing it, so a missing voice file does not mark
    // the track as bad.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    // Zero-filled so a short read (header shorter than 34 bytes) leaves zeros that match neither
    // name.
    char name[8] = {};
    ssize_t got;
    do {
        // Retries only on EINTR; any other error falls through with got < 0.
        got = ::pread(fd, name, sizeof name, kVoiceNameOffset);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got < 0) {
        ReportError(10045);
        return true;
    }
    // Comparing 7 and 4 bytes includes each literal's terminating zero, so the name must be
    // exactly ADPCM2 or TRC followed by a zero byte, not merely start with it.
    return std::memcmp(name, "ADPCM2", 7) == 0 || std::memcmp(name, "TRC", 4) == 0;
}

}  // namespace

std::string TkmFile::filePath() const {
    return PathInFolder(folderPath_, kFileName);  // found in any case, made in upper case
}

bool TkmFile::exists() const {
    return IsRegularFile(filePath());
}

void TkmFile::load() {
    // A missing file leaves image_, loaded_ and the stamp as they were.
    if (!exists()) return;
    // The stamp is taken before the bytes are read, so the recorded stamp describes the file as it
    // was when reading began.
    const FileStamp before = FileStamp::of(filePath());
    std::ifstream in(filePath(), std::ios::binary);
    if (!in) {
        ReportError(10058);
        return;
    }
    // Size by seeking to the end; a failed tellg (-1) gives an empty image, which still counts as
    // loaded.
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0);
    std::vector<uint8_t> data(size > 0 ? static_cast<size_t>(size) : 0);
    // On a failed read the previous image and loaded_ state are kept, and only the cached header
    // checks are cleared.
    if (!data.empty() && !in.read(reinterpret_cast<char*>(data.data()), size)) {
        ReportError(10045);
    } else {
        image_ = std::move(data);
        diskBytes_ = image_.size();
        loaded_ = true;
        stamp_ = before;
    }
    // Cached header checks belong to the old image, so they are dropped on every load attempt that
    // opened the file.
    checks_.fill(Check::Unchecked);
}

// --- Record access ---

TkmFile::Record TkmFile::recordAt(int n) const {
    Record r{};
    // For example, with a 2500-byte image, record 3 starts at 2048 and copies 452 bytes; the other
    // 572 stay zero.
    if (!isMobNumber(n)) return r;
    size_t start = static_cast<size_t>(n - 1) * kRecordSize;
    if (start < image_.size()) {
        size_t count = std::min<size_t>(kRecordSize, image_.size() - start);
        std::memcpy(r.data(), image_.data() + start, count);
    }
    return r;
}

void TkmFile::commit(int n, const Record& r) {
    if (!isMobNumber(n)) return;
    // Example: n = 2 needs the image to reach 2048 bytes; a 1024-byte image is grown with a zeroed
    // record before the copy.
    size_t end = static_cast<size_t>(n) * kRecordSize;
    if (image_.size() < end) image_.resize(end, 0);
    std::memcpy(image_.data() + end - kRecordSize, r.data(), kRecordSize);
    // The image is changed even when the disk write then fails, as the header's contract says.
    writeRecord(n, r.data());
}

uint32_t TkmFile::fieldAt(int n, size_t offset, size_t width) const {
    // Read in place: the playlist asks every record's duration after each change.
    const size_t at = static_cast<size_t>(n - 1) * kRecordSize + offset;
    // Fast path reads straight from the image; a field partly or wholly past the end falls back to
    // a zero-padded copy, giving 0 beyond the image.
    if (isMobNumber(n) && at + width <= image_.size())
        return width == 2 ? ReadBE16(image_.data() + at) : ReadBE32(image_.data() + at);
    const Record r = recordAt(n);
    return width == 2 ? ReadBE16(&r[offset]) : ReadBE32(&r[offset]);
}

int TkmFile::kindAt(int n) const {
    return static_cast<int>(fieldAt(n, tkm::kFlags, 2) & tkm::kKindMask);
}

std::array<uint8_t, 1024> TkmFile::record(int n) {
    // Returns a copy; changing it does not touch the image or the disk.
    ensureLoaded();
    return recordAt(n);
}

// --- Writing ---

int TkmFile::openForWriting(const std::string& path, bool create) {
    // Never O_TRUNC: records after n must survive a single-record write; new files are created
    // with mode 0644.
    int flags = O_WRONLY | O_CLOEXEC | (create ? O_CREAT : 0);
    return fileops::open(path, flags, 0644);
}

bool TkmFile::writeAt(int fd, const uint8_t* data, size_t size, uint64_t offset) {
    // Loops over short writes, retrying on EINTR, until every byte is at its offset.
    while (size > 0) {
        ssize_t done = fileops::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            // A write of zero bytes would loop forever; it is turned into EIO so the caller still
            // sees errno.
            if (done == 0) errno = EIO;
            return false;
        }
        data += done;
        size -= static_cast<size_t>(done);
        offset += static_cast<uint64_t>(done);
    }
    return true;
}

bool TkmFile::truncateTo(int fd, uint64_t size) {
    return fileops::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

void TkmFile::writeRecord(int n, const uint8_t* record1024) {
    // Unlike the other operations, this one does not load the file first; it works only on the
    // disk.
    if (!isMobNumber(n) || record1024 == nullptr) return;
    // The open change's journal keeps the record's old bytes first.
    if (!journal::keepTrackBytes(folderPath_, static_cast<uint64_t>(n - 1) * kRecordSize, kRecordSize)) {
        ReportError(0);
        ++writeFailures_;
        return;
    }
    const std::string path = filePath();
    // During a held batch the file stays unprotected after its first write, so its attributes are
    // not changed again per record.
    if (!leftWritable_) SetProtected(path, false);
    int fd = openForWriting(path, true);
    // A batch that left the file writable may find it protected again by something else; one more
    // unprotect and retry covers that.
    if (fd < 0 && leftWritable_ && (errno == EACCES || errno == EPERM)) {
        SetProtected(path, false);  // protected meanwhile (a restored safety copy)
        fd = openForWriting(path, true);
    }
    if (fd < 0) {
        int err = errno;
        // A write-protected card or a refused file loses the change without a message.
        if (err != EACCES && err != EPERM && err != EROFS) ReportError(10058);
        ++writeFailures_;
        return;
    }
    // Synced before the playlist that names the record is written: at once, or with the
    // other records of a held batch (sync()).
    if (!writeAt(fd, record1024, kRecordSize, static_cast<uint64_t>(n - 1) * kRecordSize) ||
        (!holdSyncs_ && fileops::fsync(fd) != 0)) {
        ReportError(0);  // one message with the reason: 10040 for a full card
        ++writeFailures_;
    } else {
        // diskBytes_ only grows here: writing record 5 into a 3072-byte file makes it 5120 bytes
        // long.
        diskBytes_ = std::max(diskBytes_, static_cast<size_t>(n) * kRecordSize);
        if (holdSyncs_) unsynced_ = true;
    }
    // The descriptor is closed on every path after a successful open, so no handle outlives the
    // call.
    fileops::close(fd);
    // Held batches leave the file writable until sync or the end of the hold; otherwise it is
    // protected again at once.
    if (holdSyncs_)
        leftWritable_ = true;
    else
        SetProtected(path, true);
    noteStamp();
}

void TkmFile::holdSyncs(bool on) {
    holdSyncs_ = on;
    // Ending a hold protects the file again but does not sync it; unsynced_ stays set until sync
    // or noteSynced.
    if (!on) protectAgain();
}

void TkmFile::protectAgain() {
    if (!leftWritable_) return;
    SetProtected(filePath(), true);
    leftWritable_ = false;
    noteStamp();
}

bool TkmFile::sync() {
    if (!unsynced_) return true;
    // On failure unsynced_ and the writable state are kept, so a later sync can try again.
    if (!fileops::syncFile(filePath())) return false;
    unsynced_ = false;
    protectAgain();
    return true;
}

void TkmFile::noteSynced() {
    unsynced_ = false;
    protectAgain();
}

void TkmFile::createRecord(int n, const TrackInfo& info, uint16_t flags) {
    ensureLoaded();
    if (!isMobNumber(n)) return;
    // The built record's flags are overwritten with the caller's flags word.
    tkm::Record r = tkm::buildRecord(n, info, languageCode());
    WriteBE16(&r[tkm::kFlags], flags);
    // Counting failures and saving the disk length before the write lets the image be rebuilt
    // without reading the file back.
    const int failures = writeFailures_;
    const size_t diskBefore = diskBytes_;
    writeRecord(n, r.data());
    // After a failed write, or when there was no loaded image, the image cannot be trusted to
    // match the disk, so it is read again.
    if (writeFailures_ != failures || !loaded_) {
        // The file is not what the image says (or was missing): read what the disk holds.
        image_.clear();
        loaded_ = false;
        load();
        return;
    }
    // The image becomes what the disk now holds without reading it back: the records the disk
    // had (a free tail cut off the file earlier is gone from the image too), zeros up to the
    // new record, and the record.
    image_.resize(diskBefore, 0);
    const size_t end = static_cast<size_t>(n) * kRecordSize;
    if (image_.size() < end) image_.resize(end, 0);
    std::memcpy(image_.data() + end - kRecordSize, r.data(), kRecordSize);
    // Any cached header check may name a record that has just changed, so all of them are dropped.
    checks_.fill(Check::Unchecked);
}

// --- Reading ---

int TkmFile::headerCheck(int n) {
    ensureLoaded();
    if (!isMobNumber(n)) return 0;
    // checks_ has one slot per MOB number, slot n-1 for record n, filled on first use and kept
    // until the next load or createRecord.
    Check& check = checks_[static_cast<size_t>(n - 1)];
    if (check == Check::Unchecked)
        check = voiceHeaderPasses(voiceFilePath(folderPath_, n)) ? Check::Passed : Check::Failed;
    return check == Check::Failed ? 1 : 0;
}

TrackBasics TkmFile::decodeBasics(int n, const Record& r) {
    // The voice file is opened only for records whose codec fields need the check.
    const bool passed = !tkm::needsHeaderCheck(r) || headerCheck(n) == 0;
    const tkm::DecodedCodec decoded = tkm::decodeCodec(r, passed);
    TrackBasics b;
    b.durationMs = ReadBE32(&r[tkm::kDuration]);
    b.headerBytes = ReadBE32(&r[tkm::kHeaderBytes]);
    b.nextMob = ReadBE16(&r[tkm::kLink]);
    b.codec = decoded.codec;
    b.mode = decoded.mode;
    // G.726 records take their data length from the cluster fields, not from the data-bytes field.
    b.dataBytes = decoded.codec == CodecType::G726
                      ? tkm::g726DataBytes(r)
                      : static_cast<int32_t>(ReadBE32(&r[tkm::kDataBytes]));
    return b;
}

TrackBasics TkmFile::readBasic(int n) {
    ensureLoaded();
    return decodeBasics(n, recordAt(n));
}

TrackInfo TkmFile::readInfo(int n) {
    ensureLoaded();
    const Record r = recordAt(n);
    TrackInfo info;
    // Assigns the base part of info; titles, date, lock and file bytes are filled in after.
    static_cast<TrackBasics&>(info) = decodeBasics(n, r);
    tkm::Titles titles = tkm::readTitles(r);
    info.title1 = std::move(titles.first);
    info.title2 = std::move(titles.second);
    info.titleForm = titles.form;
    tkm::setDate(info, tkm::readDate(r));
    info.locked = (ReadBE16(&r[tkm::kFlags]) & tkm::kLockBit) ? 1 : 0;
    info.fileBytes = chainBytes(n);
    return info;
}

int TkmFile::link(int n) {
    ensureLoaded();
    return static_cast<int>(fieldAt(n, tkm::kLink, 2));
}

int TkmFile::chainNext(int n) {
    ensureLoaded();
    const Record r = recordAt(n);
    return continuesChain(tkm::kindOf(r)) ? ReadBE16(&r[tkm::kLink]) : 0;
}

uint32_t TkmFile::durationOf(int n) {
    ensureLoaded();
    return fieldAt(n, tkm::kDuration, 4);
}

uint32_t TkmFile::totalDuration(const uint16_t* numbers, size_t count) {
    ensureLoaded();
    uint32_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        const int n = numbers[i];
        const size_t at = static_cast<size_t>(n - 1) * kRecordSize + tkm::kDuration;
        // Same fast path as fieldAt, inlined for the playlist's per-change total; the sum wraps
        // modulo 2^32.
        const uint32_t ms = isMobNumber(n) && at + 4 <= image_.size()
                                ? ReadBE32(image_.data() + at)
                                : fieldAt(n, tkm::kDuration, 4);
        if (ms != kUnknownDuration) total += ms;
    }
    return total;
}

int TkmFile::isLocked(int n) {
    ensureLoaded();
    return (fieldAt(n, tkm::kFlags, 2) & tkm::kLockBit) ? 1 : 0;
}

int TkmFile::kindOf(int n) {
    ensureLoaded();
    return kindAt(n);
}

void TkmFile::date(int n, int& year, int& month, int& day, int& hour, int& minute, int& second) {
    ensureLoaded();
    const tkm::RecordDate d = tkm::readDate(recordAt(n));
    year = d.year;
    month = d.month;
    day = d.day;
    hour = d.hour;
    minute = d.minute;
    second = d.second;
}

uint32_t TkmFile::chainBytes(int n) {
    ensureLoaded();
    if (!isMobNumber(n)) return 0;
    // A missing first voice file makes the whole chain 0, the same as a missing later one.
    long long size = FileSize(voiceFilePath(folderPath_, n));
    if (size < 0) return 0;
    uint32_t sum = static_cast<uint32_t>(size);
    int current = n;
    // Example: 5 (first) links to 7 (middle), which links to 9 (last): the sizes of three files
    // are added, with steps ending at 2.
    for (int steps = 0;;) {
        const int next = static_cast<int>(fieldAt(current, tkm::kLink, 2));
        if (!continuesChain(kindAt(current)) || next == 0) break;
        // A cycle in the links would otherwise loop forever; past kMaxChainLinks the result is 0.
        if (++steps > kMaxChainLinks) return 0;
        current = next;
        size = FileSize(voiceFilePath(folderPath_, current));
        if (size < 0) return 0;
        sum += static_cast<uint32_t>(size);
    }
    return sum;
}

// --- Setters ---

int TkmFile::setFlags(int n, uint16_t flags) {
    ensureLoaded();
    if (!isMobNumber(n)) return 0;
    Record r = recordAt(n);
    WriteBE16(&r[tkm::kFlags], flags);
    commit(n, r);
    return 1;
}

int TkmFile::setLink(int n, int next) {
    ensureLoaded();
    if (!isMobNumber(n)) return 0;
    Record r = recordAt(n);
    WriteBE16(&r[tkm::kLink], static_cast<uint16_t>(next));
    commit(n, r);
    return 1;
}

int TkmFile::setDuration(int n, uint32_t ms) {
    ensureLoaded();
    if (!isMobNumber(n)) return 0;
    Record r = recordAt(n);
    WriteBE32(&r[tkm::kDuration], ms);
    commit(n, r);
    return 1;
}

void TkmFile::setDataBytes(int n, uint32_t bytes) {
    ensureLoaded();
    if (!isMobNumber(n)) return;
    Record r = recordAt(n);
    WriteBE32(&r[tkm::kDataBytes], bytes);
    commit(n, r);
}

void TkmFile::setSizes(int n, uint32_t headerBytes, uint32_t dataBytes, uint32_t durationMs) {
    ensureLoaded();
    if (!isMobNumber(n)) return;
    Record r = recordAt(n);
    WriteBE32(&r[tkm::kHeaderBytes], headerBytes);
    WriteBE32(&r[tkm::kDataBytes], dataBytes);
    WriteBE32(&r[tkm::kDuration], durationMs);
    commit(n, r);
}

void TkmFile::setLock(int n, bool on) {
    ensureLoaded();
    if (!isMobNumber(n)) return;
    Record r = recordAt(n);
    uint16_t flags = ReadBE16(&r[tkm::kFlags]);
    flags = on ? (flags | tkm::kLockBit) : static_cast<uint16_t>(flags & ~tkm::kLockBit);
    WriteBE16(&r[tkm::kFlags], flags);
    commit(n, r);
}

void TkmFile::setDate(int n, int year, int month, int day, int hour, int minute, int second) {
    ensureLoaded();
    if (!isMobNumber(n)) return;
    Record r = recordAt(n);
    tkm::writeDate(r, {year, month, day, hour, minute, second});
    commit(n, r);
}

void TkmFile::setG726Layout(int n, RecordingMode mode, uint32_t dataBytes) {
    ensureLoaded();
    if (!isMobNumber(n)) return;
    Record r = recordAt(n);
    tkm::writeG726Layout(r, dataBytes, mode);
    // Integer division drops any part frame before multiplying by the frame length.
    WriteBE32(&r[tkm::kDuration], (dataBytes / tkm::g726FrameBytes(mode)) * tkm::kG726FrameMs);
    commit(n, r);
}

void TkmFile::setTitle(int n, const std::string& text, int which) {
    ensureLoaded();
    if (!isMobNumber(n)) return;
    Record r = recordAt(n);
    tkm::Titles titles = tkm::readTitles(r);
    // Any value other than 1 edits the second title.
    const bool first = which == 1;
    (first ? titles.first : titles.second) = text;
    tkm::writeNormalTitles(r, titles.first, titles.second);
    // The character-set word set depends on the language code and on which title changed.
    const bool twoTitleLanguage = languageCode() == 2;
    if (first)
        WriteBE16(&r[tkm::kCharset1], twoTitleLanguage ? 2 : 1);
    else
        WriteBE16(&r[tkm::kCharset2], twoTitleLanguage ? 131 : 0);
    commit(n, r);
}

// --- Removing ---

int TkmFile::removeTrack(int n, bool follow) {
    ensureLoaded();
    if (!isMobNumber(n)) return 0;
    int current = n;
    for (int done = 1;; ++done) {
        Record r = recordAt(current);
        // The link is read before it is zeroed, since the freed record must not keep it.
        const int next = continuesChain(tkm::kindOf(r)) ? ReadBE16(&r[tkm::kLink]) : 0;
        WriteBE16(&r[tkm::kFlags], kFreeFlags);
        WriteBE16(&r[tkm::kLink], 0);
        commit(current, r);
        if (!follow || next == 0) break;
        // When the limit is hit, the records already freed stay freed and the file is not cut.
        if (done >= kMaxChainLinks) return 0;
        current = next;
    }

    // Cut the trailing run of free records off the file; the image keeps its length.
    const size_t records = (image_.size() + kRecordSize - 1) / kRecordSize;
    size_t keep = records;
    while (keep > 0 && isFreeKind(kindAt(static_cast<int>(keep)))) --keep;
    if (keep == records) return 1;

    const std::string path = filePath();
    struct stat now {};
    // The journal keeps only the bytes the disk actually has past the cut; if stat fails, no
    // journal entry is made before cutting.
    if (::stat(path.c_str(), &now) == 0 && static_cast<uint64_t>(now.st_size) > static_cast<uint64_t>(keep) * kRecordSize &&
        !journal::keepTrackBytes(folderPath_, static_cast<uint64_t>(keep) * kRecordSize,
                                 static_cast<uint64_t>(now.st_size) - static_cast<uint64_t>(keep) * kRecordSize)) {
        ReportError(10045);
        return 0;
    }
    SetProtected(path, false);
    // Opened without creating: a file that vanished is an error, not a new empty file.
    int fd = openForWriting(path, false);
    if (fd < 0) {
        ReportError(10058);
        return 0;
    }
    const bool cut = truncateTo(fd, static_cast<uint64_t>(keep) * kRecordSize) &&
                     fileops::fsync(fd) == 0;
    // Only a cut that was also synced shrinks diskBytes_; the image keeps the freed records.
    if (cut) diskBytes_ = std::min(diskBytes_, keep * kRecordSize);
    fileops::close(fd);
    SetProtected(path, true);
    noteStamp();
    if (!cut) {
        ReportError(10045);
        return 0;
    }
    return 1;
}

}  // namespace pd

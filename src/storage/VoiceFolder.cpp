#include "storage/VoiceFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "base/ErrorReport.h"
#include "base/Language.h"
#include "platform/FileAttributes.h"
#include "platform/FileOps.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "storage/StoreJournal.h"
#include "storage/StoreTransaction.h"
#include "storage/TkmRecord.h"
#include "storage/VoiceCard.h"

namespace pd {

VoiceFolder::VoiceFolder() = default;

void VoiceFolder::init(int number, const std::string& path, int capacity) {
    number_ = number;
    path_ = path;
    StripTrailingSeparator(path_);
    capacity_ = capacity;
    plm_.setFolder(path_);
    tkm_.setFolder(path_);
    plm_.setTrackFile(&tkm_);
}

int VoiceFolder::firstFreeNumber() { return plm_.firstFreeNumber(capacity_); }
std::string VoiceFolder::name(int which) { return plm_.name(which); }
int VoiceFolder::trackCount() { return plm_.trackCount(); }
int VoiceFolder::usedCount() { return plm_.usedCount(); }

void VoiceFolder::readInfo(int n, TrackInfo& info) {
    std::string folderName = name(kanaMode());
    info = tkm_.readInfo(n);
    info.folderName = folderName;
}

void VoiceFolder::readBasic(int n, TrackBasics& basics) { basics = tkm_.readBasic(n); }
int VoiceFolder::nextFileOf(int n) { return tkm_.chainNext(n); }
int VoiceFolder::numberAt(int position) { return plm_.numberAt(position); }

bool VoiceFolder::admitted() const { return StoreTransaction::admits(path_); }

int VoiceFolder::addTrack(int n, const TrackInfo& info, TrackKind kind) {
    if (!admitted()) return 0;
    if (!plm_.exists()) {
        ReportError(10058);
        return 0;
    }
    if (plm_.trackCount() > 0 && !tkm_.exists()) {
        ReportError(10058);
        return 0;
    }
    // The audio reaches the disk before the playlist that names it: here, before its record is
    // written, or while writes are held with the batch's other files at the next flush.
    if (isMobNumber(n)) {
        if (holding_)
            unsyncedVoiceFiles_.push_back(voiceFilePath(path_, n));
        else
            fileops::syncFile(voiceFilePath(path_, n));
    }
    const int tkmFailures = tkm_.writeFailures();
    const int plmFailures = plm_.writeFailures();
    // Each step stops at the first write that fails, so a full card shows one message. The
    // kind and the lock go into the record as it is written: one write of the track file.
    uint16_t flags = static_cast<uint16_t>(kind);
    if (info.locked) flags |= tkm::kLockBit;
    tkm_.createRecord(n, info, flags);
    if (tkm_.writeFailures() != tkmFailures) return 0;
    plm_.addEntry(n, capacity_, static_cast<int>(kind));
    if (plm_.writeFailures() != plmFailures) return 0;
    // Only G.726 files carry the lock (an unlocked track of another codec has nothing to
    // clear, and asking its codec would read its file's header again).
    if (info.locked || info.codec == CodecType::G726) setFilesReadOnly(n, info.locked != 0);
    // A record or playlist that did not reach the disk would leave the folder inconsistent:
    // report the failure so that the caller undoes the track.
    if (tkm_.writeFailures() != tkmFailures || plm_.writeFailures() != plmFailures) return 0;
    return 1;
}

void VoiceFolder::setLock(int n, bool on) {
    if (!admitted()) return;
    tkm_.setLock(n, on);
    setFilesReadOnly(n, on);
}

void VoiceFolder::setFilesReadOnly(int n, bool on) {
    if (tkm_.readBasic(n).codec != CodecType::G726) return;
    int current = n;
    for (int steps = 0; steps < kMaxChainLinks && isMobNumber(current); ++steps) {
        SetReadOnly(voiceFilePath(path_, current), on);
        int next = tkm_.chainNext(current);
        if (next == 0 || next == current) break;
        current = next;
    }
}

int VoiceFolder::deleteTrack(int n) {
    if (!admitted()) return 0;
    std::vector<int> files{n};
    for (int current = n;;) {
        int next = tkm_.chainNext(current);
        if (next == 0) break;
        if (static_cast<int>(files.size()) > kMaxChainLinks) return n;  // runaway chain
        files.push_back(next);
        current = next;
    }
    if (plm_.holdsTrack(n)) {
        const int plmFailures = plm_.writeFailures();
        plm_.removeTrackAt(plm_.positionOf(n), false);
        if (plm_.writeFailures() != plmFailures) {
            // The playlist still lists the track on disk: keep everything and read it back.
            plm_.load();
            return 0;
        }
    }
    // Records that cannot be freed stay as they are; once the playlist no longer lists the
    // track they are unused and the next track recorded under those numbers rewrites them.
    tkm_.removeTrack(n, true);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    for (int mob : files) {
        if (!isMobNumber(mob)) continue;
        std::string file = voiceFilePath(path_, mob);
        SetProtected(file, false);
        // Kept under a trash name until the change commits, so a crash before then brings
        // the track back whole.
        if (!StoreTransaction::trashVoiceFile(file)) fileops::unlink(file);
    }
    return n;
}

int VoiceFolder::removeFolder() { return admitted() && removeTree(path_) ? 1 : 0; }

int VoiceFolder::lockedCount() {
    int locked = 0;
    int count = trackCount();
    for (int position = 0; position < count; ++position) {
        int n = numberAt(position);
        if (n == -1 || n >= 1000) return 0;
        if (isLocked(n)) ++locked;
    }
    return locked;
}

int VoiceFolder::isLocked(int n) { return tkm_.isLocked(n); }
void VoiceFolder::setTitle(int n, const std::string& text, int which) {
    if (admitted()) tkm_.setTitle(n, text, which);
}
void VoiceFolder::setName(const std::string& text, int which) {
    if (admitted()) plm_.setName(text, which);
}
int VoiceFolder::setLink(int n, int next) {
    if (!admitted()) return 0;
    const int failures = tkm_.writeFailures();
    int result = tkm_.setLink(n, next);
    return tkm_.writeFailures() == failures ? result : 0;
}
void VoiceFolder::setSizes(int n, uint32_t headerBytes, uint32_t dataBytes, uint32_t durationMs) {
    if (!admitted()) return;
    tkm_.setSizes(n, headerBytes, dataBytes, durationMs);
}

int VoiceFolder::titleFormOf(int n) {
    TrackInfo info;
    readInfo(n, info);
    return info.titleForm;
}

int VoiceFolder::createFolder(const std::string& path, const std::string& firstName,
                              const std::string& secondName, bool directoryExists) {
    std::string dir = path;
    StripTrailingSeparator(dir);
    if (!StoreTransaction::admits(dir)) return 0;
    if (!directoryExists) {
        CreateDirectoryPath(dir);
        if (!IsDirectory(dir)) return 0;
    }
    plm_.setFolder(dir);
    plm_.initNew();
    plm_.setName(firstName, 1);
    plm_.setName(secondName, 0);
    std::string tkmPath = dir + "/" + TkmFile::kFileName;
    struct stat old {};
    if (::stat(tkmPath.c_str(), &old) == 0 && old.st_size > 0 &&
        !journal::keepTrackBytes(dir, 0, static_cast<uint64_t>(old.st_size)))
        return 0;
    SetProtected(tkmPath, false);
    int fd = ::open(tkmPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
    SetProtected(tkmPath, true);
    SetHidden(dir);
    return 1;
}

int VoiceFolder::setKind(int n, TrackKind kind) {
    if (!admitted()) return 0;
    tkm_.setFlags(n, static_cast<uint16_t>(kind));
    plm_.setKind(n, static_cast<int>(kind));
    return 1;
}

int VoiceFolder::setDuration(int n, uint32_t ms) { return admitted() ? tkm_.setDuration(n, ms) : 0; }
int VoiceFolder::setDataBytes(int n, uint32_t bytes) {
    if (!admitted()) return 0;
    tkm_.setDataBytes(n, bytes);
    return 1;
}
void VoiceFolder::date(int n, int& year, int& month, int& day, int& hour, int& minute, int& second) {
    tkm_.date(n, year, month, day, hour, minute, second);
}
int VoiceFolder::setDate(int n, int year, int month, int day, int hour, int minute, int second) {
    if (!admitted()) return 0;
    tkm_.setDate(n, year, month, day, hour, minute, second);
    return 1;
}
int VoiceFolder::setG726Layout(int n, RecordingMode mode, uint32_t dataBytes) {
    if (!admitted()) return 0;
    tkm_.setG726Layout(n, mode, dataBytes);
    return 1;
}
int VoiceFolder::positionOf(int n) { return plm_.positionOf(n); }
int VoiceFolder::moveContinuations(int fromSlot, int toSlot) {
    if (!admitted()) return 0;
    return plm_.moveContinuations(fromSlot, toSlot);
}

void VoiceFolder::reload() {
    plm_.load();
    tkm_.load();
}

bool VoiceFolder::reloadIfChanged() {
    if (!plm_.changedOnDisk() && !tkm_.changedOnDisk()) return false;
    reload();
    return true;
}

void VoiceFolder::holdWrites(bool on) {
    if (!on) flushWrites();
    holding_ = on;
    plm_.holdWrites(on);
    tkm_.holdSyncs(on);
}

int VoiceFolder::flushWrites() {
    if (!plm_.holdsChanges() && unsyncedVoiceFiles_.empty() && !tkm_.unsynced()) return 1;
    if (!admitted()) return 0;
    // The batch's voice files and records reach the disk, all together, before the playlist
    // that names them.
    std::vector<std::string> files = unsyncedVoiceFiles_;
    if (tkm_.unsynced()) files.push_back(tkm_.filePath());
    if (!fileops::syncFiles(files)) {
        ReportError(0);
        return 0;
    }
    tkm_.noteSynced();
    unsyncedVoiceFiles_.clear();
    if (!plm_.holdsChanges()) return 1;
    return plm_.flush() ? 1 : 0;
}

bool VoiceFolder::heldPlaylist(std::vector<char>& image) {
    if (!plm_.holdsChanges()) return false;
    const auto& bytes = plm_.image();
    image.assign(reinterpret_cast<const char*>(bytes.data()),
                 reinterpret_cast<const char*>(bytes.data()) + bytes.size());
    return true;
}

int VoiceFolder::partCount(int n) {
    TrackBasics basics = tkm_.readBasic(n);
    int count = 1;
    int current = n;
    while (basics.codec == CodecType::G726 && count <= kMaxChainLinks) {
        const int next = tkm_.chainNext(current);
        if (next == 0 || next == current) break;
        current = next;
        basics = tkm_.readBasic(current);
        ++count;
    }
    return count;
}

int VoiceFolder::slotOf(int n) { return plm_.slotOf(n); }

void VoiceFolder::insertPlaceholder(int position) {
    if (admitted()) plm_.insertPlaceholder(position);
}
void VoiceFolder::copyToScratch() { plm_.copyToScratch(); }
void VoiceFolder::swapInScratch(int a, int b) { plm_.swapInScratch(a, b); }
void VoiceFolder::commitScratch() {
    if (admitted()) plm_.commitScratch();
}
void VoiceFolder::removeTrackAt(int position) {
    if (admitted()) plm_.removeTrackAt(position, true);
}

}  // namespace pd

/*
 * Copies a track file by file from a source folder into a destination folder, recording each file
 * there and then linking it to the next. transferTrack drives the loop. It first takes a safety
 * copy of the destination's management data. For each file it saves the record about to be
 * written, calls transferFile to rename or copy the bytes, and links the file to a fresh number.
 * Paths written so far are kept in order in created_, and undo deletes them, restores the safety
 * copy and reloads the destination.
 */
#include "storage/TrackMover.h"

#include "platform/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include <vector>

#include "base/ErrorReport.h"
#include "base/ProgressPort.h"
#include "platform/FileAttributes.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/TempFolders.h"
#include "storage/FolderInterface.h"
#include "storage/PlmFile.h"
#include "storage/TkmFile.h"
#include "storage/VoiceCard.h"

namespace pd {

TrackMover& TrackMover::instance() {
    static TrackMover mover;
    return mover;
}

TrackMover::TrackMover() : safetyFolder_(CopyWorkFolder()) { removeTree(safetyFolder_); }

namespace {

// The first file is Single or First, depending on whether a next file exists. Later files are
// Middle or Last.
TrackKind kindFor(bool hasNext, int fileIndex) {
    if (fileIndex == 0) return hasNext ? TrackKind::First : TrackKind::Single;
    return hasNext ? TrackKind::Middle : TrackKind::Last;
}

}  // namespace

int TrackMover::transferTrack(TrackHolder& source, TrackHolder& destination, ProgressPort* progress,
                              bool showProgress) {
    // bytesDone_ grows across every file of the track, so the percentage is measured against this
    // one total.
    bytesTotal_ = source.info.fileBytes;
    bytesDone_ = 0;
    destination_ = destination.folder;
    destinationPath_ = destination_->folderPath();
    // undo stops at the first empty slot, so every slot is cleared; otherwise a path left from an
    // earlier, longer track would be deleted.
    for (auto& path : created_) path.clear();
    progress_ = progress;
    // Progress is off when no port is given, so later code never calls through a null progress_.
    showProgress_ = showProgress && progress != nullptr;
    if (showProgress_) {
        progress_->setPercentRange(0, 100);
        progress_->setPercent(0);
    }
    // Without a safety copy a failure could not be undone: the track is refused untouched.
    std::vector<char> held;
    // The playlist is passed only when the folder holds one.
    const bool holds = destination_->heldPlaylist(held);
    if (!safetyCopy_.take(destinationPath_, holds ? &held : nullptr)) {
        ReportSystemError(errno);
        return 0;
    }

    for (fileIndex_ = 0; fileIndex_ < kMaxMob;) {
        // Read before the holders are replaced at the end of the pass; 0 marks the last file.
        int next = static_cast<int>(source.info.nextMob);
        TrackKind kind = kindFor(next != 0, fileIndex_);
        destination.info.nextMob = 0;
        // The record at this number is saved before transferFile writes it, so undo can put its
        // old bytes back.
        if (!safetyCopy_.keepRecord(destination.mob)) {
            ReportSystemError(errno);
            undo();
            return 0;
        }
        if (!transferFile(source, destination, kind)) {
            undo();
            return 0;
        }
        ++fileIndex_;
        if (next == 0) return 1;
        int number = destination_->firstFreeNumber();
        // When no number is free, undo also removes the files already written.
        if (number <= 0) {
            ReportError(10333);
            undo();
            return 0;
        }
        if (!destination_->setLink(destination.mob, number)) {
            undo();
            return 0;
        }
        // The next source file's info becomes the next destination record's info.
        source.mob = next;
        source.folder->readInfo(source.mob, source.info);
        destination.mob = number;
        destination.info = source.info;
    }
    undo();  // a chain of more files than a folder can hold
    return 0;
}

bool TrackMover::transferFile(const TrackHolder& source, const TrackHolder& destination,
                              TrackKind kind) {
    std::string from = voiceFilePath(source.folder->folderPath(), source.mob);
    std::string to = voiceFilePath(destinationPath_, destination.mob);
    // Stored before any bytes land, so undo also removes a partly copied file.
    created_[static_cast<size_t>(fileIndex_)] = to;

    bool landed = false;
    if (moveSources_) {
        // Only a fresh name is renamed onto; an existing file is replaced by copying as usual.
        struct stat st{};
        // lstat failing with ENOENT means nothing has the destination name yet, and the source
        // must be a regular file. A failed rename falls through to copying.
        if (::lstat(to.c_str(), &st) != 0 && errno == ENOENT && ::stat(from.c_str(), &st) == 0 &&
            S_ISREG(st.st_mode) && fileops::rename(from, to) == 0) {
            landed = true;
            // A renamed file counts its whole size toward progress at once.
            bytesDone_ += static_cast<uint64_t>(st.st_size);
            if (showProgress_) {
                if (bytesTotal_ > 0)
                    progress_->setPercent(static_cast<int>(bytesDone_ * 100 / bytesTotal_));
                // A cancel after a rename returns here without an error report, as a cancel during
                // copying does.
                if (progress_->cancelled()) return false;
            }
        }
    }
    if (!landed && !copyBytes(from, to)) {
        // A full card says so (10040) rather than ending without a reason; a cancel is silent.
        const int err = errno;
        if (!(showProgress_ && progress_->cancelled())) ReportSystemError(err);
        return false;
    }
    if (!destination_->addTrack(destination.mob, destination.info, kind)) {
        // The file is unprotected and deleted at once; its path also stays in created_ for undo.
        SetProtected(to, false);
        fileops::unlink(to);
        return false;
    }
    return true;
}

bool TrackMover::copyBytes(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = fileops::open(to, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> chunk(kChunkBytes);
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(in, chunk.data(), chunk.size());
        // A read result of 0 ends the copy successfully; a negative result is an error.
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // A short write counts as failure.
        if (fileops::write(out, chunk.data(), static_cast<size_t>(got)) != got) {
            ok = false;
            break;
        }
        bytesDone_ += static_cast<uint64_t>(got);
        if (showProgress_) {
            // A track whose size is unknown (a file was missing when it was measured) shows no
            // percentage rather than dividing by zero.
            if (bytesTotal_ > 0) progress_->setPercent(static_cast<int>(bytesDone_ * 100 / bytesTotal_));
            if (progress_->cancelled()) {
                ok = false;
                break;
            }
        }
    }
    // errno is saved before the closes and put back after them, so the caller reports the read,
    // write or cancel error.
    const int err = errno;
    ::close(in);
    // After an earlier failure the saved errno is kept; a close failure alone turns success into
    // failure.
    if (fileops::close(out) != 0 && ok) return false;  // errno from close
    errno = err;
    return ok;
}

// Deletes the created files in order up to the first empty slot, then restores the safety copy and
// asks the folder to reload.
void TrackMover::undo() {
    for (const auto& path : created_) {
        if (path.empty()) break;
        SetProtected(path, false);
        fileops::unlink(path);
    }
    safetyCopy_.restore();
    destination_->reload();
}

}  // namespace pd

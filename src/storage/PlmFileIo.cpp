// The playlist file's reading and writing: loading the image, held writes for a batch, and
// the crash-safe write (a synced copy renamed over the file, in place only when the disk has
// no room for a second copy).
#include "storage/PlmFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/ByteOrder.h"
#include "base/ErrorReport.h"
#include "base/Language.h"
#include "base/SystemError.h"
#include "platform/FileAttributes.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "storage/StoreTransaction.h"
#include "storage/TkmFile.h"

namespace pd {

void PlmFile::load() {
    changed_ = false;
    image_.fill(0);
    tableChanged();
    trackCount_ = 0;
    // Stamped before reading: a change during the read makes the stamp differ later.
    const FileStamp before = FileStamp::of(filePath());
    int fd = ::open(filePath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ReportError(10058);
        return;
    }
    size_t have = 0;
    bool failed = false;
    while (have < image_.size()) {
        ssize_t got = ::read(fd, image_.data() + have, image_.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0) break;
        have += static_cast<size_t>(got);
    }
    ::close(fd);
    if (failed) {
        image_.fill(0);
        ReportError(10045);
        return;
    }
    loaded_ = true;
    stamp_ = before;
    trackCount_ = countTracks();
}

bool PlmFile::writeBytes(int fd, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t put = fileops::write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

void PlmFile::holdWrites(bool on) {
    if (!on) flush();
    held_ = on;
}

bool PlmFile::flush() {
    if (!changed_) return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int failures = writeFailures_;
        writeNow();
        if (writeFailures_ == failures) {
            changed_ = false;
            return true;
        }
    }
    return false;
}

void PlmFile::write() {
    if (held_) {
        changed_ = true;
        return;
    }
    writeNow();
}

void PlmFile::writeNow() {
    // The new image is written beside the file and renamed over it, so a reader (or a card
    // pulled out midway) sees either the old playlist or the new one, never a torn mix. The
    // file keeps its permission bits and owner. Only when the disk has no room for the second
    // copy is the file rewritten in place (2560 bytes, no new space needed).
    const std::string path = filePath();
    const std::string temporary = path + ".new";
    struct stat old{};
    const bool existed = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t mode = existed ? (old.st_mode & 07777) : 0644;

    // A copy left by an interrupted write is simply overwritten.
    int fd = fileops::open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, mode | S_IWUSR);
    bool ok = false;
    int error = 0;
    if (fd >= 0) {
        if (existed) (void)::fchown(fd, old.st_uid, old.st_gid);
        ok = writeBytes(fd, image_.data(), image_.size()) && fileops::fsync(fd) == 0;
        if (!ok) error = errno;
        if (fileops::close(fd) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (ok && fileops::rename(temporary, path) != 0) {
            ok = false;
            error = errno;
        }
        // The new name reaches the disk before anything relies on it: inside a store
        // transaction at its commit (one folder sync for the whole change), else now.
        if (ok && !StoreTransaction::anyOpen()) fileops::syncFolder(folderPath_);
        if (!ok) fileops::unlink(temporary);
    } else {
        error = errno;
    }
    if (!ok && existed && (error == ENOSPC || error == EDQUOT)) {
        SetProtected(path, false);
        fd = fileops::open(path, O_WRONLY);
        if (fd >= 0) {
            ok = writeBytes(fd, image_.data(), image_.size()) && fileops::fsync(fd) == 0;
            if (fileops::close(fd) != 0) ok = false;
        }
    } else if (!ok && fd < 0) {
        // Why the playlist could not be written (10045 refused, 10044 read-only, 10040 full);
        // another reason keeps 10058.
        const int id = MessageIdForError(error);
        ReportError(id ? id : 10058);
        ++writeFailures_;
        noteStamp();
        return;
    }
    if (!ok) {
        ReportError(10045);
        ++writeFailures_;
    }
    SetProtected(path, true);
    noteStamp();
}

}  // namespace pd

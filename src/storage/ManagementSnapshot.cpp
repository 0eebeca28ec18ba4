/*
 * Records a voice folder's two management files around a track copy and can put them back. take()
 * captures the playlist bytes and the track file's length, keepRecord() saves each record before
 * it is first overwritten, and restore() rebuilds both files from that memory, rewriting a file
 * only when its contents differ. keepRecord depends on take() having set the folder path and the
 * old length first.
 */
#include "storage/ManagementSnapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/ErrorReport.h"
#include "platform/FileAttributes.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "storage/PlmFile.h"
#include "storage/TkmFile.h"
#include "storage/TrackTypes.h"

namespace pd {
namespace {

// Reads up to size bytes at offset; false on an error (a short file is no error).
bool readAt(const std::string& path, uint64_t offset, size_t size, std::vector<char>& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.assign(size, 0);
    size_t have = 0;
    while (have < size) {
        // pread at offset + have continues exactly where the previous read stopped; EINTR simply
        // retries.
        ssize_t got = ::pread(fd, out.data() + have, size - have, static_cast<off_t>(offset + have));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // errno is saved across close so the caller sees the read's own error.
            int saved = errno;
            ::close(fd);
            errno = saved;
            return false;
        }
        // At end of file, out is cut to what was read, so a file shorter than size yields fewer
        // bytes and still returns true.
        if (got == 0) break;
        have += static_cast<size_t>(got);
    }
    ::close(fd);
    out.resize(have);
    return true;
}

bool readFile(const std::string& path, std::vector<char>& out) {
    struct stat st{};
    // The size comes from stat, so a file that grows meanwhile is read only up to that size.
    if (::stat(path.c_str(), &st) != 0) return false;
    return readAt(path, 0, static_cast<size_t>(st.st_size), out);
}

}  // namespace

bool ManagementSnapshot::take(const std::string& folderPath,
                              const std::vector<char>* heldPlaylist) {
    folderPath_ = folderPath;
    records_.clear();
    playlist_.clear();
    if (heldPlaylist)
        playlist_ = *heldPlaylist;
    else if (!readFile(PathInFolder(folderPath_, PlmFile::kFileName), playlist_))
        return false;
    struct stat st{};
    const std::string tkm = PathInFolder(folderPath_, TkmFile::kFileName);
    if (::stat(tkm.c_str(), &st) == 0) {
        trackFileExisted_ = true;
        trackFileBytes_ = static_cast<uint64_t>(st.st_size);
        return true;
    }
    // Absence is the only acceptable failure; any other stat error leaves the length unknown and
    // fails the take.
    if (errno != ENOENT) return false;
    trackFileExisted_ = false;
    trackFileBytes_ = 0;
    return true;
}

bool ManagementSnapshot::keepRecord(int n) {
    // Numbers that are not MOB numbers have no record. A record already kept keeps its first
    // bytes, which are the ones from before the copy wrote it.
    if (!isMobNumber(n) || records_.count(n)) return true;
    // Record n starts at (n - 1) * kRecordSize, so record 1 is at offset 0 and record 3 at 2 *
    // kRecordSize.
    const uint64_t start = static_cast<uint64_t>(n - 1) * kRecordSize;
    // A record starting at or past the old end is dropped anyway when restore cuts the file back
    // to that length.
    if (start >= trackFileBytes_) return true;
    // The last record may be partial when the old length is not a whole number of records.
    const size_t size = static_cast<size_t>(std::min<uint64_t>(kRecordSize, trackFileBytes_ - start));
    std::vector<char> bytes;
    if (!readAt(PathInFolder(folderPath_, TkmFile::kFileName), start, size, bytes)) return false;
    bytes.resize(size, 0);  // a file cut shorter meanwhile: what it held is gone anyway
    records_[n] = std::move(bytes);
    return true;
}

bool ManagementSnapshot::restorePlaylist() const {
    const std::string target = PathInFolder(folderPath_, PlmFile::kFileName);
    std::vector<char> now;
    // A failed read falls through to a rewrite, so an unreadable or missing playlist is recreated
    // from the snapshot.
    if (readFile(target, now) && now == playlist_) return true;  // nothing was written
    // Protection is lifted only for the write and set again afterwards, even when the write fails.
    SetProtected(target, false);
    const bool ok = replaceFileWith(playlist_, target);
    SetProtected(target, true);
    return ok;
}

bool ManagementSnapshot::restoreTrackFile() const {
    const std::string target = PathInFolder(folderPath_, TkmFile::kFileName);
    SetProtected(target, false);
    // The copy created the track file. Removing it, or finding it already gone, restores the old
    // state.
    if (!trackFileExisted_) {
        if (::unlink(target.c_str()) == 0 || errno == ENOENT) return true;
        SetProtected(target, true);
        return false;
    }
    std::vector<char> bytes;
    bool ok = readFile(target, bytes);
    if (ok) {
        const std::vector<char> now = bytes;
        // Cutting to the old length drops records the copy appended, or pads with zeros when the
        // file has shrunk below it.
        bytes.resize(static_cast<size_t>(trackFileBytes_), 0);
        // Each kept record lies wholly within the old length, because keepRecord only keeps bytes
        // below it. Example: an old length of two records, with record 2 kept and record 3
        // appended: the resize drops record 3, and record 2's old bytes overwrite its new ones.
        for (const auto& [n, old] : records_)
            std::memcpy(bytes.data() + static_cast<size_t>(n - 1) * kRecordSize, old.data(),
                        old.size());
        if (bytes == now) {  // nothing was written: nothing to put back
            SetProtected(target, true);
            return true;
        }
        ok = replaceFileWith(bytes, target);
    }
    SetProtected(target, true);
    return ok;
}

bool ManagementSnapshot::restore() const {
    bool ok = true;
    // Both files are attempted even when the first fails, so one failure does not stop the other
    // from being put back.
    if (!restorePlaylist()) {
        ReportErrorWithName(10015, PathInFolder(folderPath_, PlmFile::kFileName));
        ok = false;
    }
    if (!restoreTrackFile()) {
        ReportErrorWithName(10015, PathInFolder(folderPath_, TkmFile::kFileName));
        ok = false;
    }
    return ok;
}

}  // namespace pd

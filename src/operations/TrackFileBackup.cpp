/*
 * Reads and writes the pieces of the undo backup's track file: the list of kept record numbers,
 * whole-file byte copies, and the rebuilt track file a restore puts back. rebuildTrackFile reads
 * the live and backup files whole into memory, lays the backup's kept records over the live bytes,
 * and writes the result through fileops.
 */
#include "operations/TrackFileBackup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "storage/TkmFile.h"

namespace pd {

std::vector<int> keptRecords(const std::string& backupFolder) {
    std::vector<int> numbers;
    if (FILE* in = std::fopen((backupFolder + "/" + kKeptRecordsName).c_str(), "rb")) {
        unsigned char pair[2];
        while (std::fread(pair, 1, 2, in) == 2) numbers.push_back(pair[0] | (pair[1] << 8));
        std::fclose(in);
    }
    return numbers;
}

bool readBytes(const std::string& path, std::vector<char>& bytes) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    char buf[1 << 16];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.insert(bytes.end(), buf, buf + got);
    const bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
}

bool writeBytes(const std::string& path, const std::vector<char>& bytes) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

// The backup's track file as the whole file it stands for: the live file (as the recorded
// change left it) with the kept records put back, at the backup's length.
bool rebuildTrackFile(const std::string& backupFolder, const std::string& liveFolder,
                      const std::string& target) {
    std::vector<char> live, backup;
    const std::string livePath = PathInFolder(liveFolder, TkmFile::kFileName);
    // A missing live file is not an error: live stays empty, and the resize below fills it with
    // zeros.
    if (PathExists(livePath) && !readBytes(livePath, live)) return false;
    if (!readBytes(backupFolder + "/" + TkmFile::kFileName, backup)) return false;
    // The result takes the backup's length, cutting a longer live file and padding a shorter one
    // with zero bytes.
    live.resize(backup.size(), 0);
    for (int n : keptRecords(backupFolder)) {
        // Record n starts at (n - 1) * 1024, so record 3 starts at byte 2048. Numbers below 1 or
        // starting past the backup's end are skipped. A last record cut short by the file's end is
        // copied only as far as it goes.
        const size_t at = static_cast<size_t>(n - 1) * kRecordBytes;
        if (n < 1 || at >= backup.size()) continue;
        const size_t size = std::min(kRecordBytes, backup.size() - at);
        std::memcpy(live.data() + at, backup.data() + at, size);
    }
    // Through the store's file calls, like every file a restore puts into a folder.
    int fd = fileops::open(target, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < live.size();) {
        ssize_t put = fileops::write(fd, live.data() + done, live.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) ok = false;
        else done += static_cast<size_t>(put);
    }
    // errno is kept across close so the caller sees the reason of the write failure, not of the
    // close.
    int saved = errno;
    if (fileops::close(fd) != 0) ok = false;
    errno = saved;
    return ok;
}

}  // namespace pd

#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pd {

// The state of a voice folder's two management files before tracks are added to it, kept in
// memory so that a failed or cancelled copy can put them back byte for byte. It holds the
// whole playlist file (2560 bytes), the track file's length and, for each MOB number the copy
// is about to record, that record's old bytes: adding a track writes only its own records, so
// restoring them and cutting the track file back to its old length restores the file. Making
// it costs the same for a folder of 999 tracks as for an empty one.
// Contract: user-interface thread only; no file stays open between calls. Failures return
// false with errno set and change nothing on disk.
class ManagementSnapshot {
public:
    // Reads the playlist file (or takes heldPlaylist, the playlist a folder holds in memory
    // ahead of its file) and notes the track file's length (a missing track file is noted as
    // missing). False when the playlist cannot be read or the track file not examined.
    bool take(const std::string& folderPath, const std::vector<char>* heldPlaylist = nullptr);
    // Keeps record n's bytes as they are on disk now, before it is first written. Records
    // beyond the track file's old end need nothing. False when it cannot be read.
    bool keepRecord(int n);
    // Puts both files back as they were at take() (written beside and renamed over, or
    // rewritten in place when there is no room), protected again. A track file that was
    // missing is removed. Reports 10015 with the file's path for each file it cannot restore;
    // false when any failed. The snapshot stays as it is.
    bool restore() const;

private:
    bool restorePlaylist() const;
    bool restoreTrackFile() const;

    std::string folderPath_;
    std::vector<char> playlist_;
    bool trackFileExisted_ = false;
    uint64_t trackFileBytes_ = 0;
    std::map<int, std::vector<char>> records_;  // MOB number -> its old bytes within the file
};

}  // namespace pd

#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace pd {

// What identifies one state of a file on disk: its size, modification time and inode (a
// file replaced by rename gets a new inode). A missing file has size -1.
struct FileStamp {
    long long size = -1;
    int64_t modifiedNs = 0;
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;

    static FileStamp of(const std::string& path) {
        FileStamp stamp;
        struct stat st{};
        if (::stat(path.c_str(), &st) != 0) return stamp;
        stamp.size = static_cast<long long>(st.st_size);
        stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        stamp.inode = static_cast<uint64_t>(st.st_ino);
        return stamp;
    }
};

// Base of the two management files of a voice folder (SD_VOICE.TKM, SD_VOICE.PLM): the
// folder path, the loaded flag, lazy loading, and the stamp of the file as this object last
// read or wrote it, so that a writer can tell when another program changed the file since.
// Contract: user-interface thread only; no file handle stays open between operations.
class ManagementFile {
public:
    virtual ~ManagementFile() = default;

    // Stores the folder path (no trailing '/'); no file access. Returns 1.
    int setFolder(const std::string& folderPath) {
        folderPath_ = folderPath;
        return 1;
    }
    const std::string& folderPath() const { return folderPath_; }
    bool isLoaded() const { return loaded_; }
    virtual std::string filePath() const = 0;

    // Whether the file on disk is no longer the one this object loaded or last wrote (another
    // program changed it). False while nothing is loaded: the next access reads it afresh.
    // One stat call. Within one clock tick of the file system an in-place rewrite of the same
    // size can go unseen; the playlist is always replaced by rename, which changes the inode.
    bool changedOnDisk() const { return loaded_ && FileStamp::of(filePath()) != stamp_; }

    // Reads the file; failures are reported through the message port and leave it unloaded,
    // so the next access tries again.
    virtual void load() = 0;
    void ensureLoaded() {
        if (!loaded_) load();
    }

    // How many writes of this file have failed so far (refused, not opened, or short). Callers
    // that must know whether a change reached the disk compare the count before and after.
    int writeFailures() const { return writeFailures_; }

protected:
    // Records the file's current stamp: after every load and every write of this object.
    void noteStamp() { stamp_ = FileStamp::of(filePath()); }

    std::string folderPath_;
    FileStamp stamp_;
    bool loaded_ = false;
    int writeFailures_ = 0;
};

}  // namespace pd

#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pd {

// The file system calls through which the store is changed, in one place so that a test can
// record them (the power-cut simulator rebuilds, from the record, every state a power cut
// could leave). Each behaves as the system call of the same name (results and errno alike).
// Without a recorder installed they cost one branch more than the call itself.
// Contract: any thread; the recorder is installed by tests only, while nothing else writes.
namespace fileops {

int open(const std::string& path, int flags, mode_t mode = 0666);
ssize_t write(int fd, const void* data, size_t size);
ssize_t pwrite(int fd, const void* data, size_t size, off_t offset);
int ftruncate(int fd, off_t size);
int fsync(int fd);
int close(int fd);
int rename(const std::string& from, const std::string& to);
int unlink(const std::string& path);
int mkdir(const std::string& path, mode_t mode = 0777);
// Opens the folder and syncs it (its entries: creations, renames, removals). False on failure.
bool syncFolder(const std::string& folderPath);
// Opens the file read-only and syncs it. False when it cannot be opened or synced.
bool syncFile(const std::string& path);
// Makes every file of paths durable, as syncFile on each would, but a batch of them
// (kBatchSync or more) with their write-back started together before each is synced, so
// the first sync commits what the file system keeps of all of them. Nothing outside paths is
// written. Fewer files are synced one by one. Files that no
// longer exist are skipped. False when a file cannot be opened or synced (errno set).
constexpr size_t kBatchSync = 8;
bool syncFiles(const std::vector<std::string>& paths);

// One recorded operation. Paths are absolute as given; data holds what a write wrote.
struct Op {
    enum Kind { Create, Truncate, Write, Resize, SyncFile, Rename, Unlink, Mkdir, SyncFolder };
    Kind kind;
    std::string path;   // the file (for a rename: the old name), or the folder synced
    std::string target; // a rename's new name
    uint64_t offset = 0;
    std::vector<char> data;  // a write's bytes; for a file renamed in from outside, its bytes
};

// Starts recording every operation above on paths below root (a prefix); stops with nullptr.
// The recorder must outlive the recording.
void record(const std::string& root, std::vector<Op>* into);

}  // namespace fileops

}  // namespace pd

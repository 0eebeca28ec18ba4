#include "platform/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace pd::fileops {
namespace {

struct Recording {
    std::mutex mutex;
    std::string root;
    std::vector<Op>* ops = nullptr;
    std::map<int, std::string> paths;  // open descriptors below root -> their path
};

Recording& recording() {
    static Recording r;
    return r;
}

bool below(const Recording& r, const std::string& path) {
    return r.ops && path.compare(0, r.root.size(), r.root) == 0;
}

void add(Op op) {
    Recording& r = recording();
    r.ops->push_back(std::move(op));
}

// The recorded path of an open descriptor; empty when it is not recorded.
std::string pathOf(Recording& r, int fd) {
    auto it = r.paths.find(fd);
    return it == r.paths.end() ? std::string() : it->second;
}

}  // namespace

void record(const std::string& root, std::vector<Op>* into) {
    Recording& r = recording();
    std::lock_guard<std::mutex> guard(r.mutex);
    r.root = root;
    r.ops = into;
    r.paths.clear();
}

int open(const std::string& path, int flags, mode_t mode) {
    Recording& r = recording();
    if (!r.ops) return ::open(path.c_str(), flags | O_CLOEXEC, mode);
    std::lock_guard<std::mutex> guard(r.mutex);
    const bool existed = ::access(path.c_str(), F_OK) == 0;
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0 && below(r, path)) {
        r.paths[fd] = path;
        if (!existed && (flags & O_CREAT)) add({Op::Create, path, {}, 0, {}});
        else if (flags & O_TRUNC) add({Op::Truncate, path, {}, 0, {}});
    }
    return fd;
}

ssize_t write(int fd, const void* data, size_t size) {
    Recording& r = recording();
    if (!r.ops) return ::write(fd, data, size);
    std::lock_guard<std::mutex> guard(r.mutex);
    ssize_t put = ::write(fd, data, size);
    // Where the bytes landed: the position after the write less their count (a file opened
    // for appending writes at its end, wherever the position was).
    const off_t at = put > 0 ? ::lseek(fd, 0, SEEK_CUR) - put : 0;
    std::string path = pathOf(r, fd);
    if (put > 0 && !path.empty()) {
        const char* bytes = static_cast<const char*>(data);
        add({Op::Write, path, {}, static_cast<uint64_t>(at), std::vector<char>(bytes, bytes + put)});
    }
    return put;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    Recording& r = recording();
    if (!r.ops) return ::pwrite(fd, data, size, offset);
    std::lock_guard<std::mutex> guard(r.mutex);
    ssize_t put = ::pwrite(fd, data, size, offset);
    std::string path = pathOf(r, fd);
    if (put > 0 && !path.empty()) {
        const char* bytes = static_cast<const char*>(data);
        add({Op::Write, path, {}, static_cast<uint64_t>(offset),
             std::vector<char>(bytes, bytes + put)});
    }
    return put;
}

int ftruncate(int fd, off_t size) {
    Recording& r = recording();
    if (!r.ops) return ::ftruncate(fd, size);
    std::lock_guard<std::mutex> guard(r.mutex);
    int result = ::ftruncate(fd, size);
    std::string path = pathOf(r, fd);
    if (result == 0 && !path.empty()) add({Op::Resize, path, {}, static_cast<uint64_t>(size), {}});
    return result;
}

int fsync(int fd) {
    Recording& r = recording();
    if (!r.ops) return ::fsync(fd);
    std::lock_guard<std::mutex> guard(r.mutex);
    int result = ::fsync(fd);
    std::string path = pathOf(r, fd);
    if (result == 0 && !path.empty()) add({Op::SyncFile, path, {}, 0, {}});
    return result;
}

int close(int fd) {
    Recording& r = recording();
    if (r.ops) {
        std::lock_guard<std::mutex> guard(r.mutex);
        r.paths.erase(fd);
    }
    return ::close(fd);
}

int rename(const std::string& from, const std::string& to) {
    Recording& r = recording();
    if (!r.ops) return ::rename(from.c_str(), to.c_str());
    std::lock_guard<std::mutex> guard(r.mutex);
    int result = ::rename(from.c_str(), to.c_str());
    if (result == 0 && (below(r, from) || below(r, to))) {
        Op op{Op::Rename, from, to, 0, {}};
        // A file moved in from outside: its bytes, which the record has not seen written.
        if (!below(r, from)) {
            int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
            char buf[1 << 16];
            ssize_t got;
            while (fd >= 0 && (got = ::read(fd, buf, sizeof buf)) > 0)
                op.data.insert(op.data.end(), buf, buf + got);
            if (fd >= 0) ::close(fd);
        }
        add(std::move(op));
    }
    return result;
}

int unlink(const std::string& path) {
    Recording& r = recording();
    if (!r.ops) return ::unlink(path.c_str());
    std::lock_guard<std::mutex> guard(r.mutex);
    int result = ::unlink(path.c_str());
    if (result == 0 && below(r, path)) add({Op::Unlink, path, {}, 0, {}});
    return result;
}

int mkdir(const std::string& path, mode_t mode) {
    Recording& r = recording();
    if (!r.ops) return ::mkdir(path.c_str(), mode);
    std::lock_guard<std::mutex> guard(r.mutex);
    int result = ::mkdir(path.c_str(), mode);
    if (result == 0 && below(r, path)) add({Op::Mkdir, path, {}, 0, {}});
    return result;
}

bool syncFolder(const std::string& folderPath) {
    int fd = ::open(folderPath.empty() ? "." : folderPath.c_str(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
    int saved = errno;
    ::close(fd);
    errno = saved;
    Recording& r = recording();
    if (ok && r.ops) {
        std::lock_guard<std::mutex> guard(r.mutex);
        std::string path = folderPath;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (below(r, path + "/")) add({Op::SyncFolder, path, {}, 0, {}});
    }
    return ok;
}

namespace {

// On a file system with one journal for all its files (ext3/ext4; ext2/3/4 share the magic),
// waits until every file's data are written, then syncs one of them: the journal commit that
// sync makes holds every file's new size and blocks, and its device flush covers the data
// written before it. Only this process's files are written. Elsewhere one sync of the whole
// file system (FAT cards keep each file's size in its folder entry, which only a sync of that
// file, or of everything, writes). fd: the first file, open.
bool syncBatch(int fd, const std::vector<std::string>& paths) {
    struct statfs fs{};
    constexpr long kExtMagic = 0xEF53;
    if (::fstatfs(fd, &fs) != 0 || static_cast<long>(fs.f_type) != kExtMagic)
        return ::syncfs(fd) == 0;
    constexpr size_t kRun = 64;  // descriptors open at once
    for (size_t start = 0; start < paths.size(); start += kRun) {
        std::vector<int> run;
        for (size_t i = start; i < paths.size() && i < start + kRun; ++i) {
            const int file = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (file < 0 && errno == ENOENT) continue;
            if (file < 0) {
                for (int open : run) ::close(open);
                return false;
            }
            ::sync_file_range(file, 0, 0, SYNC_FILE_RANGE_WRITE);  // start them all first
            run.push_back(file);
        }
        bool ok = true;
        for (int file : run) {
            if (ok && ::sync_file_range(file, 0, 0,
                                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                            SYNC_FILE_RANGE_WAIT_AFTER) != 0)
                ok = false;
            ::close(file);
        }
        if (!ok) return false;
    }
    return ::fsync(fd) == 0;
}

}  // namespace

bool syncFiles(const std::vector<std::string>& paths) {
    if (paths.size() < kBatchSync) {
        for (const auto& path : paths)
            if (!syncFile(path) && errno != ENOENT) return false;
        return true;
    }
    int fd = -1;
    for (const auto& path : paths) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT) break;
    }
    if (fd < 0) return errno == ENOENT;
    const bool ok = syncBatch(fd, paths);
    const int saved = errno;
    ::close(fd);
    Recording& r = recording();
    if (ok && r.ops) {
        std::lock_guard<std::mutex> guard(r.mutex);
        for (const auto& path : paths)
            if (below(r, path) && ::access(path.c_str(), F_OK) == 0)
                add({Op::SyncFile, path, {}, 0, {}});
    }
    errno = saved;
    return ok;
}

bool syncFile(const std::string& path) {
    int fd = fileops::open(path, O_RDONLY);
    if (fd < 0) return false;
    bool ok = fileops::fsync(fd) == 0;
    int saved = errno;
    fileops::close(fd);
    errno = saved;
    return ok;
}

}  // namespace pd::fileops

#include "platform/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// Starts the write-back of every file of the batch at once, then syncs each: the first sync
// finds its data written and commits what the file system keeps of all of them (sizes,
// blocks), so the ones after it have little left to do. Each file gets a sync of its own, so
// this holds on every file system (with or without a journal, FAT cards among them), and
// nothing outside the batch is written: a large write of another program on the same file
// system never holds it up, as a sync of the whole file system would.
bool syncBatch(const std::vector<std::string>& paths) {
    constexpr size_t kRun = 64;  // descriptors open at once
    for (size_t start = 0; start < paths.size(); start += kRun) {
        std::vector<int> run;
        bool ok = true;
        for (size_t i = start; i < paths.size() && i < start + kRun; ++i) {
            const int file = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (file < 0) {
                if (errno == ENOENT) continue;
                ok = false;
                break;
            }
            ::sync_file_range(file, 0, 0, SYNC_FILE_RANGE_WRITE);
            run.push_back(file);
        }
        for (int file : run) {
            if (ok && ::fsync(file) != 0) ok = false;
            const int saved = errno;
            ::close(file);
            errno = saved;
        }
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool syncFiles(const std::vector<std::string>& paths) {
    if (paths.size() < kBatchSync) {
        for (const auto& path : paths)
            if (!syncFile(path) && errno != ENOENT) return false;
        return true;
    }
    const bool ok = syncBatch(paths);
    const int saved = errno;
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

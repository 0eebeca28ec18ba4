#include "WriteFaults.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace pd::test {
namespace {

struct State {
    bool armed = false;
    std::string folder;
    std::string filter;
    int failAt = 0;
    WriteFaults::Mode mode = WriteFaults::Mode::Once;
    int counted = 0;
    int refused = 0;
    WriteFaults::Op refusedOp = WriteFaults::Op::None;
    std::map<std::string, long long> sizes;  // sizes when armed
};

State& state() {
    static State s;
    return s;
}

int recordSize(const char* path, const struct stat* st, int type, struct FTW*) {
    if (type == FTW_F) state().sizes[path] = st->st_size;
    return 0;
}

bool watched(const std::string& path) {
    const State& s = state();
    if (path.compare(0, s.folder.size(), s.folder) != 0) return false;
    return s.filter.empty() || path.find(s.filter, s.folder.size()) != std::string::npos;
}

// The path of a named file with its folder resolved (the file itself may not exist).
std::string resolved(const char* name) {
    std::string path = name;
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (folder.empty()) folder = "/";
    char real[PATH_MAX];
    if (!::realpath(folder.c_str(), real)) return path;
    return std::string(real) + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
}

// Counts one operation and decides whether it fails (kills the process in Kill mode).
bool refuseOp(WriteFaults::Op op) {
    State& s = state();
    ++s.counted;
    bool fail = false;
    switch (s.mode) {
        case WriteFaults::Mode::Kill:
            if (s.counted == s.failAt) ::kill(::getpid(), SIGKILL);
            break;
        case WriteFaults::Mode::Once:
            fail = s.counted == s.failAt;
            break;
        default:
            break;
    }
    if (fail) {
        ++s.refused;
        s.refusedOp = op;
    }
    return fail;
}

// Whether this write is to be refused; offset -1: the descriptor's current position.
bool refuseWrite(int fd, size_t size, long long offset) {
    State& s = state();
    if (!s.armed) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0) return false;
    std::string path(target, static_cast<size_t>(length));
    if (!watched(path)) return false;
    if (s.mode != WriteFaults::Mode::DiskFull) return refuseOp(WriteFaults::Op::Write);
    ++s.counted;
    bool fail = s.counted == s.failAt;
    if (!fail && s.counted > s.failAt) {
        if (offset < 0) offset = ::lseek(fd, 0, SEEK_CUR);
        auto known = s.sizes.find(path);
        long long room = known == s.sizes.end() ? 0 : known->second;
        fail = offset + static_cast<long long>(size) > room;
    }
    if (fail) {
        ++s.refused;
        s.refusedOp = WriteFaults::Op::Write;
    }
    return fail;
}

bool refusePath(const char* name, WriteFaults::Op op) {
    State& s = state();
    if (!s.armed || s.mode == WriteFaults::Mode::DiskFull) return false;
    if (!watched(resolved(name))) return false;
    return refuseOp(op);
}

}  // namespace

void WriteFaults::arm(const std::string& folder, int failAt, Mode mode,
                      const std::string& nameFilter) {
    State& s = state();
    s = State{};
    s.filter = nameFilter;
    char* real = ::realpath(folder.c_str(), nullptr);
    s.folder = real ? real : folder;
    std::free(real);
    ::nftw(s.folder.c_str(), recordSize, 16, FTW_PHYS);
    s.failAt = failAt;
    s.mode = mode;
    s.armed = true;
}

void WriteFaults::disarm() {
    state().armed = false;
}
int WriteFaults::refused() {
    return state().refused;
}
int WriteFaults::counted() {
    return state().counted;
}
WriteFaults::Op WriteFaults::refusedOp() {
    return state().refusedOp;
}

}  // namespace pd::test

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    if (pd::test::refuseWrite(fd, size, -1)) {
        errno = ENOSPC;
        return -1;
    }
    return ::syscall(SYS_write, fd, data, size);
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    if (pd::test::refuseWrite(fd, size, offset)) {
        errno = ENOSPC;
        return -1;
    }
    return ::syscall(SYS_pwrite64, fd, data, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
    return pwrite(fd, data, size, offset);
}

extern "C" int rename(const char* from, const char* to) {
    if (pd::test::refusePath(to, pd::test::WriteFaults::Op::Rename)) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

extern "C" int unlink(const char* path) {
    if (pd::test::refusePath(path, pd::test::WriteFaults::Op::Delete)) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

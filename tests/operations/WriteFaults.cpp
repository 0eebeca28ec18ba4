/*
 * Replaces the C library's write, pwrite and pwrite64 for the whole test program, so that writes
 * below an armed folder can be refused with ENOSPC. arm resets one shared State, resolves the
 * folder and records the size of every regular file below it. Each write then passes through
 * refuse, which finds the descriptor's path, matches the folder and the filter, counts the write
 * and decides. Writes that pass go straight to the system call.
 */
#include "WriteFaults.h"

#include <errno.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <map>

namespace pd::test {
namespace {

struct State {
    bool armed = false;
    std::string folder;
    std::string filter;
    int failAt = 0;
    WriteFaults::Mode mode = WriteFaults::Mode::Once;
    int writes = 0;
    int refused = 0;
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

// Whether this write is to be refused; offset -1: the descriptor's current position.
bool refuse(int fd, size_t size, long long offset) {
    State& s = state();
    if (!s.armed) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    // readlink does not terminate the text, so the string is built from the length; a descriptor
    // without a readable link is never refused.
    ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0) return false;
    std::string path(target, static_cast<size_t>(length));
    if (path.compare(0, s.folder.size(), s.folder) != 0) return false;
    if (!s.filter.empty() && path.find(s.filter, s.folder.size()) == std::string::npos)
        return false;
    ++s.writes;
    // With failAt 3, writes 1 and 2 pass and write 3 is refused. In DiskFull mode, a 10-byte write
    // at offset 95 to a file that had 100 bytes is refused (105 > 100), while the same write at
    // offset 80 passes. A file made after arming has room 0.
    bool fail = s.writes == s.failAt;
    if (!fail && s.mode == WriteFaults::Mode::DiskFull && s.writes > s.failAt) {
        if (offset < 0) offset = ::lseek(fd, 0, SEEK_CUR);
        auto known = s.sizes.find(path);
        long long room = known == s.sizes.end() ? 0 : known->second;
        fail = offset + static_cast<long long>(size) > room;
    }
    if (fail) ++s.refused;
    return fail;
}

}  // namespace

void WriteFaults::arm(const std::string& folder, int failAt, Mode mode,
                      const std::string& nameFilter) {
    State& s = state();
    s = State{};
    s.filter = nameFilter;
    // The link targets read in refuse are canonical paths, so the folder is resolved the same way;
    // if it cannot be resolved, the given text is kept.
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

}  // namespace pd::test

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    if (pd::test::refuse(fd, size, -1)) {
        errno = ENOSPC;
        return -1;
    }
    // Calling the system call directly keeps this from re-entering the write defined here.
    return ::syscall(SYS_write, fd, data, size);
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    if (pd::test::refuse(fd, size, offset)) {
        errno = ENOSPC;
        return -1;
    }
    return ::syscall(SYS_pwrite64, fd, data, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
    return pwrite(fd, data, size, offset);
}

#include "storage/StoreLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "base/ErrorReport.h"
#include "platform/Paths.h"

namespace pd {
namespace {

constexpr const char* kLockName = ".pocketdeck-lock";

std::atomic<int> g_waitMs{2000};

struct Held {
    int fd = -1;
    int depth = 0;
};
std::mutex g_mutex;
std::map<std::string, Held> g_held;  // canonical root -> the open lock file

std::string canonicalRoot(const std::string& cardRoot) {
    std::string root = cardRoot.empty() ? std::string(".") : cardRoot;
    char resolved[PATH_MAX];
    if (::realpath(root.c_str(), resolved)) root = resolved;
    EnsureTrailingSeparator(root);
    return root;
}

std::string fallbackPath(const std::string& canonical) {
    // FNV-1a of the canonical path: a stable file name for any path.
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : canonical) hash = (hash ^ c) * 1099511628211ull;
    char name[40];
    std::snprintf(name, sizeof name, "%016llx.lock", static_cast<unsigned long long>(hash));
    std::string folder = PrivateTempRoot() + "store-locks/";
    if (!IsDirectory(folder)) CreateDirectoryPath(folder);
    return folder + name;
}

int openLockFile(const std::string& canonical) {
    const std::string inRoot = canonical + kLockName;
    int fd = ::open(inRoot.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) fd = ::open(inRoot.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    return ::open(fallbackPath(canonical).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Takes the file lock, polling until the wait is over. False when another program keeps it.
bool lockWithin(int fd, int waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

int StoreLock::waitMilliseconds() { return g_waitMs.load(); }
void StoreLock::setWaitMilliseconds(int ms) { g_waitMs.store(ms < 0 ? 0 : ms); }

std::string StoreLock::lockFilePath(const std::string& cardRoot) {
    const std::string canonical = canonicalRoot(cardRoot);
    const std::string inRoot = canonical + kLockName;
    int fd = ::open(inRoot.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) fd = ::open(inRoot.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return inRoot;
    }
    return fallbackPath(canonical);
}

StoreLock::StoreLock(const std::string& cardRoot, Report report) : key_(canonicalRoot(cardRoot)) {
    std::unique_lock<std::mutex> guard(g_mutex);
    Held& entry = g_held[key_];
    if (entry.depth > 0) {
        ++entry.depth;
        held_ = true;
        return;
    }
    int fd = openLockFile(key_);
    // A store whose lock file cannot be made anywhere is not locked against other programs;
    // refusing every write there would block the user for a reason outside the store.
    if (fd >= 0 && !lockWithin(fd, waitMilliseconds())) {
        ::close(fd);
        g_held.erase(key_);
        guard.unlock();
        if (report == Report::Message) ReportError(20001);
        return;
    }
    entry.fd = fd;
    entry.depth = 1;
    held_ = true;
}

StoreLock::~StoreLock() {
    if (!held_) return;
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = g_held.find(key_);
    if (it == g_held.end()) return;
    if (--it->second.depth > 0) return;
    if (it->second.fd >= 0) ::close(it->second.fd);  // closing the last descriptor unlocks
    g_held.erase(it);
}

}  // namespace pd

/*
 * Takes an exclusive, non-blocking flock on a per-user lock file whose name comes from the
 * instance name, and keeps the descriptor open in a static so the lock lasts.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/OsVersion.h"
#include "platform/Paths.h"

namespace pd {

std::string InstanceLockPath(const std::string& name) {
    std::string safe;
    // Separators and spaces become '_', so "a/b c" gives the file "a_b_c.lock".
    for (char c : name) safe.push_back((c == '/' || c == '\\' || c == ' ') ? '_' : c);
    return PrivateTempRoot() + safe + ".lock";
}

int CreateInstanceMutex(const std::string& name, bool allowGlobal) {
    static int heldFd = -1;
    std::string full = InstanceMutexName(CurrentOsVersion(), name, allowGlobal);
    int fd = ::open(InstanceLockPath(full).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return 1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return 1;
    }
    if (heldFd >= 0) ::close(heldFd);
    heldFd = fd;
    return 0;
}

}  // namespace pd

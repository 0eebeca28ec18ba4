/*
 * Sets and reads a file's protection through POSIX write permission bits. On file systems that
 * answer the FAT attribute ioctls, it also copies that protection into the DOS attributes. Each
 * public setter first changes the permission bits through setWritable and fails only if that step
 * fails. The DOS step that follows never changes the result and leaves errno as it was.
 */
#include "platform/FileAttributes.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace pd {
namespace {

constexpr uint32_t kDosReadOnly = 0x01;
constexpr uint32_t kDosHidden = 0x02;
constexpr uint32_t kDosArchive = 0x20;

// Applies DOS attributes where the file system supports them; silently does nothing elsewhere.
// Only regular files and folders are opened: opening a FIFO would wait for a writer, and a
// device or a link is not ours to open.
void applyDosAttributes(const std::string& path, uint32_t set, uint32_t clear) {
    // Saved so that a failed lstat, open or ioctl leaves the caller's errno unchanged.
    int saved = errno;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        errno = saved;
        return;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd >= 0) {
        uint32_t attrs = 0;
        if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attrs) == 0) {
            // Clear is applied before set, so a bit named in both ends up set; for example attrs
            // 0x21 with clear 0x01 and set 0 gives 0x20.
            attrs = (attrs & ~clear) | set;
            ::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attrs);
        }
        ::close(fd);
    }
    errno = saved;
}

bool setWritable(const std::string& path, bool writable) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    // Making a file writable adds only the owner's write bit; making it read-only removes write
    // for owner, group and others.
    mode = writable ? (mode | S_IWUSR) : (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
    // When the bits already match, chmod is skipped and the call succeeds.
    if (mode == (st.st_mode & 07777)) return true;
    return ::chmod(path.c_str(), mode) == 0;
}

}  // namespace

bool SetProtected(const std::string& path, bool on) {
    if (!setWritable(path, !on)) return false;
    if (on)
        applyDosAttributes(path, kDosReadOnly | kDosHidden | kDosArchive, 0);
    else
        applyDosAttributes(path, 0, kDosReadOnly | kDosHidden | kDosArchive);
    return true;
}

bool SetReadOnly(const std::string& path, bool on) {
    if (!setWritable(path, !on)) return false;
    applyDosAttributes(path, on ? kDosReadOnly : 0, on ? 0 : kDosReadOnly);
    return true;
}

bool SetHidden(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return false;
    applyDosAttributes(path, kDosHidden, 0);
    return true;
}

bool IsReadOnly(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return false;
    // A path that cannot be stat'd reads as not read-only.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace pd

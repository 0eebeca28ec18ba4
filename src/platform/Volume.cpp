/*
 * Answers questions about the file system under a path. Free space comes from statvfs,
 * removability from the block device's sysfs entry, and writability from creating and deleting a
 * temporary file in the folder.
 */
#include "platform/Volume.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/Paths.h"

namespace pd {

uint64_t FreeBytesOf(uint64_t totalBlocks, uint64_t availableBlocks, uint64_t fragmentSize) {
    if (totalBlocks == 0 || fragmentSize == 0) return kFreeBytesUnknown;
    // Example: 200 available blocks of 4096 bytes give 819200 bytes; f_bavail leaves out the
    // blocks reserved for root.
    return availableBlocks * fragmentSize;
}

uint64_t FreeBytes(const std::string& path) {
    struct statvfs vfs{};
    if (::statvfs(path.c_str(), &vfs) != 0) return 0;
    return FreeBytesOf(vfs.f_blocks, vfs.f_bavail, vfs.f_frsize);
}

namespace {

std::string readFirstLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string resolved(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string out(real);
    std::free(real);
    return out;
}

}  // namespace

bool IsRemovableDrive(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return false;
    // sysfs names each block device by "major:minor" under /sys/dev/block as a link into the
    // device tree; realpath follows it so the path shows the bus the device hangs on.
    std::string dev = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                      std::to_string(minor(st.st_dev));
    std::string sysPath = resolved(dev);
    if (sysPath.empty()) return false;
    if (sysPath.find("/usb") != std::string::npos || sysPath.find("/mmc") != std::string::npos)
        return true;
    // A partition's flag lives on its parent disk.
    for (std::string p = sysPath; p.size() > 1; p = p.substr(0, p.rfind('/'))) {
        // The first "removable" file met while walking up decides, and only a first line of "1"
        // counts as removable.
        if (IsRegularFile(p + "/removable")) return readFirstLine(p + "/removable") == "1";
    }
    return false;
}

int DriveWriteError(const std::string& path) {
    if (path == "@") return 0;
    std::string dir = path;
    EnsureTrailingSeparator(dir);
    std::string tmpl = dir + "DMYXXXXXX";
    // mkstemp replaces the six X's with a unique suffix and creates the file, so no existing file
    // is touched.
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    return 0;
}

bool IsDriveReadOnly(const std::string& path) {
    const int err = DriveWriteError(path);
    return err == EROFS || err == ENOTDIR;
}

}  // namespace pd

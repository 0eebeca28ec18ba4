/*
 * Moves entries that a repair cannot place in a track out of a voice folder, into a folder two
 * levels above it that is named after the voice folder, under a name not yet taken there.
 * keepInRecoveryFolder finds that folder through recoveryFolderOf, creates it when needed, and
 * tries numbered names until a rename succeeds without replacing anything.
 */
#include "storage/RecoveryFolder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileAttributes.h"
#include "platform/Paths.h"

namespace pd {
namespace {

std::string parentOf(std::string path) {
    StripTrailingSeparator(path);
    const size_t slash = path.rfind('/');
    // A path without a slash gives ".", and one whose only slash is the first character gives "/":
    // "card" becomes "." and "/card" becomes "/".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string nameOf(std::string path) {
    StripTrailingSeparator(path);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string recoveryFolderOf(const std::string& voiceFolderPath) {
    const std::string root = parentOf(parentOf(voiceFolderPath));
    // "/mnt/sd/SD_VOICE/SD_VC001" has the root "/mnt/sd", giving
    // "/mnt/sd/SD_VOICE.RECOVERED/SD_VC001"; a root of "/" becomes empty so that the result does
    // not start with "//".
    return (root == "/" ? std::string() : root) + "/SD_VOICE.RECOVERED/" + nameOf(voiceFolderPath);
}

std::string keepInRecoveryFolder(const std::string& path, const std::string& voiceFolderPath) {
    const std::string folder = recoveryFolderOf(voiceFolderPath);
    if (!IsDirectory(folder)) CreateDirectoryPath(folder);
    if (!IsDirectory(folder)) return {};
    const std::string name = nameOf(path);
    const size_t dot = name.rfind('.');
    // A leading dot is not an extension, so ".x" gets its number at the end, while "MOB007.VM1"
    // becomes "MOB007-2.VM1".
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    struct stat st{};
    // lstat rather than stat, so a link is moved as itself and its target is left alone.
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISREG(st.st_mode)) SetProtected(path, false);  // never through a link
    for (int copy = 1; copy < 1000; ++copy) {
        const std::string target =
            folder + "/" + (copy == 1 ? name : stem + "-" + std::to_string(copy) + extension);
        // Never over what is already kept there.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        // The rename is refused as unsupported: a taken name moves on to the next number, and a
        // free one is renamed to at once.
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the no-replace rename: look first, then rename.
            struct stat there{};
            if (::lstat(target.c_str(), &there) == 0) continue;
            if (::rename(path.c_str(), target.c_str()) == 0) return target;
            return {};
        }
        if (errno != EEXIST) return {};
    }
    // All 999 names were taken.
    errno = EEXIST;
    return {};
}

}  // namespace pd

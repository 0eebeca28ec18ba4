/*
 * Removes folder trees and copies or replaces files. Every write to a destination goes through
 * fileops so a test recorder sees it, while reads of the source go straight to the system.
 * replaceFile and replaceFileWith first write a sibling named with a .replace suffix, sync it,
 * rename it over the target and sync the folder. If any of that fails, they remove the temporary
 * and overwrite the target in place instead. removeTree clears protection on each entry before
 * deleting it and recurses into subfolders.
 */
#include "platform/FileTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/FileAttributes.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

namespace pd {

bool removeTree(const std::string& folder) {
    if (folder.empty()) return false;
    std::string path = folder;
    StripTrailingSeparator(path);
    DIR* dir = ::opendir(path.c_str());
    if (!dir && errno != ENOENT) return false;  // a folder that cannot be read is not gone
    if (dir) {
        while (dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            std::string child = path + "/" + entry->d_name;
            struct stat st{};
            // An entry that vanished or cannot be stat'd is skipped rather than failing the whole
            // removal.
            if (::lstat(child.c_str(), &st) != 0) continue;
            bool ok;
            if (S_ISDIR(st.st_mode)) {
                // The result of clearing protection is ignored; a failed unlink or rmdir is what
                // reports the error.
                SetProtected(child, false);
                ok = removeTree(child);
            } else {
                // Links are left alone, since SetProtected goes through stat and chmod, which
                // would follow the link to its target.
                if (!S_ISLNK(st.st_mode)) SetProtected(child, false);
                ok = ::unlink(child.c_str()) == 0;
            }
            if (!ok) {
                ::closedir(dir);
                return false;
            }
        }
        ::closedir(dir);
    }
    SetProtected(path, false);
    // A folder that is already gone counts as removed.
    return ::rmdir(path.c_str()) == 0 || errno == ENOENT;
}

bool copyFile(const std::string& source, const std::string& target, bool sync) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // Only the target is opened through fileops, so a recorder sees its creation or truncation and
    // each write.
    int out = fileops::open(target, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) {
        int saved = errno;
        ::close(in);
        errno = saved;
        return false;
    }
    bool ok = true;
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t got = ::read(in, buf.data(), buf.size());
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        // A write may take fewer bytes than asked; the inner loop continues from where it stopped.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = fileops::write(out, buf.data() + done, static_cast<size_t>(got - done));
            if (put < 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok) break;
    }
    if (ok && sync && fileops::fsync(out) != 0) ok = false;
    // The errno of a failed read, write or sync is restored after both descriptors are closed.
    int saved = errno;
    if (fileops::close(out) != 0) ok = false;
    ::close(in);
    errno = saved;
    return ok;
}

namespace {

bool readWhole(const std::string& source, std::vector<char>& bytes) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    char buf[1 << 16];
    ssize_t got;
    while ((got = ::read(in, buf, sizeof buf)) > 0) bytes.insert(bytes.end(), buf, buf + got);
    ::close(in);
    // got ends at 0 only at end of file; a read error leaves it negative, so false is returned.
    return got == 0;
}

// Overwrites the existing target from offset 0 without creating or truncating it first. It then
// cuts the file to bytes.size() and syncs, so a longer old file keeps its tail until the
// ftruncate.
bool rewriteInPlace(const std::vector<char>& bytes, const std::string& target) {
    int out = fileops::open(target, O_WRONLY);
    if (out < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t put =
            fileops::pwrite(out, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (put <= 0) ok = false;
        else done += static_cast<size_t>(put);
    }
    if (ok && fileops::ftruncate(out, static_cast<off_t>(bytes.size())) != 0) ok = false;
    if (ok && fileops::fsync(out) != 0) ok = false;
    if (fileops::close(out) != 0) ok = false;
    return ok;
}

}  // namespace

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // For example "/a/b" gives "/a", "/b" gives "/", and "b" gives ".".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

bool replaceFile(const std::string& source, const std::string& target) {
    std::string temporary = target + ".replace";
    if (copyFile(source, temporary, true) && fileops::rename(temporary, target) == 0) {
        // The folder sync's result is ignored because the rename has already succeeded.
        fileops::syncFolder(folderOf(target));
        return true;
    }
    // In the fallback, the source is read whole into memory before the target is touched.
    fileops::unlink(temporary);
    std::vector<char> bytes;
    return readWhole(source, bytes) && rewriteInPlace(bytes, target);
}

bool replaceFileWith(const std::vector<char>& bytes, const std::string& target) {
    std::string temporary = target + ".replace";
    int out = fileops::open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    bool ok = out >= 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t put = fileops::write(out, bytes.data() + done, bytes.size() - done);
        if (put <= 0) ok = false;
        else done += static_cast<size_t>(put);
    }
    if (ok && fileops::fsync(out) != 0) ok = false;
    // Only a descriptor that was opened is closed; a failed close also sends the call to the
    // fallback.
    if (out >= 0 && fileops::close(out) != 0) ok = false;
    if (ok && fileops::rename(temporary, target) == 0) {
        fileops::syncFolder(folderOf(target));
        return true;
    }
    fileops::unlink(temporary);
    // Same in-place fallback as replaceFile, with the bytes already in memory.
    return rewriteInPlace(bytes, target);
}

}  // namespace pd

/*
 * Deletes a folder tree depth first, clearing each entry's protection before removing it, and
 * stops at the first entry that cannot be removed.
 */
#include "storage/FileTree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/FileAttributes.h"
#include "platform/Paths.h"

namespace pd {

bool removeTree(const std::string& folder) {
    if (folder.empty()) return false;
    std::string path = folder;
    // With the trailing separator gone, child paths get exactly one '/' and rmdir is given the
    // folder itself.
    StripTrailingSeparator(path);
    if (DIR* dir = ::opendir(path.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            std::string child = path + "/" + entry->d_name;
            struct stat st{};
            // lstat does not follow links, so a symbolic link to a folder is unlinked itself
            // rather than emptied. An entry that vanished since readdir is skipped.
            if (::lstat(child.c_str(), &st) != 0) continue;
            bool ok;
            if (S_ISDIR(st.st_mode)) {
                SetProtected(child, false);
                ok = removeTree(child);
            } else {
                if (!S_ISLNK(st.st_mode)) SetProtected(child, false);
                ok = ::unlink(child.c_str()) == 0;
            }
            // Returning at the first failure leaves the remaining entries and this folder in
            // place.
            if (!ok) {
                ::closedir(dir);
                return false;
            }
        }
        ::closedir(dir);
    }
    SetProtected(path, false);
    ::rmdir(path.c_str());
    return true;
}

}  // namespace pd

/*
 * Path and folder helpers over POSIX calls: separator handling, existence and type tests, mkdir
 * -p, the private working folder, the store root and name lookup without regard to case.
 * NameInFolder asks an open FolderNameIndex first and only otherwise touches the disk, and
 * PathInFolder builds on it.
 */
#include "platform/Paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/FileAttributes.h"
#include "platform/FolderNameIndex.h"

namespace pd {

void EnsureTrailingSeparator(std::string& path) {
    if (!path.empty() && path.back() != '/') path.push_back('/');
}

void StripTrailingSeparator(std::string& path) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
}

bool PathExists(const std::string& path) {
    struct stat st{};
    // lstat, so a link counts as existing even when it points nowhere; the type tests below follow
    // links.
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

long long FileSize(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

bool CreateDirectoryPath(const std::string& path) {
    std::string full = path;
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    full.push_back('/');
    bool result = false;
    for (size_t pos = full.find('/', 1); pos != std::string::npos; pos = full.find('/', pos + 1)) {
        std::string prefix = full.substr(0, pos);
        // Existing folders are skipped without touching result, so a path that already exists
        // entirely returns false.
        if (prefix.empty() || IsDirectory(prefix)) continue;
        result = ::mkdir(prefix.c_str(), 0777) == 0;
        if (result) SetHidden(prefix);
    }
    return result;
}

namespace {

bool isPrivateFolder(const std::string& dir) {
    struct stat st{};
    // lstat, so a symbolic link at that name fails the test even if it points to a suitable
    // folder.
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

}  // namespace

std::string PrivateTempRoot() {
    // Computed once; a function-local static is initialised only once even with several threads.
    static const std::string root = [] {
        std::string base;
        std::string runtime = envOr("XDG_RUNTIME_DIR", "");
        if (!runtime.empty() && IsDirectory(runtime)) {
            base = runtime + "/pocketdeck";
        } else {
            base = envOr("TMPDIR", "/tmp") + "/pocketdeck-" + std::to_string(::getuid());
        }
        ::mkdir(base.c_str(), 0700);
        if (!isPrivateFolder(base)) {
            // Someone else holds the predictable name: take a fresh unpredictable one.
            std::string tmpl = envOr("TMPDIR", "/tmp") + "/pocketdeck-XXXXXX";
            if (char* made = ::mkdtemp(tmpl.data())) base = made;
        }
        return base + "/";
    }();
    return root;
}

std::string ExecutableFolder() {
    char buf[PATH_MAX];
    // readlink does not end the text with NUL, so its length n builds the string; on failure the
    // current folder is used.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string exe(buf, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

std::string HomeFolder() {
    std::string home = envOr("HOME", "/");
    EnsureTrailingSeparator(home);
    return home;
}

std::string LocalStoreRoot() {
    std::string root = envOr("POCKETDECK_STORE", "");
    if (root.empty()) {
        std::string exeDir = ExecutableFolder();
        if (::access(exeDir.c_str(), W_OK) == 0) {
            root = exeDir;
        } else {
            root = envOr("XDG_DATA_HOME", HomeFolder() + ".local/share") + "/Tavelle Pocketdeck/";
        }
    }
    EnsureTrailingSeparator(root);
    if (!IsDirectory(root)) CreateDirectoryPath(root);
    return root;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string NameInFolder(const std::string& folder, const std::string& name) {
    std::string base = folder;
    EnsureTrailingSeparator(base);
    std::string found;
    // An open index answers without this function touching the disk; otherwise an existing exact
    // name costs one lstat, and only a miss reads the whole folder.
    if (FolderNameIndex::lookUp(base, name, found)) return found.empty() ? name : found;
    struct stat st{};
    if (::lstat((base + name).c_str(), &st) == 0) return name;
    found = name;
    // The first entry in readdir order that matches wins; an unreadable folder keeps the name as
    // written.
    if (DIR* dir = ::opendir(base.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            if (SameNameIgnoringCase(entry->d_name, name)) {
                found = entry->d_name;
                break;
            }
        }
        ::closedir(dir);
    }
    return found;
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
    std::string base = folder;
    EnsureTrailingSeparator(base);
    return base + NameInFolder(base, name);
}

}  // namespace pd

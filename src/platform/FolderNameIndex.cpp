/*
 * Keeps one process-wide registry, under a single mutex, of the roots of every open index and the
 * folder listings read below them. Constructing an index adds its roots, each ending in '/';
 * destroying it removes one copy of each and drops listings that no root covers any more. lookUp
 * reads a covered folder on first use into a map from upper-case name to the names spelled that
 * way, then answers later names from it.
 */
#include "platform/FolderNameIndex.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <map>
#include <mutex>

namespace pd {
namespace {

std::string upper(const std::string& name) {
    std::string key = name;
    // The unsigned char cast keeps toupper defined for bytes above 127.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

struct Registry {
    std::mutex mutex;
    std::vector<std::string> roots;  // one per open index and root (repeated when nested)
    // folder (ending in '/') -> its names by upper-case name, in readdir order
    std::map<std::string, std::map<std::string, std::vector<std::string>>> folders;
    int reads = 0;
};

Registry& registry() {
    static Registry r;
    return r;
}

// A prefix test on whole folder paths: root "/a/" covers "/a/b/" but not "/ab/", since every
// registered root ends in '/'.
bool covered(const Registry& r, const std::string& folder) {
    for (const auto& root : r.roots)
        if (folder.compare(0, root.size(), root) == 0) return true;
    return false;
}

std::map<std::string, std::vector<std::string>> readFolder(const std::string& folder) {
    std::map<std::string, std::vector<std::string>> names;
    // An unreadable folder yields an empty map, which is still cached, so its names are answered
    // as written.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) names[upper(entry->d_name)].push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

}  // namespace

FolderNameIndex::FolderNameIndex(std::vector<std::string> roots) : roots_(std::move(roots)) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    for (auto& root : roots_) {
        if (root.empty()) continue;
        if (root.back() != '/') root.push_back('/');
        r.roots.push_back(root);
    }
}

FolderNameIndex::~FolderNameIndex() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    for (const auto& root : roots_) {
        for (auto it = r.roots.begin(); it != r.roots.end(); ++it) {
            // Only one copy is erased, so a nested index with the same root keeps the folder
            // covered.
            if (*it == root) {
                r.roots.erase(it);
                break;
            }
        }
    }
    for (auto it = r.folders.begin(); it != r.folders.end();)
        it = covered(r, it->first) ? std::next(it) : r.folders.erase(it);
}

bool FolderNameIndex::lookUp(const std::string& folder, const std::string& name,
                             std::string& found) {
    found.clear();
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    if (r.roots.empty() || !covered(r, folder)) return false;
    auto it = r.folders.find(folder);
    if (it == r.folders.end()) {
        it = r.folders.emplace(folder, readFolder(folder)).first;
        ++r.reads;
    }
    auto& names = it->second;
    const auto match = names.find(upper(name));
    if (match == names.end()) return true;
    auto& variants = match->second;
    for (const auto& variant : variants)
        if (variant == name) return true;  // there as written
    // Variants are tried in readdir order; one that lstat no longer finds is erased from the
    // cached list for good.
    while (!variants.empty()) {
        struct stat st{};
        if (::lstat((folder + variants.front()).c_str(), &st) == 0) {
            found = variants.front();
            return true;
        }
        variants.erase(variants.begin());  // removed since the folder was read
    }
    return true;
}

int FolderNameIndex::foldersRead() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    return r.reads;
}

}  // namespace pd

#include "storage/StoreJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "platform/FileAttributes.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "storage/PlmFile.h"
#include "storage/TkmFile.h"

namespace pd {
namespace journal {
namespace {

// The file: "PDJ1", then for the playlist and the track file a presence byte, a 32-bit
// length and the bytes, then a 32-bit count of voice object numbers and the numbers (16 bits
// each), then the FNV-1a hash of everything before it (64 bits). Little-endian.
constexpr char kMagic[4] = {'P', 'D', 'J', '1'};

struct Image {
    bool present = false;
    std::vector<char> bytes;
};

struct Contents {
    Image playlist;
    Image tracks;
    std::vector<int> voiceFiles;
};

uint64_t hashOf(const std::vector<char>& bytes, size_t size) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    return hash;
}

void putU32(std::vector<char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint32_t getU32(const std::vector<char>& in, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

bool readWhole(const std::string& path, Image& image) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        image.present = false;
        return errno == ENOENT;
    }
    image.present = true;
    char buf[1 << 16];
    ssize_t got;
    while ((got = ::read(fd, buf, sizeof buf)) > 0) image.bytes.insert(image.bytes.end(), buf, buf + got);
    ::close(fd);
    return got == 0;
}

// Whether name is MOBnnn.VM1 (any case); its number in n.
bool voiceFileNumber(const std::string& name, int& n) {
    if (name.size() != 10) return false;
    char upper[11] = {};
    for (size_t i = 0; i < 10; ++i) upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    if (std::strncmp(upper, "MOB", 3) != 0 || std::strcmp(upper + 6, ".VM1") != 0) return false;
    for (int i = 3; i < 6; ++i)
        if (upper[i] < '0' || upper[i] > '9') return false;
    n = (upper[3] - '0') * 100 + (upper[4] - '0') * 10 + (upper[5] - '0');
    return n >= 1 && n <= 999;
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string journalPath(const std::string& folder) { return folder + "/" + kFileName; }

bool writeSynced(const std::string& path, const std::vector<char>& bytes) {
    int fd = fileops::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t put = fileops::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) ok = false;
        else done += static_cast<size_t>(put);
    }
    if (ok && fileops::fsync(fd) != 0) ok = false;
    int saved = errno;
    if (fileops::close(fd) != 0) ok = false;
    errno = saved;
    return ok;
}

bool parse(const std::vector<char>& in, Contents& c) {
    if (in.size() < 4 + 8 || std::memcmp(in.data(), kMagic, 4) != 0) return false;
    const size_t body = in.size() - 8;
    uint64_t stored = 0;
    for (int i = 0; i < 8; ++i) stored |= static_cast<uint64_t>(static_cast<unsigned char>(in[body + i])) << (8 * i);
    if (stored != hashOf(in, body)) return false;
    size_t at = 4;
    for (Image* image : {&c.playlist, &c.tracks}) {
        if (at + 5 > body) return false;
        image->present = in[at] != 0;
        uint32_t length = getU32(in, at + 1);
        at += 5;
        if (length > body - at) return false;
        image->bytes.assign(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + length));
        at += length;
    }
    if (at + 4 > body) return false;
    uint32_t count = getU32(in, at);
    at += 4;
    if (count > 999 || at + 2 * count != body) return false;
    for (uint32_t i = 0; i < count; ++i, at += 2)
        c.voiceFiles.push_back(static_cast<unsigned char>(in[at]) | (static_cast<unsigned char>(in[at + 1]) << 8));
    return true;
}

// Puts a management file back: written beside it, synced, renamed over it, protected.
bool putBack(const std::string& folder, const char* name, const Image& image) {
    const std::string path = folder + "/" + name;
    if (!image.present) {
        SetProtected(path, false);
        return fileops::unlink(path) == 0 || errno == ENOENT;
    }
    const std::string temporary = path + ".rollback";
    if (!writeSynced(temporary, image.bytes) || fileops::rename(temporary, path) != 0) {
        int saved = errno;
        fileops::unlink(temporary);
        errno = saved;
        return false;
    }
    SetProtected(path, true);
    return true;
}

// Temporaries an interrupted writer may leave: they name nothing and are never audio.
bool isTemporary(const std::string& name) {
    auto endsWith = [&name](const char* suffix) {
        size_t n = std::strlen(suffix);
        return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
    };
    return endsWith(".restore") || endsWith(".rollback") || endsWith(".replace") ||
           name == std::string(PlmFile::kFileName) + ".new";
}

void unlinkTrash(const std::string& folderPath) {
    for (const auto& name : entriesOf(folderPath)) {
        if (name.rfind(kTrashPrefix, 0) != 0) continue;
        const std::string path = folderPath + "/" + name;
        SetProtected(path, false);
        fileops::unlink(path);
    }
}

}  // namespace

bool exists(const std::string& folderPath) { return PathExists(journalPath(folderPath)); }

bool begin(const std::string& folderPath) {
    Contents c;
    if (!readWhole(folderPath + "/" + PlmFile::kFileName, c.playlist) ||
        !readWhole(folderPath + "/" + TkmFile::kFileName, c.tracks))
        return false;
    std::vector<char> out(kMagic, kMagic + 4);
    for (const Image* image : {&c.playlist, &c.tracks}) {
        out.push_back(image->present ? 1 : 0);
        putU32(out, static_cast<uint32_t>(image->bytes.size()));
        out.insert(out.end(), image->bytes.begin(), image->bytes.end());
    }
    // Trashed files without a journal are what a commit cut short left: deleted for good.
    unlinkTrash(folderPath);
    std::vector<int> numbers;
    for (const auto& name : entriesOf(folderPath)) {
        int n = 0;
        if (voiceFileNumber(name, n)) numbers.push_back(n);
    }
    putU32(out, static_cast<uint32_t>(numbers.size()));
    for (int n : numbers) {
        out.push_back(static_cast<char>(n & 0xFF));
        out.push_back(static_cast<char>(n >> 8));
    }
    const uint64_t hash = hashOf(out, out.size());
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((hash >> (8 * i)) & 0xFF));
    const std::string path = journalPath(folderPath);
    if (!writeSynced(path, out) || !fileops::syncFolder(folderPath)) {
        int saved = errno;
        fileops::unlink(path);
        errno = saved;
        return false;
    }
    return true;
}

bool finish(const std::string& folderPath) {
    // The change's data is on the disk already (voice files, records and the playlist are each
    // synced as they are written); the folder's names (new files, renames) follow now, and
    // only then does the journal go. Its removal, once synced, is the commit.
    if (!fileops::syncFolder(folderPath)) return false;
    if (fileops::unlink(journalPath(folderPath)) != 0 && errno != ENOENT) return false;
    if (!fileops::syncFolder(folderPath)) return false;
    unlinkTrash(folderPath);  // a crash before this leaves them for the next begin
    return true;
}

bool discard(const std::string& folderPath) {
    if (fileops::unlink(journalPath(folderPath)) != 0 && errno != ENOENT) return false;
    return fileops::syncFolder(folderPath);
}

bool rollBack(const std::string& folderPath) {
    std::vector<char> bytes;
    Image raw;
    if (!readWhole(journalPath(folderPath), raw)) return false;
    Contents c;
    if (!raw.present || !parse(raw.bytes, c)) {
        // No complete journal: the change never began (its journal is synced before), or it
        // committed and only the deletions of its trashed files were cut short.
        if (raw.present) fileops::unlink(journalPath(folderPath));
        unlinkTrash(folderPath);
        fileops::syncFolder(folderPath);
        return true;
    }
    // Voice files the change made go first, then the deleted ones come back, then the
    // management files that name them.
    const std::set<int> before(c.voiceFiles.begin(), c.voiceFiles.end());
    for (const auto& name : entriesOf(folderPath)) {
        int n = 0;
        const std::string path = folderPath + "/" + name;
        if (voiceFileNumber(name, n) && !before.count(n)) {
            SetProtected(path, false);
            if (fileops::unlink(path) != 0) return false;
        } else if (isTemporary(name)) {
            fileops::unlink(path);
        }
    }
    const size_t prefix = std::strlen(kTrashPrefix);
    for (const auto& name : entriesOf(folderPath)) {
        if (name.rfind(kTrashPrefix, 0) != 0) continue;
        const std::string original = folderPath + "/" + name.substr(prefix);
        if (PathExists(original)) continue;
        if (fileops::rename(folderPath + "/" + name, original) != 0) return false;
    }
    if (!putBack(folderPath, TkmFile::kFileName, c.tracks) ||
        !putBack(folderPath, PlmFile::kFileName, c.playlist) || !fileops::syncFolder(folderPath))
        return false;
    unlinkTrash(folderPath);  // a file that came back another way: its copy is not needed
    if (fileops::unlink(journalPath(folderPath)) != 0 && errno != ENOENT) return false;
    return fileops::syncFolder(folderPath);
}

}  // namespace journal

int recoverInterrupted(const std::string& cardRoot) {
    std::string root = cardRoot;
    EnsureTrailingSeparator(root);
    const std::string voiceRoot = PathInFolder(root, "SD_VOICE");
    int recovered = 0;
    bool failed = false;
    DIR* dir = ::opendir(voiceRoot.c_str());
    if (!dir) return 0;
    std::vector<std::string> folders;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() == 8 && SameNameIgnoringCase(name.substr(0, 5), "SD_VC"))
            folders.push_back(voiceRoot + "/" + name);
    }
    ::closedir(dir);
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
        if (!journal::exists(folder)) continue;
        if (journal::rollBack(folder)) ++recovered;
        else failed = true;
    }
    return failed ? -1 : recovered;
}

}  // namespace pd

#include "storage/StoreJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>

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

// The file: "PDJ2", then for the playlist a presence byte, a 32-bit length and the bytes,
// for the track file a presence byte and its 32-bit length, then a 32-bit count of voice
// object numbers and the numbers (16 bits each), then the FNV-1a hash of everything before it
// (64 bits). Then the kept ranges of the track file, appended as the change goes on: each a
// 32-bit offset, a 32-bit length, the old bytes and the hash of the entry (64 bits); a torn
// last entry was never complete, so the write it guards never happened. Little-endian.
constexpr char kMagic[4] = {'P', 'D', 'J', '2'};
constexpr uint64_t kRecordBytes = 1024;

struct Image {
    bool present = false;
    std::vector<char> bytes;
};

struct KeptRange {
    uint32_t offset = 0;
    std::vector<char> bytes;
};

struct Contents {
    Image playlist;
    bool tracksPresent = false;
    uint32_t tracksLength = 0;
    std::vector<int> voiceFiles;
    std::vector<KeptRange> kept;
};

// The journals this process has open (canonical folder path): the track file's length when
// the journal began, the records whose old bytes the journal holds, and whether an append
// failed (then no further change of the track file is allowed).
struct OpenJournal {
    bool tracksPresent = false;
    uint64_t tracksLength = 0;
    std::set<uint64_t> keptRecords;
    bool broken = false;
};

std::map<std::string, OpenJournal>& openJournals() {
    static std::map<std::string, OpenJournal> journals;
    return journals;
}

// The real path; the path itself (exists false) when it cannot be resolved.
std::string resolve(const std::string& path, bool& exists) {
    char resolved[PATH_MAX];
    exists = ::realpath(path.c_str(), resolved) != nullptr;
    std::string out = exists ? std::string(resolved) : path;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// The real path of a folder. While journals are open their folders' paths are resolved once
// (a batch asks for every record it writes); the memory goes when the last journal closes.
// A path that does not exist (yet) is resolved again each time.
std::string canonical(const std::string& path) {
    static std::map<std::string, std::string> resolvedWhileOpen;
    bool exists = false;
    if (openJournals().empty()) {
        resolvedWhileOpen.clear();
        return resolve(path, exists);
    }
    auto it = resolvedWhileOpen.find(path);
    if (it != resolvedWhileOpen.end()) return it->second;
    std::string real = resolve(path, exists);
    if (exists) resolvedWhileOpen.emplace(path, real);
    return real;
}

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
    size_t at = 4;
    if (at + 5 > in.size()) return false;
    c.playlist.present = in[at] != 0;
    uint32_t length = getU32(in, at + 1);
    at += 5;
    if (length > in.size() - at) return false;
    c.playlist.bytes.assign(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + length));
    at += length;
    if (at + 9 > in.size()) return false;
    c.tracksPresent = in[at] != 0;
    c.tracksLength = getU32(in, at + 1);
    uint32_t count = getU32(in, at + 5);
    at += 9;
    if (count > 999 || at + 2 * count + 8 > in.size()) return false;
    for (uint32_t i = 0; i < count; ++i, at += 2)
        c.voiceFiles.push_back(static_cast<unsigned char>(in[at]) | (static_cast<unsigned char>(in[at + 1]) << 8));
    uint64_t stored = 0;
    for (int i = 0; i < 8; ++i) stored |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    if (stored != hashOf(in, at)) return false;
    at += 8;
    // The kept ranges; the first one that is not whole ends them.
    while (at + 8 + 8 <= in.size()) {
        const size_t start = at;
        const uint32_t offset = getU32(in, at);
        const uint32_t size = getU32(in, at + 4);
        if (size > in.size() - at - 16) break;
        at += 8 + size;
        std::vector<char> entry(in.begin() + static_cast<long>(start), in.begin() + static_cast<long>(at));
        uint64_t entryHash = 0;
        for (int i = 0; i < 8; ++i) entryHash |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
        if (entryHash != hashOf(entry, entry.size())) break;
        at += 8;
        c.kept.push_back({offset, std::vector<char>(entry.begin() + 8, entry.end())});
    }
    return true;
}

// Puts the track file back in place: the kept old bytes, newest first, then its old length.
bool putBackTracks(const std::string& folder, const Contents& c) {
    const std::string path = folder + "/" + TkmFile::kFileName;
    SetProtected(path, false);
    if (!c.tracksPresent) return fileops::unlink(path) == 0 || errno == ENOENT;
    int fd = fileops::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (auto range = c.kept.rbegin(); ok && range != c.kept.rend(); ++range) {
        size_t done = 0;
        while (ok && done < range->bytes.size()) {
            ssize_t put = fileops::pwrite(fd, range->bytes.data() + done, range->bytes.size() - done,
                                          static_cast<off_t>(range->offset + done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) ok = false;
            else done += static_cast<size_t>(put);
        }
    }
    if (ok && fileops::ftruncate(fd, static_cast<off_t>(c.tracksLength)) != 0) ok = false;
    if (ok && fileops::fsync(fd) != 0) ok = false;
    int saved = errno;
    if (fileops::close(fd) != 0) ok = false;
    errno = saved;
    SetProtected(path, true);
    return ok;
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
    if (!readWhole(folderPath + "/" + PlmFile::kFileName, c.playlist)) return false;
    struct stat tracks {};
    if (::stat((folderPath + "/" + TkmFile::kFileName).c_str(), &tracks) == 0) {
        c.tracksPresent = true;
        c.tracksLength = static_cast<uint32_t>(tracks.st_size);
    } else if (errno != ENOENT) {
        return false;
    }
    std::vector<char> out(kMagic, kMagic + 4);
    out.push_back(c.playlist.present ? 1 : 0);
    putU32(out, static_cast<uint32_t>(c.playlist.bytes.size()));
    out.insert(out.end(), c.playlist.bytes.begin(), c.playlist.bytes.end());
    out.push_back(c.tracksPresent ? 1 : 0);
    putU32(out, c.tracksLength);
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
    OpenJournal& open = openJournals()[canonical(folderPath)];
    open = OpenJournal{};
    open.tracksPresent = c.tracksPresent;
    open.tracksLength = c.tracksLength;
    return true;
}

bool keepTrackBytes(const std::string& folderPath, uint64_t offset, uint64_t length) {
    auto found = openJournals().find(canonical(folderPath));
    if (found == openJournals().end()) return true;
    OpenJournal& open = found->second;
    if (open.broken) {
        errno = EIO;
        return false;
    }
    const uint64_t end = std::min(offset + length, open.tracksLength);
    if (!open.tracksPresent || offset >= end) return true;
    std::vector<uint64_t> records;
    for (uint64_t k = offset / kRecordBytes; k * kRecordBytes < end; ++k)
        if (!open.keptRecords.count(k)) records.push_back(k);
    if (records.empty()) return true;

    // The old bytes as the track file holds them now: every byte of the file's old length
    // that differs from what the journal began with is in a record kept before.
    int in = ::open((folderPath + "/" + TkmFile::kFileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return false;
    std::vector<char> out;
    for (uint64_t k : records) {
        const uint64_t start = k * kRecordBytes;
        const uint64_t size = std::min(kRecordBytes, open.tracksLength - start);
        std::vector<char> entry;
        putU32(entry, static_cast<uint32_t>(start));
        putU32(entry, static_cast<uint32_t>(size));
        entry.resize(8 + size, 0);
        ssize_t got = ::pread(in, entry.data() + 8, size, static_cast<off_t>(start));
        if (got < 0) {
            int saved = errno;
            ::close(in);
            errno = saved;
            return false;
        }
        const uint64_t hash = hashOf(entry, entry.size());
        for (int i = 0; i < 8; ++i) entry.push_back(static_cast<char>((hash >> (8 * i)) & 0xFF));
        out.insert(out.end(), entry.begin(), entry.end());
    }
    ::close(in);

    // Appended and synced before the change it guards is written.
    int fd = fileops::open(journalPath(folderPath), O_WRONLY | O_APPEND | O_NOFOLLOW, 0644);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < out.size();) {
        ssize_t put = fileops::write(fd, out.data() + done, out.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) ok = false;
        else done += static_cast<size_t>(put);
    }
    if (ok && fileops::fsync(fd) != 0) ok = false;
    int saved = errno;
    if (fd >= 0 && fileops::close(fd) != 0) ok = false;
    errno = saved;
    if (!ok) {
        open.broken = true;  // a part of an entry may be there: nothing may follow it
        return false;
    }
    open.keptRecords.insert(records.begin(), records.end());
    return true;
}

bool finish(const std::string& folderPath) {
    // The change's data is on the disk already (voice files, records and the playlist are each
    // synced as they are written); the folder's names (new files, renames) follow now, and
    // only then does the journal go. Its removal, once synced, is the commit.
    if (!fileops::syncFolder(folderPath)) return false;
    if (fileops::unlink(journalPath(folderPath)) != 0 && errno != ENOENT) return false;
    openJournals().erase(canonical(folderPath));
    if (!fileops::syncFolder(folderPath)) return false;
    unlinkTrash(folderPath);  // a crash before this leaves them for the next begin
    return true;
}

bool discard(const std::string& folderPath) {
    if (fileops::unlink(journalPath(folderPath)) != 0 && errno != ENOENT) return false;
    openJournals().erase(canonical(folderPath));
    return fileops::syncFolder(folderPath);
}

bool rollBack(const std::string& folderPath) {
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
    if (!putBackTracks(folderPath, c) ||
        !putBack(folderPath, PlmFile::kFileName, c.playlist) || !fileops::syncFolder(folderPath))
        return false;
    unlinkTrash(folderPath);  // a file that came back another way: its copy is not needed
    if (fileops::unlink(journalPath(folderPath)) != 0 && errno != ENOENT) return false;
    openJournals().erase(canonical(folderPath));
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

/*
 * Keeps a recording's spool folder on the card. create makes a folder of its own under the spool
 * root, writes and syncs the manifest while holding an exclusive flock on it, and then syncs the
 * parent folders so that the new entries survive a power cut. adopt reopens an existing manifest,
 * takes the same lock without waiting and parses the fields back with readManifest. parts measures
 * the numbered part files on disk in whole codec blocks. The manifest's descriptor, lockFd_, holds
 * the lock for the spool's whole life and is closed by remove or the destructor.
 */
#include "operations/RecordingSpool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "audio/VoiceCodec.h"
#include "operations/PackageWriter.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"

namespace pd {
namespace {

// adopt finds a spool only through this file; a folder without it is no spool.
constexpr char kManifest[] = "recording.txt";
// readManifest accepts a manifest only when its first line is exactly this text.
constexpr char kFirstLine[] = "pocketdeck recording 1";

// Puts text into *error when the caller asked for it and returns false, so a bool function can
// fail in one statement.
bool failWith(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Reads errno, so it must be called before any other system call can change it.
std::string systemText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Titles are store bytes and may hold '\n' or '=', which would break the line format; each byte
// becomes two lowercase digits, high nibble first, e.g. byte 0x41 gives "41".
std::string hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Turns pairs of digits back into bytes; a single digit left over at the end is not read.
std::string unhex(const std::string& text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::strtol(text.substr(i, 2).c_str(), nullptr, 16));
    return out;
}

// Loops because write may store fewer bytes than asked for. EINTR retries, and a write of zero
// bytes sets ENOSPC so that systemText has a reason to give.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

}  // namespace

// Opens the folder itself and fsyncs it, so that entries made, renamed or removed in it reach the
// disk.
bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync folders
    ::close(fd);
    return ok;
}

// EnsureTrailingSeparator makes a card root with or without a trailing '/' give the same path.
std::string RecordingSpool::spoolRoot(const std::string& cardRoot) {
    std::string root = cardRoot;
    EnsureTrailingSeparator(root);
    return root + ".pocketdeck-recordings";
}

std::unique_ptr<RecordingSpool> RecordingSpool::create(const std::string& cardRoot,
                                                       int folderNumber, CodecType codec,
                                                       RecordingMode mode, const TrackInfo& info,
                                                       std::string* error) {
    const std::string root = spoolRoot(cardRoot);
    // EEXIST is expected, because an earlier spool may already have made the root.
    if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
        failWith(error, systemText("cannot make " + root));
        return nullptr;
    }
    // The pid prefix and mkdtemp's random suffix give every recording a folder of its own. mkdtemp
    // fills in XXXXXX in place, so afterwards pattern holds the real path.
    std::string pattern = root + "/" + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        failWith(error, systemText("cannot make a folder in " + root));
        return nullptr;
    }
    std::unique_ptr<RecordingSpool> spool(new RecordingSpool);
    spool->path_ = pattern;
    spool->folderNumber_ = folderNumber;
    spool->codec_ = codec;
    spool->mode_ = mode;
    // Only the titles, the title form and the date are copied; the other TrackInfo fields keep
    // their defaults.
    spool->info_.title1 = info.title1;
    spool->info_.title2 = info.title2;
    spool->info_.titleForm = info.titleForm;
    spool->info_.year = info.year;
    spool->info_.month = info.month;
    spool->info_.day = info.day;
    spool->info_.hour = info.hour;
    spool->info_.minute = info.minute;
    spool->info_.second = info.second;
    // Order: the manifest is synced first, then the spool root (for the new folder's entry), then
    // the card root (for the spool root's entry). On any failure remove() deletes the folder and
    // lets the lock go.
    if (!spool->writeManifest(error) || !SyncFolder(root) || !SyncFolder(cardRoot)) {
        // SyncFolder gives no text of its own, so one is made here only when writeManifest left
        // none.
        if (error && error->empty()) *error = systemText("cannot sync " + root);
        spool->remove();
        return nullptr;
    }
    return spool;
}

bool RecordingSpool::writeManifest(std::string* error) {
    const std::string file = path_ + "/" + kManifest;
    // O_EXCL requires a new file and O_NOFOLLOW refuses a symlink. The descriptor stays open as
    // lockFd_, and the flock on it marks the spool as owned.
    lockFd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (lockFd_ < 0) return failWith(error, systemText("cannot write " + file));
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0)
        return failWith(error, systemText("cannot lock " + file));
    char date[64];
    // Six decimal numbers separated by spaces, which readManifest parses back with the same
    // format.
    std::snprintf(date, sizeof date, "%d %d %d %d %d %d", info_.year, info_.month, info_.day,
                  info_.hour, info_.minute, info_.second);
    // The enums are stored as integers, so existing manifests depend on the numeric values of
    // CodecType and RecordingMode.
    const std::string text = std::string(kFirstLine) + "\nfolder=" +
                             std::to_string(folderNumber_) +
                             "\ncodec=" + std::to_string(static_cast<int>(codec_)) +
                             "\nmode=" + std::to_string(static_cast<int>(mode_)) +
                             "\ndate=" + date + "\ntitle1=" + hex(info_.title1) +
                             "\ntitle2=" + hex(info_.title2) +
                             "\ntitleForm=" + std::to_string(info_.titleForm) + "\n";
    if (!writeAll(lockFd_, text) || ::fsync(lockFd_) != 0)
        return failWith(error, systemText("cannot write " + file));
    // Syncs the spool folder so that the manifest's own entry is durable.
    if (!SyncFolder(path_)) return failWith(error, systemText("cannot sync " + path_));
    return true;
}

std::unique_ptr<RecordingSpool> RecordingSpool::adopt(const std::string& path,
                                                      std::string* error) {
    // A held lock returns nullptr with an empty error, while a broken spool returns nullptr with
    // text, so the caller can tell the two apart.
    if (error) error->clear();
    std::unique_ptr<RecordingSpool> spool(new RecordingSpool);
    spool->path_ = path;
    const std::string file = path + "/" + kManifest;
    spool->lockFd_ = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (spool->lockFd_ < 0) {
        failWith(error, systemText("no manifest in " + path));
        return nullptr;
    }
    // The non-blocking lock fails at once when another process still holds the spool; no text is
    // set.
    if (::flock(spool->lockFd_, LOCK_EX | LOCK_NB) != 0) return nullptr;  // still recording
    if (!spool->readManifest(error)) return nullptr;
    return spool;
}

bool RecordingSpool::readManifest(std::string* error) {
    // Reads at most the first 4096 bytes from offset 0 with pread, which leaves the file position
    // unchanged.
    std::string text(4096, '\0');
    const ssize_t got = ::pread(lockFd_, text.data(), text.size(), 0);
    if (got <= 0) return failWith(error, "the manifest of " + path_ + " is empty");
    text.resize(static_cast<size_t>(got));
    std::map<std::string, std::string> fields;
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // a line cut short is no line
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (first) {
            // A wrong first line stops parsing with no fields read, so the key check below reports
            // the manifest as incomplete.
            if (line != kFirstLine) break;
            first = false;
            continue;
        }
        const size_t equals = line.find('=');
        // Lines without '=' are ignored, and a repeated key keeps its last value.
        if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    for (const char* key : {"folder", "codec", "mode", "date", "title1", "title2", "titleForm"})
        if (!fields.count(key)) return failWith(error, "the manifest of " + path_ + " is incomplete");
    folderNumber_ = std::atoi(fields["folder"].c_str());
    codec_ = static_cast<CodecType>(std::atoi(fields["codec"].c_str()));
    mode_ = static_cast<RecordingMode>(std::atoi(fields["mode"].c_str()));
    // atoi gives 0 for text that is no number. Folder 0 or a codec/mode pair that CodecHasMode
    // rejects fails here.
    if (!CodecHasMode(codec_, mode_) || folderNumber_ < 1 || folderNumber_ > kMaxMob)
        return failWith(error, "the manifest of " + path_ + " names no codec");
    // Date numbers that do not parse keep info_'s default values.
    std::sscanf(fields["date"].c_str(), "%d %d %d %d %d %d", &info_.year, &info_.month,
                &info_.day, &info_.hour, &info_.minute, &info_.second);
    info_.title1 = unhex(fields["title1"]);
    info_.title2 = unhex(fields["title2"]);
    info_.titleForm = std::atoi(fields["titleForm"].c_str());
    return true;
}

RecordingSpool::~RecordingSpool() {
    // Closing the descriptor drops the flock, so another process can adopt the spool at once.
    if (lockFd_ >= 0) ::close(lockFd_);
}

std::vector<RecordingSpool::Part> RecordingSpool::parts() const {
    std::vector<Part> parts;
    // G.726 parts have no header and are capped at kMaxG726FramesPerFile blocks. Other codecs have
    // one file with kVoiceHeaderBytes before the audio and no cap, so perPart is 0.
    const bool g726 = codec_ == CodecType::G726;
    const uint64_t header = g726 ? 0 : kVoiceHeaderBytes;
    const uint64_t block = static_cast<uint64_t>(CodecBlockBytes(codec_, mode_));
    const uint64_t perPart = g726 ? block * kMaxG726FramesPerFile : 0;
    // A codec/mode pair without a block size yields no parts, which also avoids dividing by zero.
    if (block == 0) return parts;
    for (int n = 1; n <= kMaxMob; ++n) {
        Part part;
        part.path = path_ + "/part" + std::to_string(n) + ".vm1";
        struct stat st {};
        // Part numbers run from 1 without gaps. A missing or non-regular file ends the chain;
        // lstat keeps a symlink from counting.
        if (::lstat(part.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) break;
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        if (size <= header) break;
        // Rounds down to whole blocks. For example, with a 512-byte header, 256-byte blocks and a
        // 1300-byte file: (1300-512)/256*256 = 768, so the 20 cut-off bytes are dropped.
        part.audioBytes = (size - header) / block * block;
        if (perPart && part.audioBytes > perPart) part.audioBytes = perPart;
        if (part.audioBytes == 0) break;
        parts.push_back(part);
        // A G.726 part shorter than the cap must be the last one, so no later file is read.
        if (perPart && part.audioBytes < perPart) break;  // only the last file is not full
    }
    return parts;
}

void RecordingSpool::remove() {
    if (path_.empty()) return;
    removeTree(path_);
    // The spool root is path_ up to its last '/'; it is synced so that the removal is durable.
    const std::string root = path_.substr(0, path_.rfind('/'));
    ::rmdir(root.c_str());  // only when empty
    SyncFolder(root);
    // The lock is released only after the files are gone, so no other process can adopt a
    // half-removed spool.
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
}

}  // namespace pd

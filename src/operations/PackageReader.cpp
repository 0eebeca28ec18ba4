/*
 * Reads ZIP packages through libzip and unpacks chosen entries into a folder, walking folders
 * relative to open descriptors without following links. A scan opens the archive, checks entry
 * count, names, compression methods and total size, and classifies each entry as file, folder or
 * skipped. scanOf keeps the last successful scan, so test, list and unpack of the same path share
 * one open archive. unpack judges every selected size before writing, creates each file new and
 * copies no more than its declared size; each refusal records its reason and entry in refusal_.
 */
#include "operations/PackageReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/LoadedZip.h"  // libzip, loaded when first used

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/Paths.h"

namespace pd {

namespace {

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, ZipCloser>;

struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ArchiveFile = std::unique_ptr<zip_file_t, FileCloser>;

// Owns one descriptor and closes it when destroyed. Move assignment swaps, so the descriptor held
// before closes when the moved-from object dies. release hands the descriptor over without closing
// it.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd_, o.fd_);
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

enum class EntryKind { File, Directory, Skipped };

struct Entry {
    zip_uint64_t index = 0;
    EntryKind kind = EntryKind::Skipped;
    PackageEntry info;
};

// Splits a name into its components; false when the name is unsafe.
bool splitSafe(std::string name, std::vector<std::string>& parts) {
    // Backslashes count as separators, and empty and "." components drop out, so "a\.\b//c" gives
    // a, b, c. A leading slash, a drive letter or any ".." component refuses the name.
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty() || name[0] == '/') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return true;
}

bool isSymlink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
    // Only Unix-made entries carry a file mode, in the upper 16 bits of the external attributes.
    // An entry from another system, or one whose attributes cannot be read, is not treated as a
    // link.
    return opsys == ZIP_OPSYS_UNIX && S_ISLNK(static_cast<mode_t>(attributes >> 16));
}

using Reason = PackageRefusal::Reason;

PackageReader::Result refuse(PackageRefusal& refusal, Reason reason, const std::string& entry = {}) {
    refusal.reason = reason;
    refusal.entry = entry;
    return PackageReader::Result::Refused;
}

// Opens the archive and classifies every entry; Refused at the first reason to refuse.
PackageReader::Result scan(const std::string& path, const PackageLimits& limits, Archive& archive,
                           std::vector<Entry>& entries, PackageRefusal& refusal) {
    refusal = {};
    int error = 0;
    archive.reset(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) return refuse(refusal, Reason::NotAPackage);
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) return refuse(refusal, Reason::NotAPackage);
    if (count > limits.maxEntries)
        return refuse(refusal, Reason::TooManyEntries, std::to_string(limits.maxEntries));
    uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return refuse(refusal, Reason::NotAPackage);
        Entry entry;
        entry.index = i;
        std::string name = st.name;
        if (!splitSafe(name, entry.info.parts)) return refuse(refusal, Reason::Traversal, name);
        bool directory = !name.empty() && (name.back() == '/' || name.back() == '\\');
        entry.info.directory = directory;
        bool encrypted =
            (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        using Skip = PackageEntry::Skip;
        // The first matching reason wins: an encrypted link counts as Encrypted, and a name made
        // only of separators and dots has no parts and counts as Unnamed. Skipped entries stay in
        // the list but are never unpacked.
        entry.info.skipped = entry.info.parts.empty()                         ? Skip::Unnamed
                             : encrypted                                      ? Skip::Encrypted
                             : isSymlink(archive.get(), i)                    ? Skip::Link
                             : entry.info.parts.size() > PackageReader::kMaxDepth ? Skip::TooDeep
                                                                              : Skip::No;
        if (entry.info.skipped != Skip::No) {
            entry.kind = EntryKind::Skipped;
        } else if (directory) {
            entry.kind = EntryKind::Directory;
        } else {
            entry.kind = EntryKind::File;
            // An entry whose size libzip cannot report counts as 0 here, and unpack then accepts
            // it only if it holds no data.
            entry.info.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
            if ((st.valid & ZIP_STAT_COMP_METHOD) &&
                !zip_compression_method_supported(static_cast<zip_int32_t>(st.comp_method), 0))
                return refuse(refusal, Reason::Method, name);
            // Only unskipped files add to the total. The package is refused at the file whose size
            // first pushes the sum above maxTotalBytes.
            total += entry.info.size;
            if (total > limits.maxTotalBytes) return refuse(refusal, Reason::TooLarge, name);
        }
        entries.push_back(std::move(entry));
    }
    return PackageReader::Result::Ok;
}

// A failure that means the tree on disk holds something unexpected (a link, a file where a
// folder belongs, a name given twice): refused. Anything else is a write failure.
PackageReader::Result classify(int err, PackageRefusal& refusal, const std::string& entry) {
    // ELOOP comes from a link met under O_NOFOLLOW, and EEXIST from a name O_EXCL finds taken.
    // errno is set again last, so the caller reads this error and not one left by the work in
    // between.
    if (err == ELOOP || err == ENOTDIR || err == EEXIST || err == EISDIR) {
        refuse(refusal, Reason::Link, entry);
        errno = err;
        return PackageReader::Result::Refused;
    }
    errno = err;
    return PackageReader::Result::WriteFailed;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string name;
    for (const auto& part : parts) name += (name.empty() ? "" : "/") + part;
    return name;
}

// Opens (making it when missing) the folder name inside dir without following a link.
Fd openFolder(int dir, const std::string& name) {
    // A name already present does not stop mkdirat. openat with O_NOFOLLOW then fails on a link
    // standing at the name instead of following it, and that errno reaches classify.
    if (::mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST) return Fd();
    return Fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

struct PackageReader::Scan {
    std::string path;
    Archive archive;
    std::vector<Entry> entries;
};

PackageReader::PackageReader(PackageLimits limits) : limits_(limits) {}
PackageReader::~PackageReader() = default;

PackageReader::Result PackageReader::scanOf(const std::string& packagePath,
                                            const Scan*& result) const {
    result = nullptr;
    // A second call for the same path reuses the open archive and clears the previous refusal. A
    // failed scan is never kept, so asking again scans again.
    if (kept_ && kept_->path == packagePath) {
        refusal_ = {};
        result = kept_.get();
        return Result::Ok;
    }
    kept_.reset();
    auto fresh = std::make_unique<Scan>();
    fresh->path = packagePath;
    Result checked = scan(packagePath, limits_, fresh->archive, fresh->entries, refusal_);
    if (checked != Result::Ok) return checked;
    kept_ = std::move(fresh);
    result = kept_.get();
    return Result::Ok;
}

PackageReader::Result PackageReader::test(const std::string& packagePath) const {
    const Scan* scanned = nullptr;
    return scanOf(packagePath, scanned);
}

PackageReader::Result PackageReader::list(const std::string& packagePath,
                                          std::vector<PackageEntry>& out) const {
    const Scan* scanned = nullptr;
    Result checked = scanOf(packagePath, scanned);
    out.clear();
    if (checked == Result::Ok)
        for (const Entry& entry : scanned->entries) out.push_back(entry.info);
    return checked;
}

PackageReader::Result PackageReader::unpack(
    const std::string& packagePath, const std::string& root,
    const std::function<bool(const PackageEntry&)>& select,
    const std::function<uint64_t(const PackageEntry&)>& capOf) const {
    const Scan* scanned = nullptr;
    Result checked = scanOf(packagePath, scanned);
    if (checked != Result::Ok) return checked;
    zip_t* archive = scanned->archive.get();
    const std::vector<Entry>& entries = scanned->entries;
    // Every size is judged before the first byte is written.
    for (const Entry& entry : entries) {
        // A null select takes every file and a null capOf sets no cap; folders and skipped entries
        // are never capped.
        if (entry.kind != EntryKind::File || (select && !select(entry.info))) continue;
        if (capOf && entry.info.size > capOf(entry.info))
            return refuse(refusal_, Reason::TooLarge, joined(entry.info.parts));
    }

    std::string rootPath = root;
    StripTrailingSeparator(rootPath);
    // The root is made when missing. Opening it with O_NOFOLLOW then refuses a root that is itself
    // a link.
    if (!IsDirectory(rootPath)) CreateDirectoryPath(rootPath);
    Fd rootFd(::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (rootFd.get() < 0) return classify(errno, refusal_, {});

    std::vector<char> buffer(1 << 18);
    // The folder the last file went into, kept open for the next file of the same folder.
    std::vector<std::string> openParts;
    Fd openDir;
    for (const Entry& entry : entries) {
        if (entry.kind == EntryKind::Skipped || (select && !select(entry.info))) continue;
        const std::vector<std::string>& parts = entry.info.parts;
        const std::string name = joined(parts);
        // A folder entry's parts are all folders, and a file's are all but the last: "SD/VC/A.DAT"
        // opens SD, then VC, and creates A.DAT there.
        size_t folders = entry.kind == EntryKind::Directory ? parts.size() : parts.size() - 1;
        const std::vector<std::string> folderParts(parts.begin(), parts.begin() + folders);
        if (openDir.get() < 0 || folderParts != openParts) {
            // The walk starts from a duplicate of the root, so replacing dir step by step never
            // closes rootFd itself.
            Fd dir(::dup(rootFd.get()));
            for (size_t i = 0; i < folders; ++i) {
                Fd next = openFolder(dir.get(), parts[i]);
                if (next.get() < 0) return classify(errno, refusal_, name);
                dir = std::move(next);
            }
            openDir = std::move(dir);
            openParts = folderParts;
        }
        if (entry.kind == EntryKind::Directory) continue;
        const Fd& dir = openDir;

        ArchiveFile in(zip_fopen_index(archive, entry.index, 0));
        if (!in) return refuse(refusal_, Reason::Corrupt, name);
        // Created new: nothing that stands at the name is ever opened for writing.
        Fd out(::openat(dir.get(), parts.back().c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        // A name already written by an earlier entry fails with EEXIST, which classify turns into
        // a refusal.
        if (out.get() < 0) return classify(errno, refusal_, name);
        const uint64_t cap = entry.info.size;  // at most its declared size (and its cap, above)
        zip_uint64_t written = 0;
        for (;;) {
            const uint64_t room = cap - written;
            // Asking for one byte past the room exposes a stream longer than declared. With cap 10
            // and 10 already written, want is 1, and any byte read makes written 11 and refuses
            // the entry.
            const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), room + 1));
            zip_int64_t got = zip_fread(in.get(), buffer.data(), want);
            if (got < 0) return refuse(refusal_, Reason::Corrupt, name);  // CRC, inflate
            if (got == 0) break;
            written += static_cast<zip_uint64_t>(got);
            if (written > cap) return refuse(refusal_, Reason::Corrupt, name);  // more than declared
            // write may put fewer bytes than asked, so it repeats until the whole chunk is
            // written.
            for (zip_int64_t done = 0; done < got;) {
                ssize_t put =
                    ::write(out.get(), buffer.data() + done, static_cast<size_t>(got - done));
                if (put < 0) return Result::WriteFailed;
                done += put;
            }
        }
        // A stream that ends short of its declared size is refused too, so every file unpack
        // completes has exactly that size.
        if (written != entry.info.size) return refuse(refusal_, Reason::Corrupt, name);
        // The descriptor is released first so the destructor does not close it again, and a
        // failing close counts as a write failure.
        if (::close(out.release()) != 0) return Result::WriteFailed;
    }
    return Result::Ok;
}

}  // namespace pd

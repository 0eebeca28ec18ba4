#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pd {

// Reads voice packages (ZIP archives, read with libzip) without trusting them. A package is
// refused as a whole, before anything is written, when
//  - it is not a readable, consistent ZIP archive (missing, truncated, inconsistent directory),
//  - an entry name is absolute ("/x", "C:x"), or holds a ".." component ('\' counts as a
//    separator as well as '/'),
//  - it has more than maxEntries entries, or its entries would unpack to more than
//    maxTotalBytes, or an entry uses a compression method libzip cannot read.
// While unpacking, entries that are symbolic links are not created and encrypted entries are
// skipped (no password is known). Every folder along a path is opened without following links
// and every file is created without following links, so nothing lands outside the root even
// when a link is found there; such a package, and one whose data turn out corrupt (a CRC
// error, more bytes than declared), is refused as well.
// Entries nested deeper than a voice tree can use (more than kMaxDepth name components, as in
// QX2MAIL/SD_VOICE/SD_VC001/MOB001.VM1) are skipped too, so no package can leave a tree too
// deep to remove.
// One reader reads a package's directory once: the archive it last read in full stays open in
// it until the next package or the reader's end, and list, test and unpack of that same path
// use it (the same open file throughout, so a package replaced meanwhile is never read half
// old, half new).
// Contract: any single thread; no messages are shown here (the importer decides).
struct PackageLimits {
    uint64_t maxTotalBytes = 4ull << 30;  // 4 GiB
    int maxEntries = 10000;
};

// Why a package was refused, and the entry it concerns (its name as stored) where one does.
struct PackageRefusal {
    enum class Reason {
        None,
        NotAPackage,     // not a readable, consistent ZIP archive
        Traversal,       // an absolute name or a ".." component
        TooManyEntries,  // more than maxEntries
        TooLarge,        // the entries would unpack to more than maxTotalBytes, or an entry is
                         // larger than the cap its caller gave it
        Method,          // a compression method that cannot be read
        Link,            // a link found on the way (in the root or among the entries unpacked)
        Corrupt,         // a CRC error, more or fewer bytes than declared
    };
    Reason reason = Reason::None;
    std::string entry;
};

// One entry of a package as the reader classifies it.
struct PackageEntry {
    enum class Skip { No, Encrypted, Link, TooDeep, Unnamed };
    std::vector<std::string> parts;  // path components below the root
    bool directory = false;
    uint64_t size = 0;  // declared uncompressed size of a file
    Skip skipped = Skip::No;
};

class PackageReader {
public:
    static constexpr size_t kMaxDepth = 4;

    enum class Result {
        Ok,
        Refused,      // not a valid or not a safe package (message 10393 for the user)
        WriteFailed,  // the unpack root could not be written; errno tells why
    };

    explicit PackageReader(PackageLimits limits = {});
    ~PackageReader();

    // The whole check above, reading the archive's directory only.
    Result test(const std::string& packagePath) const;
    // test, and the entries as classified (only when Ok).
    Result list(const std::string& packagePath, std::vector<PackageEntry>& entries) const;
    // test, then every accepted entry for which select answers true (all without select) into
    // root (a folder, created when missing), with its folder structure. Each file is created
    // new (O_EXCL | O_NOFOLLOW): a name that already stands in the tree is refused, never
    // written through. With capOf, an entry whose declared size is above its cap is refused
    // (TooLarge) before any byte of it is written, and no entry is read past its cap. On
    // Refused or WriteFailed, whatever was written stays below root for the caller to remove.
    Result unpack(const std::string& packagePath, const std::string& root,
                  const std::function<bool(const PackageEntry&)>& select = {},
                  const std::function<uint64_t(const PackageEntry&)>& capOf = {}) const;

    // Why the last call answered Refused.
    const PackageRefusal& refusal() const { return refusal_; }

private:
    struct Scan;  // an archive open and its entries as classified
    // The scan of packagePath: the one kept when it is that path's, else a new one (kept when
    // it is Ok). Refused with refusal_ set when the package is refused.
    Result scanOf(const std::string& packagePath, const Scan*& scan) const;

    PackageLimits limits_;
    mutable PackageRefusal refusal_;
    mutable std::unique_ptr<Scan> kept_;
};

}  // namespace pd

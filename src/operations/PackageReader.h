#pragma once
#include <cstdint>
#include <string>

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
// Contract: any single thread; no messages are shown here (the importer decides).
struct PackageLimits {
    uint64_t maxTotalBytes = 4ull << 30;  // 4 GiB
    int maxEntries = 10000;
};

class PackageReader {
public:
    enum class Result {
        Ok,
        Refused,      // not a valid or not a safe package (message 10393 for the user)
        WriteFailed,  // the unpack root could not be written; errno tells why
    };

    explicit PackageReader(PackageLimits limits = {}) : limits_(limits) {}

    // The whole check above, reading the archive's directory only.
    Result test(const std::string& packagePath) const;
    // test, then every accepted entry into root (a folder, created when missing), with its
    // folder structure. On Refused or WriteFailed, whatever was written stays below root for
    // the caller to remove.
    Result unpack(const std::string& packagePath, const std::string& root) const;

private:
    PackageLimits limits_;
};

}  // namespace pd

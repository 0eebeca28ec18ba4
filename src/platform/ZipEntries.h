#pragma once
#include <map>
#include <string>
#include <vector>

namespace pd {

// Reads every file entry of a ZIP archive into memory, with zlib alone (no ZIP library), for
// the program's own archives that are read at every start (the resource modules): entries
// stored or deflated, no encryption, no ZIP64, the archive at most 256 MB. Folder entries
// (names ending in '/') are left out. Each entry's size and CRC-32 are checked.
// Returns false with a short reason in *error (when given) for a file that cannot be read, is
// no such archive or holds an entry outside these rules; entries then stays empty.
// Contract: any thread; blocking file I/O.
bool ReadZipEntries(const std::string& path,
                    std::map<std::string, std::vector<unsigned char>>& entries,
                    std::string* error = nullptr);

}  // namespace pd

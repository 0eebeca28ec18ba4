#pragma once
#include <string>

namespace pd {

// File attribute presets of the store. "Protected" is read-only (no write permission bits)
// plus, on FAT/exFAT mounts, the DOS hidden and archive attributes; "normal" gives the owner
// write permission back and clears the DOS attributes. Elsewhere hidden and archive do not
// exist and are skipped without failing.
// Contract: any thread; return true on success, false with errno set on failure.
bool SetProtected(const std::string& path, bool on);
bool SetReadOnly(const std::string& path, bool on);
// Marks a folder hidden where the file system knows the attribute (FAT); true elsewhere.
bool SetHidden(const std::string& path);
bool IsReadOnly(const std::string& path);

}  // namespace pd

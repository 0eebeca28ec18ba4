#pragma once
#include <cstdint>
#include <string>

namespace pd {

// Facts about the file system that holds a path.
// Contract: any thread; none of these shows a message.

// What FreeBytes answers for a file system that reports no size at all (some FUSE mounts):
// unknown, so the free-space rules let a copy try (a full disk then fails it with ENOSPC).
constexpr uint64_t kFreeBytesUnknown = UINT64_MAX;

// Free bytes of the file system holding path that this user may fill: the blocks available
// to unprivileged users, without those reserved for root. kFreeBytesUnknown when the file
// system reports a total size of 0; 0 when the query fails.
uint64_t FreeBytes(const std::string& path);
// The same from statvfs's numbers (blocks, available blocks, fragment size).
uint64_t FreeBytesOf(uint64_t totalBlocks, uint64_t availableBlocks, uint64_t fragmentSize);

// True when the path lies on a removable device: the block device's "removable" flag, or an
// SD/MMC or USB device (sysfs). False when unknown.
bool IsRemovableDrive(const std::string& path);

// Write test of the folder itself (a card root): makes a unique "DMY" file there and removes
// it; the errno of the failure, 0 when it could be written. "@" (the placeholder card) is 0.
int DriveWriteError(const std::string& path);
// Whether the card is write-protected: the write test fails with EROFS or ENOTDIR. A folder
// the user may not write (EACCES, EPERM) is not write protection: writes there fail with
// "access denied" (10045) where they are tried. The text "@" yields no.
bool IsDriveReadOnly(const std::string& path);

}  // namespace pd

#pragma once
#include <cstdint>
#include <string>

namespace pd {

// Facts about the file system that holds a path.
// Contract: any thread; none of these shows a message.

// Free bytes of the file system holding path (all free blocks, not only those available to
// this user, as the store's free-space rules expect). 0 when the query fails.
uint64_t FreeBytes(const std::string& path);

// True when the path lies on a removable device: the block device's "removable" flag, or an
// SD/MMC or USB device (sysfs). False when unknown.
bool IsRemovableDrive(const std::string& path);

// Write test of the folder itself (a card root): makes a unique "DMY" file there and removes
// it. Yes when that fails with EACCES, EPERM, EROFS or ENOTDIR; other failures count as
// writable. The text "@" (the placeholder card) yields no.
bool IsDriveReadOnly(const std::string& path);

}  // namespace pd

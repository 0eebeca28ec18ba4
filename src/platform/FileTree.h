#pragma once
#include <string>
#include <vector>

namespace pd {

// Deletes a folder with everything in it. Each entry gets its write permission back first,
// so read-only files go too. Symbolic links are removed, never followed. Stops at the first
// entry that cannot be removed, or a folder that cannot be read, and returns false (what was
// deleted stays deleted); returns true once the folder is gone (also when it never existed).
// An empty path returns false at once.
bool removeTree(const std::string& folder);

// Copies a file's bytes over target (created or emptied); with sync, the copy is on the disk
// (fsync) before it returns. False when either cannot be opened or a read, write or sync
// fails; errno tells why. Writes go through fileops (recordable).
bool copyFile(const std::string& source, const std::string& target, bool sync = false);

// Puts source's bytes in place of target's as safely as the disk allows: written beside the
// target and renamed over it; when there is no room for a second copy, rewritten in place
// (never truncated first) and cut to source's length. The new bytes are synced before the
// rename and the folder after it. False when target is unchanged or when the in-place rewrite
// failed part-way.
bool replaceFile(const std::string& source, const std::string& target);
// The same with the bytes given in memory.
bool replaceFileWith(const std::vector<char>& bytes, const std::string& target);

}  // namespace pd

#pragma once
#include <string>

namespace pd {

// Creates a new, empty file beside finalPath under a name of its own
// (".<name>.<random>.new", which the store's check counts as the leftover of an interrupted
// write), opened for writing with O_CREAT | O_EXCL | O_NOFOLLOW: nothing that already stands
// at any name (a file, a symbolic or hard link) is ever opened or written through. The caller
// writes the file, closes it and renames temporaryPath onto finalPath (or unlinks it).
// Returns the descriptor, or -1 with errno set (temporaryPath is then empty).
// Contract: any thread; the file gets mode 0666 less the umask.
int CreateFreshFile(const std::string& finalPath, std::string& temporaryPath);

}  // namespace pd

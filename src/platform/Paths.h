#pragma once
#include <string>

namespace pd {

// Path helpers of the POSIX layer. A card root or folder path "with its separator" ends in
// '/'. All functions are thread-safe and do no I/O unless said.

// Appends '/' unless the path already ends in one. "" stays "".
void EnsureTrailingSeparator(std::string& path);
// Removes one final '/' unless the path is exactly "/".
void StripTrailingSeparator(std::string& path);

// Creates every missing folder along path (like mkdir -p); each folder created is marked
// hidden where the file system knows the attribute. Returns the success of the last creation
// attempt: false when nothing had to be created or the last mkdir failed (errno set).
bool CreateDirectoryPath(const std::string& path);

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
// Size of a regular file, or -1 when it cannot be queried.
long long FileSize(const std::string& path);

// The name under which folder holds name, matching without regard to ASCII case (a card
// mounted with lower-case short names, a copy made on another system): name itself when it
// exists as written or when nothing matches (so new files get the name as written); else the
// first entry that matches. folder may end in '/' or not. Inside an open FolderNameIndex a
// folder is read once for all the names looked for in it (see platform/FolderNameIndex.h).
std::string NameInFolder(const std::string& folder, const std::string& name);
// folder + '/' + NameInFolder(folder, name), without a doubled separator.
std::string PathInFolder(const std::string& folder, const std::string& name);
// Whether two names are equal without regard to ASCII case.
bool SameNameIgnoringCase(const std::string& a, const std::string& b);

// The private per-user working folder (mode 0700), ending in '/': $XDG_RUNTIME_DIR/pocketdeck/
// or $TMPDIR (else /tmp)/pocketdeck-<uid>/. Created on first call; when an existing folder is
// not owned by this user or is open to others, a fresh unpredictable folder is made instead.
// The working folders of the store ("Tavelle/Delete/" ...) live below it.
std::string PrivateTempRoot();

// The folder of the running executable, ending in '/'.
std::string ExecutableFolder();

// The local store's card root, ending in '/': $POCKETDECK_STORE when set; else the
// executable's folder when it is writable; else $XDG_DATA_HOME (or ~/.local/share)
// "/Tavelle Pocketdeck/", created when missing.
std::string LocalStoreRoot();

// The user's home folder, ending in '/'.
std::string HomeFolder();

}  // namespace pd

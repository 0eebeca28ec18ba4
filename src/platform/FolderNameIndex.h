#pragma once
#include <string>
#include <vector>

namespace pd {

// Finding a name in any case (NameInFolder) without asking the disk for every name. While an
// index is open, a folder below one of its roots is read once, at the first name looked for
// in it; later names are answered from that list: a name the list holds as written, or that
// it holds in no case, is answered as written without a system call; a name it holds only in
// another case is answered with that name once the disk confirms it still exists (a name
// removed since is forgotten). So an index may be opened only on folders that nothing but
// this process changes while it is open, and that this process changes only through names
// as NameInFolder gave them: the store under its lock (StoreTransaction), a private unpack
// folder once it is written. A file another program makes meanwhile under a name that
// differs only in case from the one looked for is then not seen until the index closes.
// Indexes nest: a folder stays indexed while any open index covers it; its list is dropped
// when the last one closes.
// Contract: any thread (one lock); an index closes on the thread that opened it.
class FolderNameIndex {
public:
    // roots: folder paths (with or without the final '/'); a folder is covered when its path,
    // as NameInFolder is given it, starts with one of them.
    explicit FolderNameIndex(std::vector<std::string> roots);
    ~FolderNameIndex();
    FolderNameIndex(const FolderNameIndex&) = delete;
    FolderNameIndex& operator=(const FolderNameIndex&) = delete;

    // For NameInFolder: false when no open index covers folder (ending in '/'); else true,
    // with found the name under which folder holds name (see above), or empty when it holds
    // it in no other case (name as written is the answer).
    static bool lookUp(const std::string& folder, const std::string& name, std::string& found);
    // How many times an open index read a folder (for tests and profiles).
    static int foldersRead();

private:
    std::vector<std::string> roots_;
};

}  // namespace pd

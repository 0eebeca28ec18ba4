#pragma once
#include <string>
#include <vector>

#include "storage/StoreLock.h"

namespace pd {

class FolderInterface;

// The start of every operation that writes a store: takes the store's lock (StoreLock; held
// until the scope ends) and makes sure the folders the operation works on are the files on
// disk, not a copy read before another program changed them.
//  - Stale::Reload: a folder changed on disk is read again and the operation goes on (it
//    names tracks by number or only adds tracks: import, paste, title, lock).
//  - Stale::Refuse: a folder changed on disk is read again and the operation is refused with
//    message 20002 (it names tracks by the list positions the user saw, which may now be
//    other tracks: delete, move, sort, undo). The caller refreshes its list.
// ok() is false when the lock was refused (message 20001) or the operation must not go on;
// the caller then writes nothing. Folders may be nullptr (skipped).
// Contract: user-interface thread; the folders must outlive the scope.
class StoreWriteScope {
public:
    enum class Stale { Reload, Refuse };
    StoreWriteScope(const std::string& cardRoot, const std::vector<FolderInterface*>& folders,
                    Stale stale);
    bool ok() const { return ok_; }

private:
    StoreLock lock_;
    bool ok_ = false;
};

}  // namespace pd

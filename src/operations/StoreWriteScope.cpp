/*
 * Takes the card's store lock, then reloads every given folder that changed on disk. ok_ is set
 * only when the lock is held and, under Stale::Refuse, no folder changed.
 */
#include "operations/StoreWriteScope.h"

#include "base/ErrorReport.h"
#include "storage/FolderInterface.h"

namespace pd {

StoreWriteScope::StoreWriteScope(const std::string& cardRoot,
                                 const std::vector<FolderInterface*>& folders, Stale stale)
    : lock_(cardRoot) {
    if (!lock_.held()) return;
    bool changed = false;
    // Every folder is checked, not only those before the first change.
    for (FolderInterface* folder : folders)
        if (folder && folder->reloadIfChanged()) changed = true;
    if (changed && stale == Stale::Refuse) {
        ReportError(20002);
        return;
    }
    ok_ = true;
}

}  // namespace pd

/*
 * Sets or clears one track's lock inside a store transaction. It returns 0 when the transaction
 * fails, the track is not found, or the record write fails (the folder is then reread), and 1
 * otherwise.
 */
#include "operations/TrackLock.h"

#include "storage/VoiceFolder.h"

namespace pd {

int setTrackLock(VoiceFolder& folder, const std::string& cardRoot, const TrackIdentity& seen,
                 bool on) {
    StoreTransaction change(cardRoot, {&folder}, StoreTransaction::Stale::Reload);
    if (!change.ok()) return 0;
    const int n = change.find(folder, seen);
    if (n == 0) return 0;
    const int failures = folder.tkm().writeFailures();
    folder.setLock(n, on);
    if (folder.tkm().writeFailures() != failures) {
        folder.reload();
        return 0;
    }
    return 1;
}

}  // namespace pd

#pragma once
#include <string>

#include "storage/StoreTransaction.h"

namespace pd {

class VoiceFolder;

// Locking or unlocking the track the user saw (the tool's lock and unlock, a lock toggle):
// through the store's door, naming the track by identity. Results: 1 stored; 0 refused
// (20001 the store is being changed by another program, 20002 the track changed or is gone
// since it was shown; nothing written) or the record could not be written (its message shown,
// the folder read again).
// Contract: user-interface thread only.
int setTrackLock(VoiceFolder& folder, const std::string& cardRoot, const TrackIdentity& seen,
                 bool on);

}  // namespace pd

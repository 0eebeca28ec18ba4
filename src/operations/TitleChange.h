#pragma once
#include <string>

#include "storage/StoreTransaction.h"

namespace pd {

class VoiceFolder;

// Storing a new title for a track, as the in-place title editor finishes an edit: the title
// that KanaMode selects (1: title1, 0: title2) is the one changed.
// Contract: user-interface thread only; texts are bytes in the store's code page.

// The most bytes the edited title may hold: 250 minus the other title's length, at most 200.
int titleLimit(VoiceFolder& folder, int n);

// Checks and stores text as track n's title and records the undo point (kind 1, the old
// text). Refused (result 0, nothing stored, the previous undo point stays): a text longer
// than titleLimit (no message: the editor never lets one through), or, when LanguageCode is
// 2 and KanaMode is 1, a text with a double-byte character (message 10038). Failed (result
// 0, no undo point): the record could not be written (the folder is read again). Result 1.
int changeTitle(VoiceFolder& folder, const std::string& cardRoot, int n, const std::string& text);
// The same for the track the user saw (the title editor, whose edit may outlast a change by
// another program): refused with message 20002 when that track changed or is gone.
int changeTitle(VoiceFolder& folder, const std::string& cardRoot, const TrackIdentity& seen,
                const std::string& text);

}  // namespace pd

#pragma once
#include <string>

#include "storage/TrackTypes.h"

namespace pd {

// The track information of a voice object file read from the file itself, for a record that
// was lost (a track file cut short): codec and mode from the 512-byte voice header (codec name
// at offset 26, quality level at 36) or from the first G.726 frame (FF F0, frame length 102 or
// 202 words); header and data bytes from the file's length; the duration at the codec's
// nominal byte rate. No titles, no date, not locked. False when the file says neither (no
// header, unknown codec name, unreadable).
// Contract: any thread; reads the file only.
bool trackInfoFromVoiceFile(const std::string& path, TrackInfo& info);

}  // namespace pd

#pragma once
#include "audio/TrackStream.h"

namespace pd {

// A TRC track: one voice object file, blocks of whole 160-sample frames after the file
// header. SP: 8000 Hz, 528-byte blocks, 105325 / 192 bytes a second; FQ: 8000 Hz, 512-byte
// blocks, 914.2857142857142 bytes a second; any other mode (HQ): 12000 Hz, 512-byte blocks,
// 12800 / 7 bytes a second. The length limit is the track's fileBytes. Contract as
// TrackStream.
class TrcTrackStream : public OneFileTrackStream {
public:
    uint32_t Setup(const TrackHolder& track) override;
};

}  // namespace pd

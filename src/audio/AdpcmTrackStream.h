#pragma once
#include "audio/TrackStream.h"

namespace pd {

// An ADPCM2 track: one voice object file, 512-byte blocks after the file header. The stored
// byte rate counts each block's 2 priming bytes: LP 6400 Hz at 1600 x 512 / 510 bytes a
// second, SP 8000 Hz at 4000 x 512 / 510, any other mode (HQ) 16000 Hz at 8000 x 512 / 510.
// The length limit is the track's dataBytes. Contract as TrackStream.
class AdpcmTrackStream : public OneFileTrackStream {
public:
    uint32_t Setup(const TrackHolder& track) override;
};

}  // namespace pd

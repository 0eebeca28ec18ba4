#pragma once
#include <cstdint>
#include <string>

#include "storage/TrackHolder.h"

namespace pd {

// A source of decoded 16-bit mono PCM (native byte order) for playback: what the streaming
// engine needs of the decoder service. The program's DecoderService implements it; tests use
// fakes.
//
// Lifecycle: Open (inactive) -> Start (active) -> Read / Seek ... -> Stop (inactive, file
// closed). Open may be called again whenever the engine is not playing.
// Threads: Open and SampleRate run on the user-interface thread before a worker drains the
// source; Start and Read run on the worker; Seek and Stop may come from either thread. The
// implementation serialises Seek, Read and Stop, so a seek never lands inside a read and a
// stop never closes the file under one.
class PcmDecoder {
public:
    virtual ~PcmDecoder() = default;

    // Prepares decoding of track without opening any file. False when the track's codec is not
    // playable or its decoder cannot be set up.
    virtual bool Open(const TrackHolder& track) = 0;
    // The sample rate in Hz of the open track, 0 when there is none.
    virtual uint32_t SampleRate() const = 0;
    // Becomes active and opens the track at ms milliseconds; false when that fails (the
    // source is active all the same; Read then returns 0).
    virtual bool Start(uint32_t ms) = 0;
    // Moves to ms milliseconds; false while inactive or when the position is beyond the track.
    virtual bool Seek(uint32_t ms) = 0;
    // Fills buffer with up to bytes bytes of PCM and returns how many, exactly bytes while the
    // track lasts. The request that reaches the end returns 0, even when it has already
    // written part of the buffer (those bytes are valid PCM). 0 while inactive.
    virtual uint32_t Read(uint8_t* buffer, uint32_t bytes) = 0;
    // Becomes inactive and closes the track.
    virtual void Stop() = 0;
};

}  // namespace pd

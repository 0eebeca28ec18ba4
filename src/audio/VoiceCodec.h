#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "storage/TrackTypes.h"

namespace pd {

// One codec behind the decoder service: turns one stored block of a track into 16-bit signed
// mono PCM at the mode's sample rate, and (for making packages) PCM into stored blocks.
// `mode` is the track's RecordingMode. One object serves one stream at a time; not
// thread-safe. The base is neutral: its inits succeed and it codes nothing.
class VoiceCodec {
public:
    virtual ~VoiceCodec() = default;
    // Prepares decoding in mode; false when the codec cannot be used (the track does not open).
    virtual bool InitDecoder(int mode);
    // Prepares encoding in mode; false when the codec cannot be used.
    virtual bool InitEncoder(int mode);
    // Decodes one stored block (byteCount bytes, usually a full block; a short last block is
    // fine; anything beyond one block is ignored) into samplesOut and returns the samples
    // produced. samplesOut must hold the mode's samples per block (at most 7680). Any bytes
    // are valid input.
    virtual int Decode(const uint8_t* bytes, int16_t* samplesOut, int byteCount);
    // Encodes sampleCount samples at the mode's rate, keeps what does not fill a block, and
    // writes the stored blocks completed so far to bytesOut (room: EncodeBound(sampleCount)).
    // sampleCount 0 ends the stream: the rest is padded with silence and written as a last,
    // possibly short, block. Returns the bytes written.
    virtual int Encode(const int16_t* samples, uint8_t* bytesOut, int sampleCount);

    // Room Encode needs for sampleCount samples (after a successful InitEncoder).
    size_t EncodeBound(size_t sampleCount) const {
        return (sampleCount / blockSamples_ + 2) * blockBytes_;
    }

protected:
    // Set by InitEncoder: samples and bytes of one stored block.
    size_t blockSamples_ = 1;
    size_t blockBytes_ = 0;
};

// The adapter for a codec (AdpcmCodec, G726Codec, TrcCodec), or the neutral base for the
// others.
std::unique_ptr<VoiceCodec> MakeVoiceCodec(CodecType codec);

// Sample rate of a codec in a mode (ADPCM2 LP 6400, SP 8000, other 16000; TRC HQ 12000,
// other 8000; G.726 8000); 0 for a codec that is not playable.
int CodecSampleRate(CodecType codec, RecordingMode mode);
// Size of one stored block (ADPCM2 512; TRC SP 528, other 512; G.726 LP 204, other 404);
// 0 for a codec that is not playable.
int CodecBlockBytes(CodecType codec, RecordingMode mode);

// Encodes a whole track: InitEncoder(mode), all samples, end of stream. Empty on failure.
std::vector<uint8_t> EncodeAll(VoiceCodec& codec, RecordingMode mode,
                               const std::vector<int16_t>& samples);
// Decodes stored audio block by block (blockBytes each, the last may be short) after
// InitDecoder(mode). Empty when the init fails.
std::vector<int16_t> DecodeAll(VoiceCodec& codec, RecordingMode mode,
                               const std::vector<uint8_t>& stored, int blockBytes);

}  // namespace pd

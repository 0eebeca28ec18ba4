#pragma once
#include <string>
#include <vector>

#include "audio/VoiceCodec.h"
#include "codecs/TrcApi.h"

namespace pd {

// TRC through the separately loaded codec library (codecs/TrcApi.h), 160-sample frames.
// Frames are 11 bytes in SP, 18 in FQ, 24 otherwise (HQ); a stored block is 48 SP frames
// (528 bytes) or 28 FQ frames / 21 HQ frames followed by 8 filler bytes 0xFF (512 bytes).
// The library is loaded by the first init from TrcLibraryPath() and unloaded by the
// destructor. Not thread-safe; the library itself holds one decoder and one encoder per
// process, so one TrcCodec at a time should decode (and one encode).
class TrcCodec : public VoiceCodec {
public:
    TrcCodec() = default;
    ~TrcCodec() override;
    TrcCodec(const TrcCodec&) = delete;
    TrcCodec& operator=(const TrcCodec&) = delete;

    // Loads the library (when it cannot be loaded: the message box "Can't load trc.dll",
    // false), looks up its functions (a required one missing: false), sets the optional
    // volume once to (1024, 64) and starts the decoder.
    bool InitDecoder(int mode) override;
    // Loads the library as above and starts its encoder for the mode's frame size.
    bool InitEncoder(int mode) override;
    // Walks the block: a byte of 0xC0 or above starts filler (skipped by 22 bytes in SP, 8
    // otherwise); any other byte starts a frame, decoded into the next 160 samples. Stops when
    // less than one frame remains. Returns a multiple of 160.
    int Decode(const uint8_t* bytes, int16_t* samplesOut, int byteCount) override;
    int Encode(const int16_t* samples, uint8_t* bytesOut, int sampleCount) override;

private:
    bool load();
    void setMode(int mode);
    int flushBlock(uint8_t* out, bool withFiller);

    void* handle_ = nullptr;
    TrcInitDecoderFn initDecoder_ = nullptr;
    TrcDecodeFn decode_ = nullptr;
    TrcInitEncoderFn initEncoder_ = nullptr;
    TrcEncodeFn encode_ = nullptr;
    TrcSetVolumeFn setVolume_ = nullptr;

    int frameBytes_ = 24;
    int fillerSkip_ = 8;
    int framesPerBlock_ = 21;
    int fillerBytes_ = 8;
    std::vector<uint8_t> frames_;  // encoded frames of the block being filled
};

// Where the TRC library is loaded from: $POCKETDECK_TRC when set and not empty, else
// "trc.so" in the executable's folder.
std::string TrcLibraryPath();

}  // namespace pd

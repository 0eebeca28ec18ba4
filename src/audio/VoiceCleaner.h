#pragma once
#include <cstddef>
#include <cstdint>

struct SpeexPreprocessState_;

namespace pd {

// Makes a quiet, noisy voice easy to hear with speexdsp's speech preprocessor: steady
// background noise is suppressed (up to 30 dB) and an automatic gain brings speech towards a
// comfortable level (at most +30 dB, rising by at most 12 dB a second and falling fast). The
// gain adapts only on frames the preprocessor judges to be speech, so pauses do not pump up
// the noise.
//
// Units: frames of frameSamples() samples (20 ms) of 16-bit mono PCM, processed in place with
// no delay. Threads: one thread at a time. Ownership: owns the preprocessor state. Failure: a
// state that cannot be made leaves the frames as they are.
class VoiceCleaner {
public:
    explicit VoiceCleaner(uint32_t sampleRate);
    ~VoiceCleaner();
    VoiceCleaner(const VoiceCleaner&) = delete;
    VoiceCleaner& operator=(const VoiceCleaner&) = delete;

    size_t frameSamples() const { return frame_; }
    // Cleans one frame of exactly frameSamples() samples in place.
    void process(int16_t* frame);

private:
    size_t frame_;
    SpeexPreprocessState_* state_ = nullptr;
};

}  // namespace pd

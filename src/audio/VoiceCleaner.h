#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

struct SpeexPreprocessState_;

namespace pd {

// Makes a quiet, noisy voice easy to hear.
//
// When the message's speech loudness is known (SpeechLoudness.h, measured over the whole
// message before it plays), a fixed gain brings it to the target level from the first sample
// on, held under full scale by a peak limiter (instant attack, release 20 dB a second). After
// it, speexdsp's speech preprocessor suppresses steady background noise (up to 30 dB) and its
// automatic gain only evens out changes inside the message (at most +6 dB, rising by at most
// 6 dB a second, falling fast).
// Without a known loudness the automatic gain does the whole work: it brings speech towards a
// comfortable level (at most +30 dB, rising by at most 12 dB a second), so the first seconds
// of a quiet message stay quiet.
// Either way the automatic gain adapts only on frames the preprocessor judges to be speech,
// so pauses do not pump up the noise.
//
// Units: frames of frameSamples() samples (20 ms) of 16-bit mono PCM, processed in place with
// no delay; loudness in LUFS. Threads: one thread at a time. Ownership: owns the preprocessor
// state. Failure: a state that cannot be made leaves the frames as they are but for the fixed
// gain.
class VoiceCleaner {
public:
    explicit VoiceCleaner(uint32_t sampleRate, std::optional<double> speechLufs = std::nullopt);
    ~VoiceCleaner();
    VoiceCleaner(const VoiceCleaner&) = delete;
    VoiceCleaner& operator=(const VoiceCleaner&) = delete;

    size_t frameSamples() const { return frame_; }
    // The fixed gain in dB (0 without a known loudness).
    double fixedGainDb() const { return fixedGainDb_; }
    // Cleans one frame of exactly frameSamples() samples in place.
    void process(int16_t* frame);

private:
    void applyFixedGain(int16_t* frame);

    size_t frame_;
    double fixedGainDb_ = 0;
    float fixedGain_ = 1.0f;
    float applied_ = 1.0f;      // the gain the limiter let through on the last frame
    float releaseStep_ = 1.0f;  // the limiter's largest rise a frame
    SpeexPreprocessState_* state_ = nullptr;
};

}  // namespace pd

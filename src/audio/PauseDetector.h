#pragma once
#include <cstddef>
#include <cstdint>

namespace pd {

// Tells pauses from speech, one 20 ms frame at a time: the decision skip-silence plays by
// (SilenceGate) and the overview strip draws by (PeakEnvelope). Each frame's level (RMS in
// dBFS) is compared with a threshold 8 dB above a noise-floor estimate (never below
// -50 dBFS). The floor follows the quietest frames at once and rises by 0.5 dB a second, so
// steady street noise counts as a pause. Hysteresis: a pause starts with the first frame below
// the threshold and ends only with a frame 4 dB above it.
//
// The lengths that make a pause long enough to shorten, and what is kept of it, live here too
// so that what is drawn is what is skipped.
// Units: samples of 16-bit mono PCM. Threads: one thread at a time. Failure: none.
class PauseDetector {
public:
    // A pause is shortened when it lasts longer than this; each end keeps kKeepMs.
    static constexpr uint32_t kLongPauseMs = 600;
    static constexpr uint32_t kKeepMs = 125;

    explicit PauseDetector(uint32_t sampleRate);

    size_t frameSamples() const { return frame_; }
    // Classifies one frame (fewer samples only for a track's last one): true for a pause.
    bool quiet(const int16_t* frame, size_t count);
    // Back to speech with the floor kept (a jump).
    void endPause() { inPause_ = false; }
    bool inPause() const { return inPause_; }

private:
    size_t frame_;
    double floorDb_ = -60.0;
    double floorRisePerFrame_;
    bool inPause_ = false;
};

}  // namespace pd

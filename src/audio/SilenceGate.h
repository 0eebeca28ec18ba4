#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/PauseDetector.h"

namespace pd {

// Shortens long pauses in speech. The PCM comes in frames of 20 ms; PauseDetector tells each
// frame's pause from speech (a threshold over a rising noise floor, with hysteresis).
//
// A pause of up to 0.6 s passes unchanged. A longer one keeps its first and its last 125 ms
// (so the end of a word and the lead-in of the next are never cut) and drops the middle; the
// kept head fades out and the kept tail fades in over 20 ms, so the splice makes no click.
// Speech frames always pass unchanged, in order.
//
// Latency: a pause is held back until it ends or proves long (at most 0.6 s of samples, held()
// says how many). Units: samples of 16-bit mono PCM at the rate given to the constructor.
// Threads: one thread at a time (the playback worker). Failure: none.
class SilenceGate {
public:
    explicit SilenceGate(uint32_t sampleRate);

    size_t frameSamples() const { return frame_; }
    // Takes one frame of frameSamples() samples (fewer only for a track's last one) and
    // appends what may be played now to out.
    void push(const int16_t* frame, size_t count, std::vector<int16_t>& out);
    // Appends the held samples as if speech followed (the track ended or the gate is switched
    // off) and starts over in speech.
    void release(std::vector<int16_t>& out);
    // Forgets everything (a jump): held samples are dropped without counting.
    void reset();

    size_t held() const { return pause_.size(); }
    // Samples dropped since construction.
    uint64_t dropped() const { return dropped_; }

private:
    void emitHead(std::vector<int16_t>& out);
    void emitTail(std::vector<int16_t>& out);

    PauseDetector detector_;
    size_t frame_;
    size_t longPause_;  // samples a pause must exceed to be shortened
    size_t keep_;       // samples kept at each end of a long pause
    size_t fade_;
    bool inPause_ = false;
    bool longMode_ = false;  // the head of the current pause has gone out
    std::vector<int16_t> pause_;
    uint64_t dropped_ = 0;
};

}  // namespace pd

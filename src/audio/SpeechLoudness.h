#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "audio/PcmDecoder.h"

namespace pd {

// The speech loudness of a whole message: EBU R 128 integrated loudness (libebur128), whose
// gates leave out pauses and silence, so a message with long pauses measures as loud as its
// words. Units: LUFS (dB relative to full scale, K-weighted).
//
// kSpeechTargetLufs is the level clear voice brings speech to: the loudness of a message
// spoken at a normal distance from the recorder. SpeechGainDb is the fixed gain that brings a
// message of the given loudness there: never below 0 dB (a normal or loud message is not made
// louder) and at most kMaxSpeechGainDb.
constexpr double kSpeechTargetLufs = -18.0;
constexpr double kMaxSpeechGainDb = 40.0;
double SpeechGainDb(double speechLufs);

// Accumulates 16-bit mono PCM of one rate. Threads: one at a time. Failure: a meter that
// cannot be set up measures nothing (result empty).
class SpeechLoudnessMeter {
public:
    explicit SpeechLoudnessMeter(uint32_t sampleRate);
    ~SpeechLoudnessMeter();
    SpeechLoudnessMeter(const SpeechLoudnessMeter&) = delete;
    SpeechLoudnessMeter& operator=(const SpeechLoudnessMeter&) = delete;

    void add(const int16_t* samples, size_t count);
    // The integrated loudness so far; empty when nothing rose above the silence gate.
    std::optional<double> result() const;

private:
    struct State;
    State* state_ = nullptr;
};

// Opens track on decoder (which must not be playing), decodes it from the start to its end
// and measures it. Empty when the track cannot be decoded or is silent. The decoder is
// stopped afterwards. Threads: the caller's; takes as long as decoding the whole track.
std::optional<double> MeasureSpeechLoudness(PcmDecoder& decoder, const TrackHolder& track);

}  // namespace pd

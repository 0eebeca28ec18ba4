#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "audio/ListeningOptions.h"
#include "audio/PcmDecoder.h"

namespace pd {

class SilenceGate;
class VoiceCleaner;

// The listening chain between the decoder and the sound buffer:
//   decoder -> 20 ms frames -> VoiceCleaner (clear voice) -> SilenceGate (skip silence)
//           -> libsonic (speed with the pitch kept) -> sound buffer.
// With plain options every stage passes the PCM through unchanged (libsonic copies at 1.0x),
// so switching options mid-track never repeats or drops audio: a change takes effect at the
// next fill (one buffer half), and whatever a stage holds flows on.
//
// Time: output is wall time; trackSamples() maps it back to track time, the samples of the
// track that the output handed out so far covers (dropped pauses count as covered once
// dropped; what the stages still hold does not). It is exact at 1.0x and within the stages'
// latency (tens of ms) otherwise, and exact once the track is drained.
//
// Clear voice levels the message from its first sample when its speech loudness (LUFS, see
// SpeechLoudness.h) is given before it plays; without one its automatic gain starts from none.
//
// Threads: setOptions, options and setSpeechLoudness from any thread (atomic); begin, fill and trackSamples on
// the playback worker only. Ownership: owns its stages; borrows the decoder for one fill.
// Units: samples of 16-bit mono PCM at the rate given to begin. Failure: a stage that cannot
// be set up passes its input through.
class SpeechProcessor {
public:
    SpeechProcessor();
    ~SpeechProcessor();
    SpeechProcessor(const SpeechProcessor&) = delete;
    SpeechProcessor& operator=(const SpeechProcessor&) = delete;

    void setOptions(const ListeningOptions& options);
    ListeningOptions options() const;
    // The speech loudness of the track about to play (empty: unknown). It applies from the
    // next frame clear voice cleans, with a fresh cleaner.
    void setSpeechLoudness(std::optional<double> lufs);

    // A fresh chain at a new position of a track of sampleRate Hz (start or jump): everything
    // held is dropped and the counters start at 0.
    void begin(uint32_t sampleRate);
    // Writes up to samples samples to out, reading the decoder as needed, and returns how many.
    // Fewer than samples only when the decoder has reached the end (its Read returned 0) and
    // the chain has been drained; every later call returns 0.
    size_t fill(PcmDecoder& source, int16_t* out, size_t samples);
    uint64_t trackSamples() const;
    bool drained() const { return drained_; }

private:
    void pullFrame(PcmDecoder& source, const ListeningOptions& options);
    void feed(const std::vector<int16_t>& samples);
    void applySpeed(int tenths);

    std::atomic<uint32_t> packed_;
    std::atomic<double> loudness_;  // NaN: unknown
    double cleanerLoudness_ = 0;    // what cleaner_ was made for
    uint32_t rate_ = 0;
    size_t frame_ = 160;
    struct SonicDeleter {
        void operator()(void* stream) const;
    };
    std::unique_ptr<void, SonicDeleter> sonic_;
    std::unique_ptr<SilenceGate> gate_;
    std::unique_ptr<VoiceCleaner> cleaner_;
    std::vector<int16_t> frameBuf_, staged_;
    int speedTenths_ = ListeningOptions::kNormalSpeedTenths;
    uint64_t trackIn_ = 0;
    uint64_t keptIn_ = 0;
    double keptOut_ = 0;
    bool sourceEnded_ = false;
    bool drained_ = false;
};

}  // namespace pd

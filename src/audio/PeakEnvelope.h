#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/PauseDetector.h"
#include "audio/PcmSink.h"

namespace pd {

class DecoderService;
struct TrackHolder;

// The part of a long pause that skip-silence leaves out (the pause less what it keeps at
// each end), in track milliseconds.
struct SkippedSpan {
    uint32_t startMs = 0, endMs = 0;
    bool operator==(const SkippedSpan&) const = default;
};

// A track's peak envelope: the largest sample magnitude of each run of samplesPerBin samples
// (0..255, 255 for full scale), and the pauses skip-silence would shorten. complete is false
// while it is still being computed: then the bins cover the track from its start up to
// coveredMs().
struct PeakEnvelope {
    uint32_t sampleRate = 0;
    uint32_t samplesPerBin = 0;
    std::vector<uint8_t> peaks;
    std::vector<SkippedSpan> skipped;
    bool complete = false;

    double binMs() const { return sampleRate ? 1000.0 * samplesPerBin / sampleRate : 0.0; }
    uint32_t coveredMs() const { return static_cast<uint32_t>(binMs() * double(peaks.size())); }
    bool empty() const { return peaks.empty(); }
};

// Builds a PeakEnvelope from decoded PCM (a PcmSink, so the export's block-by-block decoding
// feeds it and no track is held whole). The bins are chosen once the rate is known so that
// the expected length fills about targetBins of them, never finer than 10 ms. Pauses are
// found with PauseDetector exactly as skip-silence finds them; a pause still open at the end
// counts as ending there.
// Threads: the sink operations run on one thread (a worker); snapshot() may be called from
// any other thread meanwhile. Failure: none (a track shorter or longer than expected simply
// has fewer or more bins).
class PeakEnvelopeBuilder : public PcmSink {
public:
    static constexpr size_t kTargetBins = 4096;

    explicit PeakEnvelopeBuilder(uint32_t expectedMs, size_t targetBins = kTargetBins);

    bool begin(int sampleRate) override;
    bool write(const int16_t* samples, size_t count) override;
    bool finish() override;

    // A copy of what has been computed so far.
    PeakEnvelope snapshot() const;
    // The finished envelope (moved out; call once, after finish).
    PeakEnvelope take();

private:
    void frameDone();
    // A pause that began at pauseStart_ ends at endSample: recorded when skip-silence would
    // shorten it.
    void closePause(uint64_t endSample);

    uint32_t expectedMs_;
    size_t targetBins_;
    mutable std::mutex lock_;
    PeakEnvelope env_;
    std::unique_ptr<PauseDetector> detector_;
    uint32_t binFill_ = 0;
    int binPeak_ = 0;
    std::vector<int16_t> frame_;
    uint64_t frameStart_ = 0;  // sample index of frame_[0]
    bool inPause_ = false;
    uint64_t pauseStart_ = 0;
};

// Decodes the whole track with decoder (which playback must not be using) into builder and
// finishes it. cancelled is asked between decoded blocks; true stops (false is returned and
// the builder keeps what it had). False also when the track cannot be decoded.
bool ComputePeakEnvelope(DecoderService& decoder, const TrackHolder& track,
                         PeakEnvelopeBuilder& builder, const std::function<bool()>& cancelled = {});

}  // namespace pd

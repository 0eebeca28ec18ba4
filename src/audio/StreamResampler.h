#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct soxr;

namespace pd {

// Converts a stream of mono 16-bit PCM from one sample rate to another with libsoxr's
// streaming interface (high quality, linear phase, no dither: the same input always gives
// the same output), a piece at a time, so memory stays bounded whatever the length. The
// whole output is aligned with the input (no delay) and, once finished, holds exactly
// round(input samples x toRate / fromRate) samples, whatever the pieces were.
// Equal rates pass the samples through unchanged.
// Contract: one thread per object; start() before the rest.
class StreamResampler {
public:
    StreamResampler() = default;
    ~StreamResampler();
    StreamResampler(const StreamResampler&) = delete;
    StreamResampler& operator=(const StreamResampler&) = delete;

    // False for rates <= 0 or when libsoxr cannot be set up.
    bool start(int fromRate, int toRate);
    // Resamples count samples and appends what is ready to out. False on a resampler failure.
    bool push(const int16_t* samples, size_t count, std::vector<int16_t>& out);
    // Ends the stream: appends the rest to out. False on a resampler failure.
    bool finish(std::vector<int16_t>& out);

private:
    void release();
    soxr* soxr_ = nullptr;
    int fromRate_ = 0;
    int toRate_ = 0;
    uint64_t taken_ = 0;  // input samples so far
    uint64_t given_ = 0;  // output samples so far
};

}  // namespace pd

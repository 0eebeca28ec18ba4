#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pd {

// Converts mono 16-bit PCM from one sample rate to another in one call (StreamResampler over
// the whole input: high quality, linear phase, no dither). The result holds
// round(count * toRate / fromRate) samples, aligned with the input (no delay). Equal rates
// copy. Thread-safe. Empty for rates <= 0 or on a resampler failure.
std::vector<int16_t> Resample(const int16_t* samples, size_t count, int fromRate, int toRate);
inline std::vector<int16_t> Resample(const std::vector<int16_t>& samples, int fromRate,
                                     int toRate) {
    return Resample(samples.data(), samples.size(), fromRate, toRate);
}

}  // namespace pd

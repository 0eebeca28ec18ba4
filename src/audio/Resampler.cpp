#include "audio/Resampler.h"

#include "audio/StreamResampler.h"

namespace pd {

std::vector<int16_t> Resample(const int16_t* samples, size_t count, int fromRate, int toRate) {
    std::vector<int16_t> out;
    StreamResampler resampler;
    if (!resampler.start(fromRate, toRate)) return out;
    out.reserve(static_cast<size_t>(static_cast<double>(count) * toRate / fromRate) + 1);
    if (!resampler.push(samples, count, out) || !resampler.finish(out)) return {};
    return out;
}

}  // namespace pd

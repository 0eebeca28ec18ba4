#include "audio/Resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace pd {

std::vector<int16_t> Resample(const int16_t* samples, size_t count, int fromRate, int toRate) {
    std::vector<int16_t> out;
    if (fromRate <= 0 || toRate <= 0) return out;
    if (fromRate == toRate) return std::vector<int16_t>(samples, samples + count);
    const size_t want = static_cast<size_t>(
        std::llround(static_cast<double>(count) * toRate / static_cast<double>(fromRate)));
    out.resize(want);
    if (count == 0 || want == 0) return out;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    size_t done = 0;
    const soxr_error_t err = soxr_oneshot(fromRate, toRate, 1, samples, count, nullptr, out.data(),
                                          want, &done, &io, &quality, nullptr);
    if (err) return {};
    // The one-shot call flushes the filter, so it delivers the whole length; keep the size
    // exact in any case.
    if (done < want) std::fill(out.begin() + static_cast<long>(done), out.end(), int16_t{0});
    return out;
}

}  // namespace pd

/*
 * Hands out the preset samples_ in reads of at most 800, padding with zeros past their end, and
 * fails once failAfter_ samples have been read.
 */
#include "platform/sound/FakeCapture.h"

#include <algorithm>

namespace pd {

bool FakeCapture::open(int sampleRate) {
    if (openFails_) {
        error_ = "no capture device";
        return false;
    }
    rate_ = sampleRate;
    open_ = true;
    return true;
}

long FakeCapture::read(int16_t* samples, size_t count) {
    if (!open_) return -1;
    if (at_ >= failAfter_) {
        error_ = "the capture device is gone";
        return -1;
    }
    // For example, with failAfter_ 1000 and at_ 900, a read of 4096 returns 100 and the next read
    // fails.
    const size_t n = std::min({count, size_t{800}, failAfter_ - at_});
    for (size_t i = 0; i < n; ++i)
        samples[i] = at_ + i < samples_.size() ? samples_[at_ + i] : 0;
    at_ += n;
    return static_cast<long>(n);
}

}  // namespace pd

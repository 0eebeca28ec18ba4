#include "audio/PauseDetector.h"

#include <algorithm>
#include <cmath>

namespace pd {

namespace {
constexpr double kMinThresholdDb = -50.0;
constexpr double kAboveFloorDb = 8.0;
constexpr double kHysteresisDb = 4.0;

double levelDb(const int16_t* s, size_t n) {
    if (n == 0) return -100.0;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += double(s[i]) * s[i];
    double rms = std::sqrt(sum / double(n)) / 32768.0;
    return rms > 1e-5 ? 20.0 * std::log10(rms) : -100.0;
}
}  // namespace

PauseDetector::PauseDetector(uint32_t sampleRate)
    : frame_(std::max<size_t>(1, sampleRate / 50)), floorRisePerFrame_(0.5 / 50.0) {}

bool PauseDetector::quiet(const int16_t* frame, size_t count) {
    double db = levelDb(frame, count);
    floorDb_ = db < floorDb_ ? db : floorDb_ + floorRisePerFrame_;
    double threshold = std::max(kMinThresholdDb, floorDb_ + kAboveFloorDb);
    inPause_ = inPause_ ? db <= threshold + kHysteresisDb : db < threshold;
    return inPause_;
}

}  // namespace pd

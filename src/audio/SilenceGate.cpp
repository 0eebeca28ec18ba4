#include "audio/SilenceGate.h"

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

SilenceGate::SilenceGate(uint32_t sampleRate)
    : frame_(std::max<size_t>(1, sampleRate / 50)),
      longPause_(sampleRate * 6 / 10),
      keep_(sampleRate / 8),
      fade_(std::max<size_t>(1, sampleRate / 50)),
      floorRisePerFrame_(0.5 / 50.0) {}

void SilenceGate::push(const int16_t* frame, size_t count, std::vector<int16_t>& out) {
    double db = levelDb(frame, count);
    floorDb_ = db < floorDb_ ? db : floorDb_ + floorRisePerFrame_;
    double threshold = std::max(kMinThresholdDb, floorDb_ + kAboveFloorDb);
    bool quiet = inPause_ ? db <= threshold + kHysteresisDb : db < threshold;
    if (!quiet) {
        if (inPause_) release(out);
        out.insert(out.end(), frame, frame + count);
        return;
    }
    inPause_ = true;
    pause_.insert(pause_.end(), frame, frame + count);
    if (!longMode_ && pause_.size() > longPause_) {
        emitHead(out);
        longMode_ = true;
    }
    if (longMode_ && pause_.size() > keep_) {
        size_t extra = pause_.size() - keep_;
        pause_.erase(pause_.begin(), pause_.begin() + static_cast<std::ptrdiff_t>(extra));
        dropped_ += extra;
    }
}

void SilenceGate::emitHead(std::vector<int16_t>& out) {
    size_t n = std::min(keep_, pause_.size());
    size_t fade = std::min(fade_, n);
    for (size_t i = 0; i < n; ++i) {
        double g = i + fade >= n ? double(n - i) / double(fade + 1) : 1.0;
        out.push_back(static_cast<int16_t>(pause_[i] * g));
    }
    pause_.erase(pause_.begin(), pause_.begin() + static_cast<std::ptrdiff_t>(n));
}

void SilenceGate::emitTail(std::vector<int16_t>& out) {
    size_t n = pause_.size();
    size_t fade = std::min(fade_, n);
    for (size_t i = 0; i < n; ++i) {
        double g = i < fade ? double(i + 1) / double(fade + 1) : 1.0;
        out.push_back(static_cast<int16_t>(pause_[i] * g));
    }
}

void SilenceGate::release(std::vector<int16_t>& out) {
    if (longMode_)
        emitTail(out);
    else
        out.insert(out.end(), pause_.begin(), pause_.end());
    pause_.clear();
    inPause_ = false;
    longMode_ = false;
}

void SilenceGate::reset() {
    pause_.clear();
    inPause_ = false;
    longMode_ = false;
}

}  // namespace pd

#include "audio/SilenceGate.h"

#include <algorithm>
#include <cmath>

namespace pd {


SilenceGate::SilenceGate(uint32_t sampleRate)
    : detector_(sampleRate),
      frame_(detector_.frameSamples()),
      longPause_(sampleRate * PauseDetector::kLongPauseMs / 1000),
      keep_(sampleRate * PauseDetector::kKeepMs / 1000),
      fade_(std::max<size_t>(1, sampleRate / 50)) {}

void SilenceGate::push(const int16_t* frame, size_t count, std::vector<int16_t>& out) {
    if (!detector_.quiet(frame, count)) {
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
    detector_.endPause();
}

void SilenceGate::reset() {
    pause_.clear();
    inPause_ = false;
    longMode_ = false;
    detector_.endPause();
}

}  // namespace pd

#include "audio/PeakEnvelope.h"

#include <algorithm>
#include <cstdlib>

#include "audio/TrackExport.h"

namespace pd {

PeakEnvelopeBuilder::PeakEnvelopeBuilder(uint32_t expectedMs, size_t targetBins)
    : expectedMs_(expectedMs), targetBins_(std::max<size_t>(1, targetBins)) {}

bool PeakEnvelopeBuilder::begin(int sampleRate) {
    if (sampleRate <= 0) {
        error_ = "no sample rate";
        return false;
    }
    const uint64_t rate = static_cast<uint64_t>(sampleRate);
    const uint64_t expected = uint64_t(expectedMs_) * rate / 1000;
    const uint64_t perBin =
        std::max<uint64_t>(std::max<uint64_t>(1, rate / 100), (expected + targetBins_ - 1) / targetBins_);
    std::lock_guard<std::mutex> hold(lock_);
    env_ = PeakEnvelope{};
    env_.sampleRate = static_cast<uint32_t>(rate);
    env_.samplesPerBin = static_cast<uint32_t>(perBin);
    env_.peaks.reserve(static_cast<size_t>(expected / perBin + 2));
    detector_ = std::make_unique<PauseDetector>(static_cast<uint32_t>(rate));
    frame_.clear();
    frame_.reserve(detector_->frameSamples());
    binFill_ = 0;
    binPeak_ = 0;
    frameStart_ = 0;
    inPause_ = false;
    return true;
}

void PeakEnvelopeBuilder::closePause(uint64_t endSample) {
    inPause_ = false;
    const uint64_t rate = env_.sampleRate;
    if ((endSample - pauseStart_) * 1000 <= uint64_t(PauseDetector::kLongPauseMs) * rate) return;
    const uint64_t keep = rate * PauseDetector::kKeepMs / 1000;
    SkippedSpan span{static_cast<uint32_t>((pauseStart_ + keep) * 1000 / rate),
                     static_cast<uint32_t>((endSample - keep) * 1000 / rate)};
    std::lock_guard<std::mutex> hold(lock_);
    env_.skipped.push_back(span);
}

void PeakEnvelopeBuilder::frameDone() {
    const bool quiet = detector_->quiet(frame_.data(), frame_.size());
    const uint64_t end = frameStart_ + frame_.size();
    if (quiet && !inPause_) {
        inPause_ = true;
        pauseStart_ = frameStart_;
    } else if (!quiet && inPause_) {
        closePause(frameStart_);
    }
    frameStart_ = end;
    frame_.clear();
}

bool PeakEnvelopeBuilder::write(const int16_t* samples, size_t count) {
    if (!detector_) return false;
    const size_t frameSamples = detector_->frameSamples();
    std::vector<uint8_t> done;
    done.reserve(count / env_.samplesPerBin + 1);
    for (size_t i = 0; i < count; ++i) {
        const int v = std::abs(int(samples[i]));
        if (v > binPeak_) binPeak_ = v;
        if (++binFill_ == env_.samplesPerBin) {
            done.push_back(static_cast<uint8_t>(std::min(255, (binPeak_ * 255 + 16383) / 32767)));
            binFill_ = 0;
            binPeak_ = 0;
        }
    }
    // Pause decisions run on whole 20 ms frames, as skip-silence cuts them.
    size_t at = 0;
    while (at < count) {
        const size_t take = std::min(frameSamples - frame_.size(), count - at);
        frame_.insert(frame_.end(), samples + at, samples + at + take);
        at += take;
        if (frame_.size() == frameSamples) frameDone();
    }
    std::lock_guard<std::mutex> hold(lock_);
    env_.peaks.insert(env_.peaks.end(), done.begin(), done.end());
    return true;
}

bool PeakEnvelopeBuilder::finish() {
    if (!detector_) return false;
    if (!frame_.empty()) {
        detector_->quiet(frame_.data(), frame_.size());
        frameStart_ += frame_.size();
        frame_.clear();
    }
    // A track that ends in a pause: skip-silence keeps its tail as if speech followed.
    if (inPause_) closePause(frameStart_);
    std::lock_guard<std::mutex> hold(lock_);
    if (binFill_ > 0)
        env_.peaks.push_back(static_cast<uint8_t>(std::min(255, (binPeak_ * 255 + 16383) / 32767)));
    binFill_ = 0;
    env_.complete = true;
    return true;
}

PeakEnvelope PeakEnvelopeBuilder::snapshot() const {
    std::lock_guard<std::mutex> hold(lock_);
    return env_;
}

PeakEnvelope PeakEnvelopeBuilder::take() {
    std::lock_guard<std::mutex> hold(lock_);
    return std::move(env_);
}

bool ComputePeakEnvelope(DecoderService& decoder, const TrackHolder& track,
                         PeakEnvelopeBuilder& builder, const std::function<bool()>& cancelled) {
    return StreamTrack(decoder, track, builder, nullptr, cancelled);
}

}  // namespace pd

#include "audio/VoiceCleaner.h"

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/SpeechLoudness.h"

namespace pd {

namespace {
constexpr float kLimitPeak = 30000.0f;  // about -0.8 dBFS
constexpr double kLimiterReleaseDbPerSecond = 20.0;
// Speex's level for speech at kSpeechTargetLufs (its own loudness measure, found by measuring
// speech at the target through the preprocessor): its gain then stays near 0 dB on a message
// the fixed gain has brought to the target.
constexpr float kLevelAtTarget = 17000.0f;
}  // namespace

VoiceCleaner::VoiceCleaner(uint32_t sampleRate, std::optional<double> speechLufs)
    : frame_(std::max<size_t>(1, sampleRate / 50)) {
    if (speechLufs) {
        fixedGainDb_ = SpeechGainDb(*speechLufs);
        fixedGain_ = static_cast<float>(std::pow(10.0, fixedGainDb_ / 20.0));
        applied_ = fixedGain_;
        const double frameSeconds = double(frame_) / std::max<uint32_t>(1, sampleRate);
        releaseStep_ =
            static_cast<float>(std::pow(10.0, kLimiterReleaseDbPerSecond * frameSeconds / 20.0));
    }
    state_ = speex_preprocess_state_init(static_cast<int>(frame_), static_cast<int>(sampleRate));
    if (!state_) return;
    int on = 1;
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_AGC, &on);
    int suppress = -30;
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppress);
    float level = speechLufs ? kLevelAtTarget : 8000.0f;
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_AGC_LEVEL, &level);
    int maxGain = speechLufs ? 6 : 30, increment = speechLufs ? 6 : 12, decrement = -40;
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_AGC_MAX_GAIN, &maxGain);
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_AGC_INCREMENT, &increment);
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_AGC_DECREMENT, &decrement);
}

VoiceCleaner::~VoiceCleaner() {
    if (state_) speex_preprocess_state_destroy(state_);
}

void VoiceCleaner::applyFixedGain(int16_t* frame) {
    int peak = 0;
    for (size_t i = 0; i < frame_; ++i) peak = std::max(peak, std::abs(int(frame[i])));
    float target = fixedGain_;
    if (peak > 0) target = std::min(target, kLimitPeak / float(peak));
    // Down at once (the whole frame), up slowly and smoothly across the frame.
    const float from = target < applied_ ? target : applied_;
    const float to = std::min(target, applied_ * releaseStep_);
    for (size_t i = 0; i < frame_; ++i) {
        const float g = from + (to - from) * float(i + 1) / float(frame_);
        frame[i] = static_cast<int16_t>(std::clamp(std::lround(frame[i] * g), -32768L, 32767L));
    }
    applied_ = to;
}

void VoiceCleaner::process(int16_t* frame) {
    if (fixedGain_ != 1.0f) applyFixedGain(frame);
    if (state_) speex_preprocess_run(state_, frame);
}

}  // namespace pd

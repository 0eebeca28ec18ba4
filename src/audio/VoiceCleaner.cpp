#include "audio/VoiceCleaner.h"

#include <speex/speex_preprocess.h>

#include <algorithm>

namespace pd {

VoiceCleaner::VoiceCleaner(uint32_t sampleRate) : frame_(std::max<size_t>(1, sampleRate / 50)) {
    state_ = speex_preprocess_state_init(static_cast<int>(frame_), static_cast<int>(sampleRate));
    if (!state_) return;
    int on = 1;
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_AGC, &on);
    int suppress = -30;
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppress);
    float level = 8000.0f;
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_AGC_LEVEL, &level);
    int maxGain = 30, increment = 12, decrement = -40;
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_AGC_MAX_GAIN, &maxGain);
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_AGC_INCREMENT, &increment);
    speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_AGC_DECREMENT, &decrement);
}

VoiceCleaner::~VoiceCleaner() {
    if (state_) speex_preprocess_state_destroy(state_);
}

void VoiceCleaner::process(int16_t* frame) {
    if (state_) speex_preprocess_run(state_, frame);
}

}  // namespace pd

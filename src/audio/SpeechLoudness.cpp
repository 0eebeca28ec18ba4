#include "audio/SpeechLoudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pd {

double SpeechGainDb(double speechLufs) {
    if (!std::isfinite(speechLufs)) return 0;
    return std::clamp(kSpeechTargetLufs - speechLufs, 0.0, kMaxSpeechGainDb);
}

struct SpeechLoudnessMeter::State {
    ebur128_state* meter = nullptr;
    bool fed = false;
};

SpeechLoudnessMeter::SpeechLoudnessMeter(uint32_t sampleRate) : state_(new State) {
    state_->meter = ebur128_init(1, sampleRate == 0 ? 8000 : sampleRate, EBUR128_MODE_I);
}

SpeechLoudnessMeter::~SpeechLoudnessMeter() {
    if (state_->meter) ebur128_destroy(&state_->meter);
    delete state_;
}

void SpeechLoudnessMeter::add(const int16_t* samples, size_t count) {
    if (!state_->meter || count == 0) return;
    if (ebur128_add_frames_short(state_->meter, samples, count) == EBUR128_SUCCESS)
        state_->fed = true;
}

std::optional<double> SpeechLoudnessMeter::result() const {
    if (!state_->meter || !state_->fed) return std::nullopt;
    double lufs = 0;
    if (ebur128_loudness_global(state_->meter, &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

std::optional<double> MeasureSpeechLoudness(PcmDecoder& decoder, const TrackHolder& track) {
    if (!decoder.Open(track)) return std::nullopt;
    const uint32_t rate = decoder.SampleRate();
    if (rate == 0) return std::nullopt;
    if (!decoder.Start(0)) {
        decoder.Stop();
        return std::nullopt;
    }
    SpeechLoudnessMeter meter(rate);
    std::vector<int16_t> block(rate / 5);  // 200 ms a read
    // A track can never hold more than its record's length; the bound stops a decoder that
    // never reports its end.
    const uint64_t limit = (uint64_t(track.info.durationMs) / 1000 + 10) * rate * 2;
    uint64_t total = 0;
    for (;;) {
        std::fill(block.begin(), block.end(), 0);
        const uint32_t bytes = static_cast<uint32_t>(block.size() * 2);
        const uint32_t got = decoder.Read(reinterpret_cast<uint8_t*>(block.data()), bytes);
        // The read that reaches the end returns 0; what it wrote before the end is PCM and
        // the rest of the block stayed zero, which the silence gate leaves out.
        meter.add(block.data(), block.size());
        total += block.size();
        if (got == 0 || total > limit) break;
    }
    decoder.Stop();
    return meter.result();
}

}  // namespace pd

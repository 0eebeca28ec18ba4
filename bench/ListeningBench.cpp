// Decoding plus the listening chain, as a multiple of real time (counter "x_realtime"): a
// G.726 SP track decoded block by block through a decoder-like source into the speech
// processor, read out in buffer halves as the playback engine does. Aim: at least 200x at
// 2.0x, also with skip silence and clear voice on.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

#include "audio/SpeechProcessor.h"
#include "audio/VoiceCodec.h"

namespace pd {
namespace {

// A minute of a voiced, gliding tone with pauses and a little noise.
std::vector<int16_t> signal(int rate) {
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0, 200);
    std::vector<int16_t> out(static_cast<size_t>(rate) * 60);
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        phase += 2 * M_PI * (150 + 40 * std::sin(2 * M_PI * 0.5 * t)) / rate;
        double v = 0;
        for (int h = 1; h <= 12 && h * 190 < rate / 2; ++h) v += std::sin(h * phase) / h;
        const bool pause = std::fmod(t, 4.0) > 3.0;
        v *= pause ? 0 : 6000;
        out[i] = static_cast<int16_t>(std::lround(std::clamp(v + noise(rng), -32768.0, 32767.0)));
    }
    return out;
}

// Decodes stored G.726 frames on demand, as the decoder service does for the engine.
class CodecSource : public PcmDecoder {
public:
    CodecSource(const std::vector<uint8_t>& stored, int block, int rate)
        : stored_(stored), block_(block), rate_(rate), codec_(MakeVoiceCodec(CodecType::G726)) {}
    bool Open(const TrackHolder&) override { return true; }
    uint32_t SampleRate() const override { return static_cast<uint32_t>(rate_); }
    bool Start(uint32_t) override {
        pos_ = 0;
        pcm_.clear();
        return codec_->InitDecoder(static_cast<int>(RecordingMode::SP));
    }
    bool Seek(uint32_t) override { return false; }
    uint32_t Read(uint8_t* buffer, uint32_t bytes) override {
        const size_t want = bytes / 2;
        while (pcm_.size() < want && pos_ < stored_.size()) {
            const int n = static_cast<int>(std::min(stored_.size() - pos_, size_t(block_)));
            int16_t out[4096];
            int got = codec_->Decode(stored_.data() + pos_, out, n);
            pcm_.insert(pcm_.end(), out, out + std::max(got, 0));
            pos_ += static_cast<size_t>(block_);
        }
        const size_t n = std::min(want, pcm_.size());
        std::memcpy(buffer, pcm_.data(), n * 2);
        pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(n));
        return n == want ? bytes : 0;
    }
    void Stop() override {}

private:
    const std::vector<uint8_t>& stored_;
    int block_, rate_;
    std::unique_ptr<VoiceCodec> codec_;
    std::vector<int16_t> pcm_;
    size_t pos_ = 0;
};

void DecodeAndListen(benchmark::State& state, int speedTenths, bool skip, bool clear) {
    const int rate = CodecSampleRate(CodecType::G726, RecordingMode::SP);
    const int block = CodecBlockBytes(CodecType::G726, RecordingMode::SP);
    const auto pcm = signal(rate);
    auto encoder = MakeVoiceCodec(CodecType::G726);
    const auto stored = EncodeAll(*encoder, RecordingMode::SP, pcm);
    ListeningOptions options;
    options.speedTenths = speedTenths;
    options.skipSilence = skip;
    options.clearVoice = clear;
    std::vector<int16_t> half(static_cast<size_t>(rate) / 4);
    for (auto _ : state) {
        CodecSource source(stored, block, rate);
        source.Start(0);
        SpeechProcessor processor;
        processor.setOptions(options);
        processor.begin(static_cast<uint32_t>(rate));
        while (processor.fill(source, half.data(), half.size()) == half.size()) {
        }
        benchmark::DoNotOptimize(half.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(
        double(pcm.size()) / rate, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(DecodeAndListen, G726_speed_1_0_plain, 10, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeAndListen, G726_speed_2_0, 20, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeAndListen, G726_speed_2_0_skip_clear, 20, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeAndListen, G726_speed_0_5, 5, false, false)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pd

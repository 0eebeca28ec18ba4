// Decode speed of each codec and mode as a multiple of real time (counter "x_realtime").
// Aims: ADPCM2 at least 10000x, G.726 and TRC at least 1000x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "audio/TrcCodec.h"
#include "audio/VoiceCodec.h"
#include "platform/Paths.h"

namespace pd {
namespace {

// Ten seconds of a voiced, gliding, amplitude-modulated tone with a little noise.
std::vector<int16_t> signal(int rate) {
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0, 300);
    std::vector<int16_t> out(static_cast<size_t>(rate) * 10);
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        phase += 2 * M_PI * (150 + 40 * std::sin(2 * M_PI * 0.5 * t)) / rate;
        double v = 0;
        for (int h = 1; h <= 12 && h * 190 < rate / 2; ++h) v += std::sin(h * phase) / h;
        v *= 6000 * (0.55 + 0.45 * std::sin(2 * M_PI * 4 * t));
        out[i] = static_cast<int16_t>(std::lround(std::clamp(v + noise(rng), -32768.0, 32767.0)));
    }
    return out;
}

void DecodeSpeed(benchmark::State& state, CodecType codecType, RecordingMode mode) {
    if (!std::getenv(kTrcLibraryEnv)) {
        // Benchmarks live one folder below the program and its codec library.
        setenv(kTrcLibraryEnv, (ExecutableFolder() + "../" + kTrcLibraryName).c_str(), 0);
    }
    const int rate = CodecSampleRate(codecType, mode);
    const int block = CodecBlockBytes(codecType, mode);
    const auto pcm = signal(rate);
    auto encoder = MakeVoiceCodec(codecType);
    const auto stored = EncodeAll(*encoder, mode, pcm);
    auto decoder = MakeVoiceCodec(codecType);
    if (stored.empty() || !decoder->InitDecoder(static_cast<int>(mode))) {
        state.SkipWithError("codec not available");
        return;
    }
    std::vector<int16_t> out(8192);
    size_t samples = 0;
    for (auto _ : state) {
        samples = 0;
        for (size_t pos = 0; pos < stored.size(); pos += static_cast<size_t>(block)) {
            const int n = static_cast<int>(std::min(stored.size() - pos, size_t(block)));
            samples += static_cast<size_t>(decoder->Decode(stored.data() + pos, out.data(), n));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(samples) / rate, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(DecodeSpeed, Adpcm2_LP, CodecType::Adpcm2, RecordingMode::LP);
BENCHMARK_CAPTURE(DecodeSpeed, Adpcm2_SP, CodecType::Adpcm2, RecordingMode::SP);
BENCHMARK_CAPTURE(DecodeSpeed, Adpcm2_HQ, CodecType::Adpcm2, RecordingMode::HQ);
BENCHMARK_CAPTURE(DecodeSpeed, G726_LP, CodecType::G726, RecordingMode::LP);
BENCHMARK_CAPTURE(DecodeSpeed, G726_SP, CodecType::G726, RecordingMode::SP);
BENCHMARK_CAPTURE(DecodeSpeed, Trc_SP, CodecType::Trc, RecordingMode::SP);
BENCHMARK_CAPTURE(DecodeSpeed, Trc_FQ, CodecType::Trc, RecordingMode::FQ);
BENCHMARK_CAPTURE(DecodeSpeed, Trc_HQ, CodecType::Trc, RecordingMode::HQ);

}  // namespace
}  // namespace pd

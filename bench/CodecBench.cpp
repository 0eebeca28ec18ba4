// Decode and encode speed of each codec and mode as a multiple of real time (counter
// "x_realtime"). Aims: ADPCM2 decoding at least 10000x, G.726 and TRC at least 1000x.
// Where libavcodec is there (PD_BENCH_WITH_AVCODEC), the same jobs by ffmpeg's own coders on
// the same signal run beside ours: its IMA ADPCM for ADPCM2 and its G.726; the counter
// "ffmpeg_ratio" is our CPU time over ffmpeg's for the same seconds of audio (CPU time, so
// that other work on the machine disturbs neither) (aims: ADPCM2 decode
// at most 1.0, ADPCM2 SP/HQ encode at most 1.5, G.726 encode at most 1.3; the LP search
// encoder at most 10 s for an hour, i.e. x_realtime of at least 360).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "audio/TrcCodec.h"
#include "AvCodecBaseline.h"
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

void useBuiltTrc() {
    if (!std::getenv(kTrcLibraryEnv)) {
        // Benchmarks live one folder below the program and its codec library.
        setenv(kTrcLibraryEnv, (ExecutableFolder() + "../" + kTrcLibraryName).c_str(), 0);
    }
}

// ffmpeg's seconds for the job on these seconds of audio, or 0 when it cannot run it.
double ffmpegSeconds(CodecType codecType, RecordingMode mode, bool decode,
                     const std::vector<int16_t>& pcm, int rate) {
    if (codecType == CodecType::Adpcm2)
        return bench::AvSeconds(bench::AvJob::ImaAdpcm, decode, pcm, rate, 0);
    if (codecType == CodecType::G726)
        return bench::AvSeconds(bench::AvJob::G726, decode, pcm, rate,
                                mode == RecordingMode::LP ? 16000 : 32000);
    return 0;
}

void report(benchmark::State& state, size_t samples, int rate, double ffmpeg) {
    state.counters["x_realtime"] =
        benchmark::Counter(double(samples) / rate, benchmark::Counter::kIsIterationInvariantRate);
    if (ffmpeg > 0) {
        state.counters["ffmpeg_x_realtime"] = double(samples) / rate / ffmpeg;
        // Our seconds per iteration over ffmpeg's, from the rate counters at the end.
        state.counters["ffmpeg_ratio"] = benchmark::Counter(
            ffmpeg, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
}

void DecodeSpeed(benchmark::State& state, CodecType codecType, RecordingMode mode) {
    useBuiltTrc();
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
    report(state, samples, rate, ffmpegSeconds(codecType, mode, true, pcm, rate));
}

void EncodeSpeed(benchmark::State& state, CodecType codecType, RecordingMode mode) {
    useBuiltTrc();
    const int rate = CodecSampleRate(codecType, mode);
    const auto pcm = signal(rate);
    auto encoder = MakeVoiceCodec(codecType);
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = EncodeAll(*encoder, mode, pcm).size();
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes == 0) {
        state.SkipWithError("codec not available");
        return;
    }
    report(state, pcm.size(), rate, ffmpegSeconds(codecType, mode, false, pcm, rate));
}

BENCHMARK_CAPTURE(DecodeSpeed, Adpcm2_LP, CodecType::Adpcm2, RecordingMode::LP);
BENCHMARK_CAPTURE(DecodeSpeed, Adpcm2_SP, CodecType::Adpcm2, RecordingMode::SP);
BENCHMARK_CAPTURE(DecodeSpeed, Adpcm2_HQ, CodecType::Adpcm2, RecordingMode::HQ);
BENCHMARK_CAPTURE(DecodeSpeed, G726_LP, CodecType::G726, RecordingMode::LP);
BENCHMARK_CAPTURE(DecodeSpeed, G726_SP, CodecType::G726, RecordingMode::SP);
BENCHMARK_CAPTURE(DecodeSpeed, Trc_SP, CodecType::Trc, RecordingMode::SP);
BENCHMARK_CAPTURE(DecodeSpeed, Trc_FQ, CodecType::Trc, RecordingMode::FQ);
BENCHMARK_CAPTURE(DecodeSpeed, Trc_HQ, CodecType::Trc, RecordingMode::HQ);
BENCHMARK_CAPTURE(EncodeSpeed, Adpcm2_LP, CodecType::Adpcm2, RecordingMode::LP)->Iterations(2);
BENCHMARK_CAPTURE(EncodeSpeed, Adpcm2_SP, CodecType::Adpcm2, RecordingMode::SP);
BENCHMARK_CAPTURE(EncodeSpeed, Adpcm2_HQ, CodecType::Adpcm2, RecordingMode::HQ);
BENCHMARK_CAPTURE(EncodeSpeed, G726_LP, CodecType::G726, RecordingMode::LP);
BENCHMARK_CAPTURE(EncodeSpeed, G726_SP, CodecType::G726, RecordingMode::SP);

}  // namespace
}  // namespace pd

// The TRC voice coder (libopus at 8 kHz, narrowband, constant bit rate: SP 10-byte and FQ
// 17-byte payloads, as trc.so sets it up) at each encoder complexity: its CPU time against
// complexity 10's, alternated in the same run, and what the decoded speech keeps:
//   snr_db       signal-to-noise ratio of the decoded against the input
//   seg_snr_db   the mean SNR of 20 ms frames (each clamped to -10..35 dB, silent ones left out)
//   lsd_db       log-spectral distance to the input (mean over speech frames, 256-point spectra)
//   vs_c10_db    SNR of the decoded against complexity 10's decoded output
// The input is spoken English from espeak-ng (the same sentences the welcome package speaks)
// followed by a voice-like synthetic signal. The settings below must stay those of
// src/codecs/plugin/TrcLibrary.cpp (which uses complexity 6: the lowest whose speech is as
// close to the input as complexity 10's by segmental SNR and log-spectral distance).
#include <benchmark/benchmark.h>
#include <opus/opus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/Resampler.h"
#include "audio/WavFile.h"
#include "platform/Paths.h"

namespace {

constexpr int kRate = 8000;
constexpr int kFrame = 160;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::vector<int16_t> speech() {
    static std::vector<int16_t> cached;
    if (!cached.empty()) return cached;
    const std::string wav = pd::PrivateTempRoot() + "trc-bench-" + std::to_string(::getpid()) + ".wav";
    const std::string text =
        "Welcome to the voice player. This message tells you how to play, stop and skip "
        "your messages. Please call me back about the meeting on Thursday, six sharp. "
        "The parcel arrived this morning; I left it with the neighbours at number twelve. "
        "Remember to bring the blue folder and the keys to the garage.";
    const std::string command = "espeak-ng -s 160 -w '" + wav + "' '" + text + "' 2>/dev/null";
    pd::WavAudio audio;
    if (std::system(command.c_str()) == 0 && pd::ReadWav(wav, audio))
        cached = pd::Resample(audio.samples, audio.sampleRate, kRate);
    ::unlink(wav.c_str());
    // A voice-like gliding harmonic tone in syllables after the speech.
    double phase = 0;
    for (int i = 0; i < kRate * 10; ++i) {
        const double t = double(i) / kRate;
        phase += 2 * M_PI * (150 + 40 * std::sin(2 * M_PI * 0.7 * t)) / kRate;
        const double envelope = std::pow(std::sin(M_PI * std::fmod(t, 0.25) / 0.25), 2);
        cached.push_back(static_cast<int16_t>(
            7000 * envelope * (std::sin(phase) + 0.5 * std::sin(3 * phase) + 0.2 * std::sin(5 * phase))));
    }
    cached.resize(cached.size() / kFrame * kFrame);
    return cached;
}

// Encodes and decodes pcm as TRC does at payload bytes a frame; the decoded output lines up
// with the input (the encoder's lookahead taken out). Sets *seconds to the encoder's CPU time.
std::vector<int16_t> codeAndDecode(const std::vector<int16_t>& pcm, int payload, int complexity,
                                   double* seconds) {
    int err = 0;
    OpusEncoder* enc = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &err);
    opus_encoder_ctl(enc, OPUS_SET_BITRATE(payload * 8 * kRate / kFrame));
    opus_encoder_ctl(enc, OPUS_SET_VBR(0));
    opus_encoder_ctl(enc, OPUS_SET_BANDWIDTH(OPUS_BANDWIDTH_NARROWBAND));
    opus_encoder_ctl(enc, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(complexity));
    int delay = 0;
    opus_encoder_ctl(enc, OPUS_GET_LOOKAHEAD(&delay));
    OpusDecoder* dec = opus_decoder_create(kRate, 1, &err);

    std::vector<int16_t> input(pcm.begin() + delay, pcm.end());
    input.resize(pcm.size(), 0);
    std::vector<std::vector<unsigned char>> frames;
    unsigned char packet[256];
    const double start = threadSeconds();
    for (size_t pos = 0; pos + kFrame <= input.size(); pos += kFrame) {
        const int n = opus_encode(enc, input.data() + pos, kFrame, packet, payload);
        frames.emplace_back(packet, packet + std::max(n, 0));
    }
    *seconds = threadSeconds() - start;
    std::vector<int16_t> out(pcm.size());
    size_t at = 0;
    for (const auto& f : frames) {
        opus_decode(dec, f.data(), static_cast<opus_int32>(f.size()), out.data() + at, kFrame, 0);
        at += kFrame;
    }
    opus_encoder_destroy(enc);
    opus_decoder_destroy(dec);
    return out;
}

double snrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& test) {
    double s = 0, e = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        s += double(ref[i]) * ref[i];
        e += (double(ref[i]) - test[i]) * (double(ref[i]) - test[i]);
    }
    return 10 * std::log10(s / std::max(e, 1e-9));
}

double segmentalSnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& test) {
    double sum = 0;
    int frames = 0;
    for (size_t pos = 0; pos + kFrame <= ref.size(); pos += kFrame) {
        double s = 0, e = 0;
        for (size_t i = pos; i < pos + kFrame; ++i) {
            s += double(ref[i]) * ref[i];
            e += (double(ref[i]) - test[i]) * (double(ref[i]) - test[i]);
        }
        if (s < kFrame * 100.0 * 100.0) continue;  // below about -50 dBFS: a pause
        sum += std::clamp(10 * std::log10(s / std::max(e, 1e-9)), -10.0, 35.0);
        ++frames;
    }
    return frames ? sum / frames : 0;
}

// Power spectrum (dB) of a Hann-windowed 256-point frame starting at pos.
std::vector<double> spectrumDb(const std::vector<int16_t>& x, size_t pos) {
    constexpr int n = 256;
    static const auto twiddle = [] {
        std::vector<std::complex<double>> t(n);
        for (int i = 0; i < n; ++i) t[i] = std::polar(1.0, -2 * M_PI * i / n);
        return t;
    }();
    double windowed[n];
    for (int i = 0; i < n; ++i)
        windowed[i] = (0.5 - 0.5 * std::cos(2 * M_PI * i / n)) * double(x[pos + i]);
    std::vector<double> out(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k) {
        std::complex<double> acc = 0;
        for (int i = 0; i < n; ++i) acc += windowed[i] * twiddle[(k * i) & (n - 1)];
        out[k] = 10 * std::log10(std::norm(acc) + 1.0);
    }
    return out;
}

double logSpectralDistanceDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& test) {
    double sum = 0;
    int frames = 0;
    for (size_t pos = 0; pos + 256 <= ref.size(); pos += kFrame) {
        double energy = 0;
        for (size_t i = pos; i < pos + 256; ++i) energy += double(ref[i]) * ref[i];
        if (energy < 256 * 100.0 * 100.0) continue;
        const auto a = spectrumDb(ref, pos);
        const auto b = spectrumDb(test, pos);
        double d = 0;
        for (size_t k = 0; k < a.size(); ++k) d += (a[k] - b[k]) * (a[k] - b[k]);
        sum += std::sqrt(d / double(a.size()));
        ++frames;
    }
    return frames ? sum / frames : 0;
}

void TrcComplexity(benchmark::State& state) {
    const int payload = static_cast<int>(state.range(0));
    const int complexity = static_cast<int>(state.range(1));
    const auto pcm = speech();
    double ref10 = 0;
    const auto decoded10 = codeAndDecode(pcm, payload, 10, &ref10);
    double ours = 0, theirs = 0;
    std::vector<int16_t> decoded;
    for (auto _ : state) {
        double s = 0;
        decoded = codeAndDecode(pcm, payload, complexity, &s);
        ours += s;
        codeAndDecode(pcm, payload, 10, &s);  // alternated with complexity 10
        theirs += s;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["cpu_vs_c10"] = ours / theirs;
    state.counters["x_realtime"] = double(pcm.size()) / kRate / (ours / iterations);
    state.counters["snr_db"] = snrDb(pcm, decoded);
    state.counters["seg_snr_db"] = segmentalSnrDb(pcm, decoded);
    state.counters["lsd_db"] = logSpectralDistanceDb(pcm, decoded);
    state.counters["vs_c10_db"] = complexity == 10 ? 99.0 : snrDb(decoded10, decoded);
}

// Payloads: 17 bytes (FQ, 6.8 kbit/s) and 10 bytes (SP, 4 kbit/s).
BENCHMARK(TrcComplexity)
    ->ArgsProduct({{17, 10}, {0, 2, 4, 5, 6, 7, 8, 9, 10}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

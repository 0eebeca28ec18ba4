#pragma once
// A deterministic speech-like test signal and the measures the codec tests share.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace pd::test {

// Syllables of voiced sound (a gliding pitch of 100-190 Hz whose harmonics are shaped by
// three moving formants), short noisy consonants and pauses; peaks near -6 dBFS.
inline std::vector<int16_t> speechLike(int sampleRate, double seconds, uint32_t seed = 7) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    const size_t n = static_cast<size_t>(sampleRate * seconds);
    std::vector<double> x(n, 0.0);
    const double nyquist = sampleRate / 2.0;
    double phase = 0.0;
    double hiss = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double syllable = std::fmod(t, 0.25) / 0.25;  // 4 syllables a second
        const int which = static_cast<int>(t / 0.25);
        const bool pause = which % 5 == 4;
        const double envelope = pause ? 0.0 : std::pow(std::sin(M_PI * syllable), 0.7);
        const double f0 = 145.0 + 45.0 * std::sin(2 * M_PI * 0.7 * t + which);
        phase += 2 * M_PI * f0 / sampleRate;
        const double f1 = 500 + 250 * std::sin(2 * M_PI * 1.3 * t);
        const double f2 = 1500 + 600 * std::sin(2 * M_PI * 0.9 * t + 1.0);
        const double f3 = 2600.0;
        double v = 0.0;
        for (int h = 1; h * f0 < nyquist * 0.9; ++h) {
            const double f = h * f0;
            auto peak = [f](double fc, double bw) {
                return 1.0 / (1.0 + std::pow((f - fc) / bw, 2));
            };
            const double a = (peak(f1, 120) + 0.6 * peak(f2, 180) + 0.3 * peak(f3, 250)) / h;
            v += a * std::sin(h * phase);
        }
        // A consonant at the start of every third syllable: lightly low-passed noise.
        hiss = 0.6 * hiss + 0.4 * noise(rng);
        const double consonant = (which % 3 == 0 && syllable < 0.15 && !pause) ? 0.15 * hiss : 0.0;
        x[i] = envelope * v + consonant;
    }
    double peak = 1e-9;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(std::lround(x[i] / peak * 16000));
    return out;
}

// Signal-to-noise ratio of decoded against original over the original's length (decoded
// must be at least as long), in dB.
inline double snrDb(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded) {
    double signal = 0, error = 0;
    for (size_t i = 0; i < original.size(); ++i) {
        const double s = original[i];
        const double e = s - (i < decoded.size() ? decoded[i] : 0);
        signal += s * s;
        error += e * e;
    }
    return 10.0 * std::log10(signal / std::max(error, 1e-9));
}

// The shift of decoded against original (in samples, within +-maxLag) with the highest
// normalised correlation; positive when decoded lags behind.
inline int bestLag(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded,
                   int maxLag, double* correlation = nullptr) {
    int best = 0;
    double bestC = -2;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double c = 0, e1 = 0, e2 = 0;
        for (size_t i = static_cast<size_t>(maxLag); i + maxLag < original.size(); ++i) {
            const long j = static_cast<long>(i) + lag;
            if (j < 0 || j >= static_cast<long>(decoded.size())) continue;
            c += double(original[i]) * decoded[j];
            e1 += double(original[i]) * original[i];
            e2 += double(decoded[j]) * decoded[j];
        }
        const double norm = c / std::sqrt(e1 * e2 + 1e-9);
        if (norm > bestC) {
            bestC = norm;
            best = lag;
        }
    }
    if (correlation) *correlation = bestC;
    return best;
}

inline std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

}  // namespace pd::test

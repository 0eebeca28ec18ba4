#pragma once
// Fixtures and measures of the listening-chain tests: voiced sound, pauses, noise, levels and
// the pitch of a stretch of PCM.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace pd::test {

// A sustained vowel: a 130-150 Hz gliding pitch with a few harmonics, at amplitude (peak).
inline std::vector<int16_t> voiced(int rate, double seconds, double amplitude = 12000) {
    size_t n = static_cast<size_t>(rate * seconds);
    std::vector<int16_t> out(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / rate;
        double f0 = 140 + 10 * std::sin(2 * M_PI * 0.5 * t);
        phase += 2 * M_PI * f0 / rate;
        double v = 0.6 * std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.15 * std::sin(3 * phase);
        out[i] = static_cast<int16_t>(std::lround(amplitude * v / 1.05));
    }
    return out;
}

inline std::vector<uint8_t> asBytes(const std::vector<int16_t>& s) {
    std::vector<uint8_t> b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}
inline std::vector<int16_t> asSamples(const std::vector<uint8_t>& b) {
    std::vector<int16_t> s(b.size() / 2);
    std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

inline double energy(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
    double e = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i) e += double(s[i]) * s[i];
    return e;
}
inline double rmsDb(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
    size_t n = std::min(to, s.size()) - from;
    return 10 * std::log10(energy(s, from, to) / double(n) / (32768.0 * 32768.0) + 1e-12);
}

// Samples up to and including the last one that is not zero.
inline size_t soundingLength(const std::vector<int16_t>& s) {
    size_t n = s.size();
    while (n > 0 && s[n - 1] == 0) --n;
    return n;
}

// The pitch period (in samples) of a stretch: the lag of the highest normalised
// autocorrelation between 2.5 and 20 ms.
inline int pitchPeriod(const std::vector<int16_t>& s, size_t from, size_t count, int rate) {
    int best = 0;
    double bestC = -2;
    for (int lag = rate / 400; lag <= rate / 50; ++lag) {
        double c = 0, e1 = 0, e2 = 0;
        for (size_t i = from; i < from + count && i + lag < s.size(); ++i) {
            c += double(s[i]) * s[i + lag];
            e1 += double(s[i]) * s[i];
            e2 += double(s[i + lag]) * s[i + lag];
        }
        double norm = c / std::sqrt(e1 * e2 + 1e-9);
        if (norm > bestC) bestC = norm, best = lag;
    }
    return best;
}

inline std::vector<int16_t> whiteNoise(size_t n, double rms, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, rms);
    std::vector<int16_t> out(n);
    for (auto& v : out) v = static_cast<int16_t>(std::clamp(g(rng), -32768.0, 32767.0));
    return out;
}

inline std::vector<int16_t> scaled(const std::vector<int16_t>& s, double gain) {
    std::vector<int16_t> out(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(s[i] * gain, -32768.0, 32767.0));
    return out;
}

}  // namespace pd::test

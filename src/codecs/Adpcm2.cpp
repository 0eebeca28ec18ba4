#include "codecs/Adpcm2.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace pd {
namespace {

constexpr int16_t kStep[kAdpcm2MaxIndex + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int kIndexShift4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Decoding tables: for each step index and code, the signed difference the code adds and the
// index that follows, so that one sample is a load, an add, a clamp and a load.
struct Steps4 {
    int32_t diff[kAdpcm2MaxIndex + 1][16];
    uint8_t next[kAdpcm2MaxIndex + 1][16];
};
struct Steps2 {
    int32_t diff[kAdpcm2MaxIndex + 1][4];
    uint8_t next[kAdpcm2MaxIndex + 1][4];
};

constexpr Steps4 makeSteps4() {
    Steps4 t{};
    for (int index = 0; index <= kAdpcm2MaxIndex; ++index) {
        for (int code = 0; code < 16; ++code) {
            const int step = kStep[index];
            int diff = step >> 3;
            if (code & 4) diff += step;
            if (code & 2) diff += step >> 1;
            if (code & 1) diff += step >> 2;
            t.diff[index][code] = (code & 8) ? -diff : diff;
            const int next = index + kIndexShift4[code & 7];
            t.next[index][code] = static_cast<uint8_t>(next < 0 ? 0 : next > kAdpcm2MaxIndex ? kAdpcm2MaxIndex : next);
        }
    }
    return t;
}

constexpr Steps2 makeSteps2() {
    Steps2 t{};
    for (int index = 0; index <= kAdpcm2MaxIndex; ++index) {
        for (int code = 0; code < 4; ++code) {
            const int step = kStep[index];
            const int diff = (code & 1) ? step + (step >> 1) : step >> 1;
            t.diff[index][code] = (code & 2) ? -diff : diff;
            const int next = index + ((code & 1) ? 2 : -1);
            t.next[index][code] = static_cast<uint8_t>(next < 0 ? 0 : next > kAdpcm2MaxIndex ? kAdpcm2MaxIndex : next);
        }
    }
    return t;
}

constexpr Steps4 kSteps4 = makeSteps4();
constexpr Steps2 kSteps2 = makeSteps2();

inline int clampSample(int v) {
    return std::min(std::max(v, -32768), 32767);
}
inline int clampIndex(int i) {
    return std::min(std::max(i, 0), kAdpcm2MaxIndex);
}

// One 4-bit code: bit 3 sign, bits 2-0 magnitude in quarter steps plus an eighth. The next
// index is computed rather than looked up, so that the chain from one sample's index to the
// next holds no memory load (it bounds the decoder's speed).
inline void step4(int& predictor, int& index, unsigned code) {
    const int next = clampIndex(index + kIndexShift4[code & 7]);
    predictor = clampSample(predictor + kSteps4.diff[index][code]);
    index = next;
}

// One 2-bit code: bit 1 sign, bit 0 magnitude (half a step, or one and a half steps).
inline void step2(int& predictor, int& index, unsigned code) {
    const int next = clampIndex(index + ((code & 1) ? 2 : -1));
    predictor = clampSample(predictor + kSteps2.diff[index][code]);
    index = next;
}

inline unsigned quantize4(int predictor, int index, int sample) {
    int diff = sample - predictor;
    unsigned code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    int step = kStep[index];
    if (diff >= step) {
        code |= 4;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 2;
        diff -= step;
    }
    step >>= 1;
    if (diff >= step) code |= 1;
    return code;
}

// Two bits a sample leave the quantiser coarse, so the 2-bit encoder looks ahead: it picks
// the code whose best continuation over the next samples has the least squared error. The
// search is branch and bound: a branch stops as soon as its error reaches the best total
// found so far, and each level tries its codes nearest first, so good totals come early. It
// finds the same least error as trying every path.
constexpr size_t kLookahead2 = 3;

// The least squared error over the next depth samples from (predictor, index), or some value
// of at least bound when none is below bound.
long long searchError2(int predictor, int index, const int16_t* samples, size_t left, size_t depth,
                       long long bound) {
    if (left == 0 || depth == 0) return 0;
    long long errors[4];
    int predictors[4];
    for (unsigned code = 0; code < 4; ++code) {
        predictors[code] = clampSample(predictor + kSteps2.diff[index][code]);
        const long long e = static_cast<long long>(samples[0]) - predictors[code];
        errors[code] = e * e;
    }
    unsigned order[4] = {0, 1, 2, 3};
    for (unsigned a = 1; a < 4; ++a)
        for (unsigned b = a; b > 0 && errors[order[b]] < errors[order[b - 1]]; --b)
            std::swap(order[b], order[b - 1]);
    long long best = bound;
    for (unsigned k = 0; k < 4; ++k) {
        const unsigned code = order[k];
        if (errors[code] >= best) break;  // the rest are no nearer
        const long long total =
            errors[code] + searchError2(predictors[code], kSteps2.next[index][code], samples + 1,
                                        left - 1, depth - 1, best - errors[code]);
        if (total < best) best = total;
    }
    return best;
}

inline unsigned quantize2(int predictor, int index, const int16_t* samples, size_t left) {
    constexpr long long kNone = std::numeric_limits<long long>::max();
    unsigned bestCode = 0;
    long long best = kNone;
    // Codes in their own order, so that of equal totals the lowest code wins.
    for (unsigned code = 0; code < 4; ++code) {
        int p = predictor, i = index;
        step2(p, i, code);
        const long long e = static_cast<long long>(samples[0]) - p;
        if (e * e >= best) continue;
        const long long total =
            e * e + searchError2(p, i, samples + 1, left - 1, kLookahead2, best - e * e);
        if (total < best) {
            best = total;
            bestCode = code;
        }
    }
    return bestCode;
}

}  // namespace

void Adpcm2Decoder::reset() {
    predictor_ = 0;
    index_ = 0;
    silent_ = false;
}

void Adpcm2Decoder::prime(uint16_t word) {
    predictor_ = static_cast<int16_t>(word & 0xFF80);
    const int index = word & 0x7F;
    silent_ = index > kAdpcm2MaxIndex;
    index_ = silent_ ? 0 : index;
}

size_t Adpcm2Decoder::decode(Adpcm2Width width, const uint8_t* data, size_t count, int16_t* out) {
    const size_t perByte = width == Adpcm2Width::Nibble ? 2 : 4;
    if (silent_) {
        std::fill(out, out + count * perByte, int16_t{0});
        return count * perByte;
    }
    int p = predictor_, i = index_;
    int16_t* o = out;
    if (width == Adpcm2Width::Nibble) {
        for (size_t n = 0; n < count; ++n) {
            const unsigned b = data[n];
            step4(p, i, b >> 4);
            *o++ = static_cast<int16_t>(p);
            step4(p, i, b & 15);
            *o++ = static_cast<int16_t>(p);
        }
    } else {
        for (size_t n = 0; n < count; ++n) {
            const unsigned b = data[n];
            for (int shift = 6; shift >= 0; shift -= 2) {
                step2(p, i, (b >> shift) & 3);
                *o++ = static_cast<int16_t>(p);
            }
        }
    }
    predictor_ = p;
    index_ = i;
    return count * perByte;
}

void Adpcm2Encoder::reset() {
    predictor_ = 0;
    index_ = 0;
}

uint16_t Adpcm2Encoder::primingWord() {
    // Round to the nearest multiple of 128 that a 16-bit sample can hold.
    int rounded = ((predictor_ + 64) >> 7) << 7;
    rounded = std::clamp(rounded, -32768, 32767 & ~127);
    predictor_ = rounded;
    return static_cast<uint16_t>((static_cast<uint16_t>(rounded) & 0xFF80) | index_);
}

size_t Adpcm2Encoder::encode(Adpcm2Width width, const int16_t* samples, size_t count,
                             uint8_t* out) {
    int p = predictor_, i = index_;
    size_t bytes = 0;
    if (width == Adpcm2Width::Nibble) {
        for (size_t n = 0; n < count; n += 2) {
            unsigned hi = quantize4(p, i, samples[n]);
            step4(p, i, hi);
            unsigned lo = 0;
            if (n + 1 < count) {
                lo = quantize4(p, i, samples[n + 1]);
                step4(p, i, lo);
            }
            out[bytes++] = static_cast<uint8_t>(hi << 4 | lo);
        }
    } else {
        for (size_t n = 0; n < count; n += 4) {
            unsigned byte = 0;
            for (size_t k = 0; k < 4; ++k) {
                unsigned code = 0;
                if (n + k < count) {
                    code = quantize2(p, i, samples + n + k, count - n - k);
                    step2(p, i, code);
                }
                byte = byte << 2 | code;
            }
            out[bytes++] = static_cast<uint8_t>(byte);
        }
    }
    predictor_ = p;
    index_ = i;
    return bytes;
}

}  // namespace pd

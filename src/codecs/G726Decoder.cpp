#include "codecs/G726Decoder.h"

#include <immintrin.h>

#include <algorithm>

namespace pd {
namespace {

using State = G726Decoder::State;

// The constants of one code word: the normalized log magnitude of its reconstruction, the
// log of its scale factor multiplier and its weight for the speed control.
struct CodeWord {
    int32_t dqln;
    int32_t wi;
    int32_t fi;
};

// 16 kbit/s: 2-bit codes, sign in bit 1.
constexpr CodeWord kCodes16[4] = {{116, -704, 0x000}, {365, 14048, 0xE00},
                                  {365, 14048, 0xE00}, {116, -704, 0x000}};
// 32 kbit/s: 4-bit codes, sign in bit 3.
constexpr CodeWord kCodes32[16] = {
    {-2048, -384, 0x000}, {4, 576, 0x000},     {135, 1312, 0x000},   {213, 2048, 0x200},
    {273, 3584, 0x200},   {323, 6336, 0x200},  {373, 11360, 0x600},  {425, 35904, 0xE00},
    {425, 35904, 0xE00},  {373, 11360, 0x600}, {323, 6336, 0x200},   {273, 3584, 0x200},
    {213, 2048, 0x200},   {135, 1312, 0x000},  {4, 576, 0x000},      {-2048, -384, 0x000}};

// Position of the highest set bit of a positive number.
inline int topBit(unsigned v) { return 31 - __builtin_clz(v); }

// The product of a 14-bit coefficient an and an 11-bit float (sign, 4-bit exponent,
// 6-bit mantissa), as the recommendation's FMULT computes it; no data-dependent branch.
inline int fmult(int an, int srn) {
    const int anmag = an > 0 ? an : ((-an) & 0x1FFF);
    const int top = topBit(static_cast<unsigned>(anmag | 1));
    const int anexp = anmag ? top - 5 : -6;
    const int anmant = anmag ? (anmag << 5) >> top : 32;
    const int wanexp = anexp + ((srn >> 6) & 0xF) - 13;
    const int wanmant = (anmant * (srn & 0x3F) + 0x30) >> 4;
    const int up = wanexp > 0 ? wanexp : 0;
    const int down = wanexp < 0 ? -wanexp : 0;
    const int magnitude = ((wanmant << up) & 0x7FFF) >> down;
    const int negative = (an ^ srn) >> 31;  // all ones when the signs differ
    return (magnitude ^ negative) - negative;
}

// A difference or a signal sample as an 11-bit float (4-bit exponent, 6-bit mantissa, the
// sign below them); zero is 0x20 and keeps the sign of its origin.
inline int16_t toFloat(int magnitude, bool negative) {
    const int exp = topBit(static_cast<unsigned>(magnitude | 1)) + 1;
    const int f = magnitude ? (exp << 6) + ((magnitude << 6) >> exp) : 0x20;
    return static_cast<int16_t>(negative ? f - 0x400 : f);
}

// The step size: the unsteady multiplier, or a mix of it and the steady one by the speed
// control (rounded towards the steady one).
inline int stepSize(const State& s) {
    const int yl = s.yl >> 6;
    const int dif = s.yu - yl;
    const int mixed = yl + ((dif * (s.ap >> 2) + (dif < 0 ? 0x3F : 0)) >> 6);
    return s.ap >= 256 ? s.yu : mixed;
}

// The magnitude of the quantized difference: log magnitude dqln plus the step size, back to
// linear (a negative log gives zero).
inline int reconstructedMagnitude(int dqln, int y) {
    const int dql = static_cast<int16_t>(dqln + (y >> 2));
    const int dex = (dql >> 7) & 15;
    const int dqt = 128 + (dql & 127);
    const int magnitude = (dqt << 7) >> (14 - dex);
    return dql < 0 ? 0 : magnitude;
}

// Adapts the predictors, the step size and the speed control to one decoded sample: dq is
// the quantized difference with its sign in bit 15 (as an int16), mag its magnitude, sr the
// reconstructed sample. The frequent, unpredictable decisions are selections, not branches.
__attribute__((always_inline)) inline void update(State& s, int y, const CodeWord& c, int dq, int mag, int sr, int dqsez) {
    const int pk0 = dqsez < 0 ? 1 : 0;

    const int ylint = s.yl >> 15;
    const int ylfrac = (s.yl >> 10) & 0x1F;
    const int thr = ylint > 9 ? (31 << 10) : ((32 + ylfrac) << ylint);
    const int dqthr = (thr + (thr >> 1)) >> 1;
    const bool tr = s.td && mag > dqthr;

    const int yu = std::clamp(y + ((c.wi - y) >> 5), 544, 5120);
    s.yu = static_cast<int16_t>(yu);
    s.yl += yu + ((-s.yl) >> 6);

    int a2p = 0;
    if (tr) {  // a tone that looks like data: the predictors start again
        s.a[0] = s.a[1] = 0;
        for (int16_t& b : s.b) b = 0;
    } else {
        const int pks1 = pk0 ^ s.pk[0];
        const bool moved = dqsez != 0;
        // Second pole: leak, follow the first pole's sign agreement (limited to +-256 in
        // 1/32), step by 128 towards the sign agreement two samples back, stay within
        // +-12288.
        a2p = static_cast<int16_t>(s.a[1] - (s.a[1] >> 7));
        const int fa1 = pks1 ? s.a[0] : -s.a[0];
        const int stepped = a2p + (std::clamp(fa1, -8192, 8191) >> 5) + ((pk0 ^ s.pk[1]) ? -0x80 : 0x80);
        a2p = moved ? std::clamp(stepped, -12288, 12288) : a2p;
        s.a[1] = static_cast<int16_t>(a2p);

        // First pole: leak, step by 192 towards the sign agreement, within 15360 - a2p.
        const int a1 = static_cast<int16_t>(s.a[0] - (s.a[0] >> 8));
        const int a1step = moved ? (pks1 ? -192 : 192) : 0;
        const int a1ul = 15360 - a2p;
        s.a[0] = static_cast<int16_t>(std::clamp(a1 + a1step, -a1ul, a1ul));

        // Zeros: leak, then step towards the sign agreement of this difference with each of
        // the last six (no step for a zero difference).
        const int step = mag ? 128 : 0;
        for (int i = 0; i < 6; ++i) {
            const int b = s.b[i] - (s.b[i] >> 8);
            const int agree = (dq ^ s.dq[i]) >= 0;
            s.b[i] = static_cast<int16_t>(agree ? b + step : b - step);
        }
    }

    for (int i = 5; i > 0; --i) s.dq[i] = s.dq[i - 1];
    s.dq[0] = toFloat(mag, dq < 0);

    s.sr[1] = s.sr[0];
    s.sr[0] = sr <= -32768 ? static_cast<int16_t>(0xFC20) : toFloat(sr < 0 ? -sr : sr, sr < 0);

    s.pk[1] = s.pk[0];
    s.pk[0] = static_cast<int16_t>(pk0);

    s.td = !tr && a2p < -11776;

    s.dms = static_cast<int16_t>(s.dms + ((c.fi - s.dms) >> 5));
    s.dml = static_cast<int16_t>(s.dml + (((c.fi << 2) - s.dml) >> 7));

    const bool fast = (y < 1536) | s.td | (std::abs((s.dms << 2) - s.dml) >= (s.dml >> 3));
    const int ap = s.ap + ((fast ? 0x200 - s.ap : -s.ap) >> 4);
    s.ap = static_cast<int16_t>(tr ? 256 : ap);
}

// One code word to one linear sample, saturated at full scale.
// The two predictors' estimates: the sum of the six zeros' products (sezi) and of the two
// poles' (pole), each wrapped to 16 bits as the recommendation's arithmetic does.
struct Estimate {
    int sezi;
    int pole;
};

inline Estimate predict(const State& s) {
    int sezi = 0;
    for (int i = 0; i < 6; ++i) sezi += fmult(s.b[i] >> 2, s.dq[i]);
    const int pole = fmult(s.a[1] >> 2, s.sr[1]) + fmult(s.a[0] >> 2, s.sr[0]);
    return {static_cast<int16_t>(sezi), static_cast<int16_t>(pole)};
}

// The same eight products at once in the eight 32-bit lanes of an AVX2 register (the zeros'
// coefficients b[0..5] and the poles' a[0..1] lie next to each other in the state, as do
// their signals dq[0..5] and sr[0..1]); the highest set bit comes from the exponent of the
// magnitude converted to float (exact below 2^24).
__attribute__((target("avx2"), always_inline)) inline Estimate predictAvx2(const State& s) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i an = _mm256_srai_epi32(
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.b))), 2);
    const __m256i srn =
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.dq)));
    const __m256i negated = _mm256_and_si256(_mm256_sub_epi32(zero, an), _mm256_set1_epi32(0x1FFF));
    const __m256i anmag = _mm256_blendv_epi8(negated, an, _mm256_cmpgt_epi32(an, zero));
    const __m256 asFloat = _mm256_cvtepi32_ps(_mm256_or_si256(anmag, _mm256_set1_epi32(1)));
    const __m256i top = _mm256_sub_epi32(_mm256_srli_epi32(_mm256_castps_si256(asFloat), 23),
                                         _mm256_set1_epi32(127));
    const __m256i isZero = _mm256_cmpeq_epi32(anmag, zero);
    const __m256i anexp = _mm256_blendv_epi8(_mm256_sub_epi32(top, _mm256_set1_epi32(5)),
                                             _mm256_set1_epi32(-6), isZero);
    const __m256i anmant = _mm256_blendv_epi8(_mm256_srlv_epi32(_mm256_slli_epi32(anmag, 5), top),
                                              _mm256_set1_epi32(32), isZero);
    const __m256i wanexp = _mm256_sub_epi32(
        _mm256_add_epi32(anexp, _mm256_and_si256(_mm256_srai_epi32(srn, 6), _mm256_set1_epi32(0xF))),
        _mm256_set1_epi32(13));
    const __m256i wanmant = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(anmant, _mm256_and_si256(srn, _mm256_set1_epi32(0x3F))),
                         _mm256_set1_epi32(0x30)),
        4);
    const __m256i up = _mm256_max_epi32(wanexp, zero);
    const __m256i down = _mm256_max_epi32(_mm256_sub_epi32(zero, wanexp), zero);
    const __m256i magnitude = _mm256_srlv_epi32(
        _mm256_and_si256(_mm256_sllv_epi32(wanmant, up), _mm256_set1_epi32(0x7FFF)), down);
    const __m256i sign = _mm256_srai_epi32(_mm256_xor_si256(an, srn), 31);
    const __m256i product = _mm256_sub_epi32(_mm256_xor_si256(magnitude, sign), sign);
    alignas(32) int32_t lane[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane), product);
    const int sezi = lane[0] + lane[1] + lane[2] + lane[3] + lane[4] + lane[5];
    return {static_cast<int16_t>(sezi), static_cast<int16_t>(lane[6] + lane[7])};
}

template <int Bits>
__attribute__((always_inline)) inline int16_t decodeOne(State& s, unsigned code, Estimate e) {
    constexpr unsigned kSign = 1u << (Bits - 1);
    const CodeWord& c = Bits == 2 ? kCodes16[code] : kCodes32[code];
    const int sezi = e.sezi;
    const int sei = static_cast<int16_t>(sezi + e.pole);

    const int y = stepSize(s);
    const bool negative = code & kSign;
    const int mag = reconstructedMagnitude(c.dqln, y);
    const int dq = static_cast<int16_t>(negative ? mag - 0x8000 : mag);

    const int se = sei >> 1;
    const int sr = static_cast<int16_t>(negative ? se - mag : se + mag);
    const int dqsez = static_cast<int16_t>(sr + (sezi >> 1) - se);

    update(s, y, c, dq, mag, sr, dqsez);
    return static_cast<int16_t>(std::clamp(sr * 4, -32768, 32767));
}

// The decoding loop over count bytes, left packing; the predictor of the caller's choice.
#define PD_G726_RUN(PREDICT)                                                   \
    int16_t* o = out;                                                        \
    if (bits == 2) {                                                         \
        for (size_t n = 0; n < count; ++n) {                                 \
            const unsigned b = data[n];                                      \
            for (int shift = 6; shift >= 0; shift -= 2)                      \
                *o++ = decodeOne<2>(s, (b >> shift) & 3, PREDICT(s));        \
        }                                                                    \
    } else {                                                                 \
        for (size_t n = 0; n < count; ++n) {                                 \
            const unsigned b = data[n];                                      \
            *o++ = decodeOne<4>(s, b >> 4, PREDICT(s));                      \
            *o++ = decodeOne<4>(s, b & 15, PREDICT(s));                      \
        }                                                                    \
    }                                                                        \
    return static_cast<size_t>(o - out);

size_t runPlain(State& s, int bits, const uint8_t* data, size_t count, int16_t* out) {
    PD_G726_RUN(predict)
}

__attribute__((target("avx2"))) size_t runAvx2(State& s, int bits, const uint8_t* data,
                                               size_t count, int16_t* out) {
    PD_G726_RUN(predictAvx2)
}

#undef PD_G726_RUN

}  // namespace

void G726Decoder::reset(int bitRate) {
    bitRate_ = bitRate == 16000 ? 16000 : 32000;
    State& s = state_;
    s.yl = 34816;
    s.yu = 544;
    s.dms = s.dml = s.ap = 0;
    for (int i = 0; i < 2; ++i) {
        s.a[i] = 0;
        s.pk[i] = 0;
        s.sr[i] = 32;
    }
    for (int i = 0; i < 6; ++i) {
        s.b[i] = 0;
        s.dq[i] = 32;
    }
    s.td = false;
}

bool G726Decoder::vectorUnitPresent() {
    static const bool present = __builtin_cpu_supports("avx2");
    return present;
}

size_t G726Decoder::decode(const uint8_t* data, size_t count, int16_t* out) {
    State s = state_;  // a local copy the compiler can keep in registers
    const int bits = bitRate_ == 16000 ? 2 : 4;
    const size_t produced = useVectorUnit_ && vectorUnitPresent()
                                ? runAvx2(s, bits, data, count, out)
                                : runPlain(s, bits, data, count, out);
    state_ = s;
    return produced;
}

}  // namespace pd

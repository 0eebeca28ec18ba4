/*
 * Tests the Ml2302 decoder library and the ADPCM2 coders. The G.726 path is checked against
 * spandsp's encoder and decoder, and the ADPCM2 path through priming words, corrupt blocks,
 * encoder and decoder agreement, and a plainly written reference of its arithmetic. Decoding
 * through `ml2302_dec` follows one order here: a call with op 0 and no data, then, for ADPCM2, ops
 * 2 and 3 carrying one byte each of the priming word, then op 4 with the codes, returning the
 * count of samples made. The last test checks that calls of other shapes return 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "codecs/Ml2302.h"
#include "codecs/SpeechSignal.h"

extern "C" {
#include <spandsp.h>
}

namespace pd {
namespace {

// G.726 codes for a signal, made with spandsp's own encoder (left packing).
std::vector<uint8_t> g726Encode(const std::vector<int16_t>& pcm, int bitRate) {
    // The output is sized at one byte per sample, which is more than either rate needs, then cut
    // to the byte count `g726_encode` returns.
    g726_state_t* enc = g726_init(nullptr, bitRate, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    std::vector<uint8_t> out(pcm.size());
    out.resize(static_cast<size_t>(
        g726_encode(enc, out.data(), pcm.data(), static_cast<int>(pcm.size()))));
    g726_free(enc);
    return out;
}

// A plain spandsp decode with no correction for wrapping, so at full scale its samples can wrap to
// the opposite sign; the tests below rely on that difference.
std::vector<int16_t> spandspDecode(const std::vector<uint8_t>& codes, int bitRate) {
    // The buffer holds four samples per code byte, the most any rate makes (16 kbit/s, two-bit
    // codes).
    g726_state_t* dec = g726_init(nullptr, bitRate, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    std::vector<int16_t> out(codes.size() * 4);
    out.resize(static_cast<size_t>(
        g726_decode(dec, out.data(), codes.data(), static_cast<int>(codes.size()))));
    g726_free(dec);
    return out;
}

// Decodes in 400- or 200-byte runs, as the frames of a track arrive.
std::vector<int16_t> ourDecode(const std::vector<uint8_t>& codes, uint8_t parameter) {
    Ml2302 lib;
    // The op-0 call with no data comes before any decode, as in every use of `ml2302_dec` here.
    lib.ml2302_dec(0, 0, 0, nullptr, 0, nullptr);
    // Both run sizes give 800 samples a frame: 200 bytes × 4 two-bit codes at the low rate, 400
    // bytes × 2 nibbles at the high one.
    const size_t run = parameter == Ml2302::kG726Low ? 200 : 400;
    std::vector<int16_t> out(codes.size() * 4);
    size_t produced = 0;
    for (size_t pos = 0; pos < codes.size(); pos += run) {
        // The last run is cut to whatever bytes remain.
        const int n = static_cast<int>(std::min(run, codes.size() - pos));
        // Each op-4 call appends its samples after those already made and returns how many it
        // wrote.
        produced += static_cast<size_t>(
            lib.ml2302_dec(4, 1, parameter, codes.data() + pos, n, out.data() + produced));
    }
    out.resize(produced);
    return out;
}

bool atFullScale(int16_t v) {
    return v == 32767 || v == -32768;
}

// Our G.726 decoder is spandsp's, frame after frame, except that it saturates where spandsp's
// linear output wraps: on speech, on random codes and on a full-scale signal.
TEST(Ml2302G726, MatchesSpandspWhereNeitherSaturates) {
    std::vector<int16_t> loud(16000);
    for (size_t i = 0; i < loud.size(); ++i) {
        loud[i] = static_cast<int16_t>(std::lround(32767 * std::sin(2 * M_PI * 300 * i / 8000.0)));
    }
    for (int bitRate : {16000, 32000}) {
        const uint8_t parameter = bitRate == 16000 ? Ml2302::kG726Low : Ml2302::kG726High;
        const std::vector<std::vector<uint8_t>> inputs = {
            g726Encode(test::speechLike(8000, 2.0), bitRate),
            g726Encode(loud, bitRate),
            test::randomBytes(8000, 3),
        };
        // Counted over all three inputs of a rate, so that the check below shows the skip of rail
        // samples was actually used.
        int saturated = 0;
        for (const auto& codes : inputs) {
            const auto ref = spandspDecode(codes, bitRate);
            const auto ours = ourDecode(codes, parameter);
            ASSERT_EQ(ours.size(), ref.size());
            for (size_t i = 0; i < ref.size(); ++i) {
                // At the rail ours saturates where spandsp may wrap, so only samples off the rail
                // must match exactly.
                if (atFullScale(ours[i])) {
                    ++saturated;
                } else {
                    ASSERT_EQ(ours[i], ref[i]) << "rate " << bitRate << " sample " << i;
                }
            }
        }
        EXPECT_GT(saturated, 0) << "the inputs should reach full scale";
    }
}

// A full-scale sine: spandsp's output wraps to the opposite sign near the peaks; ours follows
// the signal and stays at the rail.
TEST(Ml2302G726, FullScaleSaturatesInsteadOfWrapping) {
    std::vector<int16_t> loud(16000);
    for (size_t i = 0; i < loud.size(); ++i) {
        loud[i] = static_cast<int16_t>(std::lround(32767 * std::sin(2 * M_PI * 250 * i / 8000.0)));
    }
    for (int bitRate : {16000, 32000}) {
        const auto codes = g726Encode(loud, bitRate);
        const auto ref = spandspDecode(codes, bitRate);
        const auto ours = ourDecode(codes, bitRate == 16000 ? Ml2302::kG726Low : Ml2302::kG726High);
        // Counts samples past the first 800 where the input's magnitude exceeds 28000 and the
        // decoded sign differs from the input's.
        auto signFlipsAtPeaks = [&](const std::vector<int16_t>& out) {
            int flips = 0;
            for (size_t i = 800; i < loud.size(); ++i) {
                if (std::abs(loud[i]) > 28000 && (loud[i] > 0) != (out[i] > 0)) ++flips;
            }
            return flips;
        };
        // Without wrapping in spandsp's output, the zero for ours below would prove nothing.
        EXPECT_GT(signFlipsAtPeaks(ref), 0) << "fixture must make spandsp wrap";
        EXPECT_EQ(signFlipsAtPeaks(ours), 0) << bitRate;
    }
}

// ADPCM2 priming words: bits 15-7 the predictor, bits 6-0 the step index; an index above 88
// silences its block (and only it).
TEST(Ml2302Adpcm, PrimingWordAndCorruptBlocks) {
    // 510 bytes make one block: 1020 samples as nibbles (`kAdpcmWide`) or 2040 as two-bit codes
    // (`kAdpcmLow`).
    const auto codes = test::randomBytes(510, 11);
    struct Case {
        uint8_t hi, lo;
        bool silent;
    } cases[] = {{0x12, 0x00, false}, {0x80, 0x58, false}, {0x7F, 0xD8, false},  // index 88
                 {0x12, 0x59, true},  {0x00, 0x7F, true},  {0xFF, 0xFF, true}};
    for (uint8_t parameter : {Ml2302::kAdpcmWide, Ml2302::kAdpcmLow}) {
        const int expected = parameter == Ml2302::kAdpcmLow ? 2040 : 1020;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << int(parameter) << " " << int(c.hi) << ":" << int(c.lo));
            Ml2302 lib;
            lib.ml2302_dec(0, 0, 0, nullptr, 0, nullptr);
            // Filled with 123 so that a silent block must actually write zeros rather than leave
            // the buffer untouched.
            std::vector<int16_t> out(2040, 123);
            // Op 2 carries the priming word's high byte and op 3 its low byte.
            lib.ml2302_dec(2, 1, parameter, &c.hi, 1, out.data());
            lib.ml2302_dec(3, 1, parameter, &c.lo, 1, out.data());
            ASSERT_EQ(lib.ml2302_dec(4, 1, parameter, codes.data(), 510, out.data()), expected);
            const bool allZero =
                std::all_of(out.begin(), out.begin() + expected, [](int16_t v) { return v == 0; });
            EXPECT_EQ(allZero, c.silent);
            // The next good block decodes again.
            const uint8_t good[2] = {0x10, 0x20};
            lib.ml2302_dec(2, 1, parameter, good, 1, out.data());
            lib.ml2302_dec(3, 1, parameter, good + 1, 1, out.data());
            lib.ml2302_dec(4, 1, parameter, codes.data(), 510, out.data());
            EXPECT_FALSE(
                std::all_of(out.begin(), out.begin() + expected, [](int16_t v) { return v == 0; }));
        }
    }
}

// Blocks made by the encoder decode on their own: a fresh decoder given only the block ends
// on exactly the sample the encoder reconstructed, so no error carries into the next block.
TEST(Ml2302Adpcm, EncoderAndLoneBlockDecoderAgree) {
    // The loops take only whole blocks: 6400 samples give three two-bit blocks of 2040, and 16000
    // give fifteen nibble blocks of 1020; the remainders are dropped.
    for (Adpcm2Width width : {Adpcm2Width::Nibble, Adpcm2Width::TwoBit}) {
        const size_t perBlock = width == Adpcm2Width::TwoBit ? 2040 : 1020;
        const auto pcm = test::speechLike(width == Adpcm2Width::TwoBit ? 6400 : 16000, 1.0);
        Adpcm2Encoder enc;
        std::vector<uint8_t> block(510);
        std::vector<int16_t> out(perBlock);
        for (size_t pos = 0; pos + perBlock <= pcm.size(); pos += perBlock) {
            // Read before `encode`, which moves the encoder's state on to the block's end.
            const uint16_t word = enc.primingWord();
            ASSERT_EQ(enc.encode(width, pcm.data() + pos, perBlock, block.data()), 510u);
            Adpcm2Decoder alone;
            alone.prime(word);
            ASSERT_EQ(alone.decode(width, block.data(), 510, out.data()), perBlock);
            // The encoder's predictor after the block must equal the lone decoder's last sample.
            ASSERT_EQ(out.back(), enc.predictor()) << "block " << pos / perBlock;
        }
    }
}

// The bitstream's arithmetic written out plainly, as docs/FORMATS.md gives it: the encoder
// and decoder must agree with it exactly, however they are made fast.
namespace reference {
// 89 step sizes, indices 0 to 88, the range both step functions clamp to.
constexpr int kStep[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Four-bit code: bit 3 is the sign and bits 2-0 add step, step/2 and step/4 to a base of step/8.
// For example, step 16 and code 0b0101 give diff 2 + 16 + 4 = 22. The index falls by 1 for
// magnitudes 0-3 and rises by 2, 4, 6 or 8 for magnitudes 4-7.
void step4(int& p, int& i, unsigned code) {
    const int shift[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
    const int step = kStep[i];
    int diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    p = std::clamp((code & 8) ? p - diff : p + diff, -32768, 32767);
    i = std::clamp(i + shift[code & 7], 0, 88);
}

// Two-bit code: bit 1 is the sign and bit 0 picks 1.5 × step (index +2) or 0.5 × step (index −1).
// With step 10, code 1 moves the predictor by 15 and code 0 by 5.
void step2(int& p, int& i, unsigned code) {
    const int step = kStep[i];
    const int diff = (code & 1) ? step + (step >> 1) : step >> 1;
    p = std::clamp((code & 2) ? p - diff : p + diff, -32768, 32767);
    i = std::clamp(i + ((code & 1) ? 2 : -1), 0, 88);
}

// Every path of the lookahead tried.
long long search(int p, int i, const int16_t* x, size_t left, size_t depth) {
    if (left == 0 || depth == 0) return 0;
    long long best = -1;
    for (unsigned code = 0; code < 4; ++code) {
        int q = p, j = i;
        step2(q, j, code);
        const long long e = static_cast<long long>(x[0]) - q;
        const long long total = e * e + search(q, j, x + 1, left - 1, depth - 1);
        if (best < 0 || total < best) best = total;
    }
    return best;
}

// One LP block from a primed state: the code of least error over itself and 3 samples ahead.
std::vector<uint8_t> encode2(int p, int i, const int16_t* x, size_t count) {
    std::vector<uint8_t> out;
    for (size_t n = 0; n < count; n += 4) {
        unsigned byte = 0;
        for (size_t k = 0; k < 4; ++k) {
            unsigned bestCode = 0;
            long long best = -1;
            for (unsigned code = 0; code < 4; ++code) {
                int q = p, j = i;
                step2(q, j, code);
                const long long e = static_cast<long long>(x[n + k]) - q;
                const long long total = e * e + search(q, j, x + n + k + 1, count - n - k - 1, 3);
                if (best < 0 || total < best) {
                    best = total;
                    bestCode = code;
                }
            }
            step2(p, i, bestCode);
            // Codes fill the byte from the top, so the first sample sits in bits 7-6, the order
            // the decoder reads with shifts 6 down to 0.
            byte = byte << 2 | bestCode;
        }
        out.push_back(static_cast<uint8_t>(byte));
    }
    return out;
}
}  // namespace reference

TEST(Ml2302Adpcm, CodersAgreeWithThePlainArithmetic) {
    // The LP encoder's pruned search picks exactly the codes of the full search, on speech,
    // on noise at full scale (clamping) and on silence.
    std::mt19937 rng(3);
    // Raw random 16-bit values span full scale and force the predictor's clamping; 4080 samples
    // make two blocks.
    std::vector<int16_t> noise(4080);
    for (auto& v : noise) v = static_cast<int16_t>(rng());
    const std::vector<std::vector<int16_t>> signals = {
        test::speechLike(6400, 0.6), noise, std::vector<int16_t>(2040, 0)};
    for (size_t s = 0; s < signals.size(); ++s) {
        const auto& pcm = signals[s];
        const size_t perBlock = 2040;
        Adpcm2Encoder enc;
        std::vector<uint8_t> block(510);
        for (size_t pos = 0; pos + perBlock <= pcm.size(); pos += perBlock) {
            const uint16_t word = enc.primingWord();
            enc.encode(Adpcm2Width::TwoBit, pcm.data() + pos, perBlock, block.data());
            // The predictor is the word with its low 7 bits cleared, read as signed, and the index
            // is those 7 bits. For example, 0x8000|40 gives predictor −32768 and index 40.
            const auto expected = reference::encode2(static_cast<int16_t>(word & 0xFF80),
                                                     word & 0x7F, pcm.data() + pos, perBlock);
            ASSERT_EQ(block, expected) << "signal " << s << ", block " << pos / perBlock;
        }
    }
    // The decoder on every code from every index and predictor region, in both widths.
    std::vector<uint8_t> codes(4096);
    for (auto& b : codes) b = static_cast<uint8_t>(rng());
    for (Adpcm2Width width : {Adpcm2Width::Nibble, Adpcm2Width::TwoBit}) {
        // The words cover a zero state, the top predictor with index 88, the bottom predictor with
        // index 40, and a middle predictor with index 17.
        for (uint16_t word : {0x0000, 0x7F80 | 88, 0x8000 | 40, (0x1234 & 0xFF80) | 17}) {
            Adpcm2Decoder dec;
            dec.prime(word);
            std::vector<int16_t> out(codes.size() * 4);
            const size_t made = dec.decode(width, codes.data(), codes.size(), out.data());
            int p = static_cast<int16_t>(word & 0xFF80), i = word & 0x7F;
            size_t k = 0;
            for (uint8_t b : codes) {
                if (width == Adpcm2Width::Nibble) {
                    // Within a byte the high nibble is decoded first.
                    for (unsigned c : {unsigned(b >> 4), b & 15u}) {
                        reference::step4(p, i, c);
                        ASSERT_EQ(out[k++], p);
                    }
                } else {
                    for (int shift = 6; shift >= 0; shift -= 2) {
                        reference::step2(p, i, (b >> shift) & 3u);
                        ASSERT_EQ(out[k++], p);
                    }
                }
            }
            // All 4096 bytes must be decoded: 8192 samples as nibbles, 16384 as two-bit codes.
            EXPECT_EQ(made, k);
        }
    }
}

// Calls outside the contract do nothing and return 0; random codes in every codec decode to
// the expected count.
TEST(Ml2302, CallShapeGuardsAndRandomInput) {
    Ml2302 lib;
    const auto data = test::randomBytes(4096, 5);
    std::vector<int16_t> out(4 * 4096);
    struct Case {
        uint8_t op, one, parameter;
        int32_t count;
        int32_t expected;
    } cases[] = {
        {4, 1, 0, 4096, 8192},  {4, 1, 13, 4096, 16384}, {4, 1, 11, 4096, 8192},
        {4, 1, 9, 4096, 16384}, {4, 1, 5, 4096, 0},      {4, 0, 0, 4096, 0},
        {4, 1, 0, -1, 0},       {4, 1, 9, 0, 0},         {7, 1, 0, 4096, 0},
        {2, 1, 11, 1, 0},       {1, 1, 0, 4096, 0},
    };
    // In the table, parameters 0 and 11 give two samples a byte, and 9 and 13 give four. Parameter
    // 5, a second argument of 0, a negative or zero count, ops 7 and 1, and an op-2 priming call
    // all return 0.
    lib.ml2302_dec(0, 0, 0, nullptr, 0, nullptr);
    for (const auto& c : cases) {
        EXPECT_EQ(lib.ml2302_dec(c.op, c.one, c.parameter, data.data(), c.count, out.data()),
                  c.expected)
            << int(c.op) << "/" << int(c.one) << "/" << int(c.parameter) << "/" << c.count;
    }
    // A null input or a null output also returns 0.
    EXPECT_EQ(lib.ml2302_dec(4, 1, 0, nullptr, 10, out.data()), 0);
    EXPECT_EQ(lib.ml2302_dec(4, 1, 0, data.data(), 10, nullptr), 0);
    // The encoder entry returns 0 for parameter 5 and for an op-2 call.
    EXPECT_EQ(lib.ml2302_enc(4, 1, 5, out.data(), 10, nullptr), 0);
    EXPECT_EQ(lib.ml2302_enc(2, 1, 11, out.data(), 10, const_cast<uint8_t*>(data.data())), 0);
}

}  // namespace
}  // namespace pd

// The G.726 decoder against spandsp's, sample for sample, on random codes and on coded speech
// at both rates the program stores (16 kbit/s in LP, 32 kbit/s in SP).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "audio/Resampler.h"
#include "audio/WavFile.h"
#include "codecs/G726Decoder.h"
#include "codecs/SpeechSignal.h"
#include "platform/Paths.h"

extern "C" {
#include <spandsp.h>
#include <spandsp/private/bitstream.h>
#include <spandsp/private/g726.h>
}

namespace pd {
namespace {

std::vector<uint8_t> spandspEncode(const std::vector<int16_t>& pcm, int bitRate) {
    g726_state_t* enc = g726_init(nullptr, bitRate, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    std::vector<uint8_t> out(pcm.size());
    out.resize(static_cast<size_t>(
        g726_encode(enc, out.data(), pcm.data(), static_cast<int>(pcm.size()))));
    g726_free(enc);
    return out;
}

// spandsp's decoder, one code word at a time. Its linear output is the reconstructed signal
// times four wrapped to 16 bits; the value it keeps of that signal (an 11-bit float: bits 6-9
// the exponent, bit 10 and up the sign, 0xFC20 for -32768) tells where the wrap happened, and
// there the reference saturates, as the program's decoder does.
std::vector<int16_t> spandspDecode(const std::vector<uint8_t>& codes, int bitRate) {
    g726_state_t* s = g726_init(nullptr, bitRate, G726_ENCODING_LINEAR, G726_PACKING_NONE);
    const int bits = bitRate == 16000 ? 2 : 4;
    std::vector<int16_t> out;
    out.reserve(codes.size() * 8 / bits);
    for (uint8_t byte : codes) {
        for (int shift = 8 - bits; shift >= 0; shift -= bits) {
            const int16_t wrapped =
                s->dec_func(s, static_cast<uint8_t>((byte >> shift) & ((1 << bits) - 1)));
            const uint16_t f = static_cast<uint16_t>(s->sr[0]);
            const bool beyond = f == 0xFC20 || ((f >> 6) & 0x0F) >= 14;
            out.push_back(!beyond ? wrapped : s->sr[0] < 0 ? int16_t{-32768} : int16_t{32767});
        }
    }
    g726_free(s);
    return out;
}

// Ours, fed in pieces of random sizes (the state runs on across calls), on the plain
// instructions or with the vector unit.
std::vector<int16_t> ourDecode(const std::vector<uint8_t>& codes, int bitRate, uint32_t seed,
                               bool vector = true) {
    G726Decoder decoder;
    decoder.useVectorUnit(vector);
    decoder.reset(bitRate);
    std::mt19937 rng(seed);
    std::vector<int16_t> out(codes.size() * 4);
    size_t produced = 0;
    for (size_t pos = 0; pos < codes.size();) {
        const size_t n = std::min<size_t>(1 + rng() % 700, codes.size() - pos);
        produced += decoder.decode(codes.data() + pos, n, out.data() + produced);
        pos += n;
    }
    out.resize(produced);
    return out;
}

void expectSameSamples(const std::vector<uint8_t>& codes, int bitRate, const std::string& what) {
    const auto ref = spandspDecode(codes, bitRate);
    for (bool vector : {false, true}) {
        const auto ours = ourDecode(codes, bitRate, static_cast<uint32_t>(codes.size()), vector);
        ASSERT_EQ(ours.size(), ref.size()) << what;
        const auto diff = std::mismatch(ours.begin(), ours.end(), ref.begin());
        ASSERT_TRUE(diff.first == ours.end())
            << what << " at " << bitRate << " bit/s" << (vector ? " (vector unit)" : "")
            << ": sample " << (diff.first - ours.begin()) << " is " << *diff.first
            << ", spandsp's " << *diff.second;
    }
}

// Spoken English from espeak-ng at 8000 Hz: real speech with its pauses, plosives and
// sibilants, which the synthetic signal only imitates.
std::vector<int16_t> spokenSentence() {
    const std::string wav = PrivateTempRoot() + "g726-speech-" + std::to_string(::getpid()) + ".wav";
    const std::string command =
        "espeak-ng -s 150 -w '" + wav +
        "' 'Please call me back about the meeting on Thursday. Six sharp, thanks!' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    WavAudio audio;
    const bool read = ReadWav(wav, audio);
    ::unlink(wav.c_str());
    if (!read) return {};
    return Resample(audio.samples, audio.sampleRate, 8000);
}

TEST(G726Decoder, EqualsSpandspOnRandomCodes) {
    // This machine should take the vector path too, or half the decoder goes untested.
    EXPECT_TRUE(G726Decoder::vectorUnitPresent()) << "no AVX2 here: only the plain path is tested";
    for (int bitRate : {16000, 32000}) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            expectSameSamples(test::randomBytes(60000, seed), bitRate,
                              "random codes, seed " + std::to_string(seed));
        }
        // Runs of one code drive the step size and the predictors to their limits.
        for (uint8_t byte : {0x00, 0xFF, 0x77, 0x88, 0x7F, 0xF0}) {
            expectSameSamples(std::vector<uint8_t>(4000, byte), bitRate,
                              "a run of byte " + std::to_string(byte));
        }
    }
}

TEST(G726Decoder, EqualsSpandspOnCodedSignals) {
    std::vector<int16_t> loud(16000);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = static_cast<int16_t>(std::lround(32767 * std::sin(2 * M_PI * 300 * i / 8000.0)));
    std::vector<int16_t> tones(16000);  // a modem-like pair of tones: the tone detector's case
    for (size_t i = 0; i < tones.size(); ++i)
        tones[i] = static_cast<int16_t>(
            std::lround(9000 * (std::sin(2 * M_PI * 1200 * i / 8000.0) +
                                std::sin(2 * M_PI * 2200 * i / 8000.0))));
    const auto spoken = spokenSentence();
    ASSERT_GT(spoken.size(), 8000u) << "espeak-ng made no speech";
    const std::pair<const char*, std::vector<int16_t>> signals[] = {
        {"speech-like signal", test::speechLike(8000, 6.0)},
        {"spoken sentence", spoken},
        {"full-scale sine", loud},
        {"two tones", tones},
        {"silence", std::vector<int16_t>(8000, 0)},
    };
    for (int bitRate : {16000, 32000}) {
        for (const auto& [name, pcm] : signals) expectSameSamples(spandspEncode(pcm, bitRate), bitRate, name);
    }
}

// The reference saturates where spandsp wraps: the fixture must reach that, or the tests
// above would not cover the decoder's saturation.
TEST(G726Decoder, FullScaleStaysAtTheRail) {
    std::vector<int16_t> loud(16000);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = static_cast<int16_t>(std::lround(32767 * std::sin(2 * M_PI * 250 * i / 8000.0)));
    for (int bitRate : {16000, 32000}) {
        const auto ours = ourDecode(spandspEncode(loud, bitRate), bitRate, 5);
        int atRail = 0, flips = 0;
        for (size_t i = 800; i < loud.size(); ++i) {
            atRail += ours[i] == 32767 || ours[i] == -32768;
            if (std::abs(loud[i]) > 28000 && (loud[i] > 0) != (ours[i] > 0)) ++flips;
        }
        EXPECT_GT(atRail, 0) << bitRate;
        EXPECT_EQ(flips, 0) << bitRate;
    }
}

// A reset starts the stream afresh: the same codes after a reset give the same samples as a
// new decoder, also after a change of rate.
TEST(G726Decoder, ResetStartsAfresh) {
    const auto codes = test::randomBytes(3000, 9);
    G726Decoder decoder;
    std::vector<int16_t> first(codes.size() * 4), again(codes.size() * 4);
    decoder.reset(32000);
    decoder.decode(codes.data(), codes.size(), first.data());
    decoder.reset(16000);
    decoder.decode(codes.data(), codes.size(), again.data());
    decoder.reset(32000);
    const size_t n = decoder.decode(codes.data(), codes.size(), again.data());
    EXPECT_EQ(n, codes.size() * 2);
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + n, again.begin()));
    EXPECT_EQ(decoder.bitRate(), 32000);
    decoder.reset(24000);
    EXPECT_EQ(decoder.bitRate(), 32000) << "other rates mean 32 kbit/s";
}

}  // namespace
}  // namespace pd

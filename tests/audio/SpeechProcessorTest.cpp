// The listening chain (speed, skip silence, clear voice) on its own and inside the streaming
// engine on the fake sound device.
#include "audio/SpeechProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "ListeningSignals.h"
#include "StreamPlayerFakes.h"
#include "audio/StreamPlayer.h"
#include "codecs/SpeechSignal.h"
#include "platform/mixer/FakeMixer.h"
#include "platform/sound/FakeSoundOutput.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

using test::FakePcmDecoder;
using test::RecordingListener;

constexpr int kRate = 8000;
constexpr uint32_t kHalf = 4000;

ListeningOptions speedOf(int tenths, bool skip = false, bool clear = false) {
    ListeningOptions o;
    o.speedTenths = tenths;
    o.skipSilence = skip;
    o.clearVoice = clear;
    return o;
}

// The whole track through the processor alone, in 250 ms pieces as the engine asks.
std::vector<int16_t> processAll(const std::vector<int16_t>& in, const ListeningOptions& options) {
    FakePcmDecoder decoder(test::asBytes(in), kRate);
    decoder.Start(0);
    SpeechProcessor processor;
    processor.setOptions(options);
    processor.begin(kRate);
    std::vector<int16_t> out;
    int16_t piece[2000];
    for (;;) {
        size_t got = processor.fill(decoder, piece, 2000);
        out.insert(out.end(), piece, piece + got);
        if (got < 2000) break;
    }
    EXPECT_EQ(processor.trackSamples(), (in.size() / 160 + 1) * 160) << "drained: all covered";
    return out;
}

// The streaming engine with the chain attached, on the fake device, moved half by half.
class ListeningPlayback : public testing::Test {
protected:
    void load(const std::vector<int16_t>& track, const ListeningOptions& options) {
        pcm = track;
        decoder = std::make_unique<FakePcmDecoder>(test::asBytes(pcm), kRate);
        processor.setOptions(options);
        player = std::make_unique<StreamPlayer>(*decoder, output, mixer);
        player->setListener(&listener);
        player->setProcessor(&processor);
        player->setWaitHook([this] {
            if (output.idleWaiter()) output.advance(kHalf);
        });
        player->SetEndSecond(static_cast<uint32_t>(pcm.size() / kRate));
        ASSERT_TRUE(player->PrepareTrack(TrackHolder{}));
        player->SetPositionMs(0);
        ASSERT_TRUE(player->Play());
        settle();
    }
    void settle() {
        while (!output.idleWaiter() && listener.ended == 0) std::this_thread::yield();
    }
    void playHalves(int n) {
        for (int i = 0; i < n && listener.ended == 0; ++i) {
            output.advance(kHalf);
            settle();
        }
    }
    std::vector<int16_t> playToEnd() {
        playHalves(2000);
        EXPECT_EQ(listener.ended, 1);
        return test::asSamples(output.played());
    }
    void TearDown() override {
        if (player) player->StopAndWait();
    }

    test::ScopedPorts ports;
    FakeSoundOutput output;
    FakeMixer mixerDevice;
    MasterMixer mixer{mixerDevice};
    RecordingListener listener;
    SpeechProcessor processor;
    std::vector<int16_t> pcm;
    std::unique_ptr<FakePcmDecoder> decoder;
    std::unique_ptr<StreamPlayer> player;
};

TEST_F(ListeningPlayback, SpeedChangesTheLengthKeepsThePitchAndTheTimeStaysTrackTime) {
    const auto track = test::voiced(kRate, 6.0);
    load(track, speedOf(10));
    const auto normal = playToEnd();
    const size_t normalLength = test::soundingLength(normal);
    ASSERT_NEAR(double(normalLength), double(track.size()), 200.0);
    const int normalPitch = test::pitchPeriod(normal, kRate * 2, kRate / 2, kRate);

    for (int tenths : {20, 5, 30}) {
        SCOPED_TRACE(tenths);
        output.clearPlayed();
        listener.ended = 0;
        load(track, speedOf(tenths));
        const auto out = playToEnd();
        const double expected = double(track.size()) * 10 / tenths;
        EXPECT_NEAR(double(test::soundingLength(out)), expected, expected * 0.02);
        const size_t middle = test::soundingLength(out) / 3;
        EXPECT_NEAR(test::pitchPeriod(out, middle, kRate / 2, kRate), normalPitch, normalPitch * 0.05);
        // Track time: the last reported second is the track's, not the wall clock's.
        EXPECT_GE(listener.lastTime().first, 5u);
    }
}

TEST_F(ListeningPlayback, SpeedChangedMidTrackNeitherRepeatsNorDropsAStretch) {
    const auto track = test::speechLike(kRate, 12.0, 3);
    load(track, speedOf(10));
    playHalves(8);  // 2 s at 1.0x
    processor.setOptions(speedOf(20));
    playHalves(8);  // 2 s of wall time at 2.0x: about 4 s of track
    processor.setOptions(speedOf(10));
    const auto out = playToEnd();

    // The start is the track itself up to the change (at least the first second).
    const size_t head = kRate;
    ASSERT_TRUE(std::equal(out.begin(), out.begin() + head, track.begin()));
    // The end is the track itself again: find where its last second lies in the track.
    const size_t outEnd = test::soundingLength(out);
    const size_t probe = kRate / 2;
    const size_t tailStart = outEnd - kRate;
    ptrdiff_t found = -1;
    for (size_t at = 0; at + probe <= track.size(); ++at)
        if (std::equal(out.begin() + tailStart, out.begin() + tailStart + probe, track.begin() + at)) {
            found = static_cast<ptrdiff_t>(at);
            break;
        }
    ASSERT_GE(found, 0) << "the 1.0x tail is not a stretch of the track";
    // The tail ends where the track ends: nothing repeated or dropped after the change back.
    EXPECT_NEAR(double(found), double(track.size() - kRate), 200.0);
    // The output is 2 s shorter than the track: the 4 s played at 2.0x took 2 s.
    EXPECT_NEAR(double(outEnd), double(track.size()) - 2.0 * kRate, 0.03 * 2 * kRate);
}

TEST(SpeechProcessor, SkipSilenceShortensLongPausesAndKeepsEveryWord) {
    struct Case {
        const char* name;
        double pauseSeconds, noiseRms;
        double minSavedSeconds, maxSavedSeconds;
    } cases[] = {
        {"3 s of digital silence", 3.0, 0, 2.5, 2.9},
        {"3 s of quiet room noise", 3.0, 60, 2.5, 2.9},
        {"a short pause stays", 0.4, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto word = test::voiced(kRate, 0.6);
        std::vector<int16_t> track = word;
        track.resize(track.size() + size_t(c.pauseSeconds * kRate), 0);
        track.insert(track.end(), word.begin(), word.end());
        track.resize(track.size() + kRate / 5, 0);
        if (c.noiseRms > 0) {
            auto noise = test::whiteNoise(track.size(), c.noiseRms, 5);
            for (size_t i = 0; i < track.size(); ++i) track[i] = int16_t(track[i] + noise[i]);
        }
        const auto out = processAll(track, speedOf(10, true));
        const double saved = (double(track.size()) - double(out.size())) / kRate;
        EXPECT_GE(saved, c.minSavedSeconds - 0.021);
        EXPECT_LE(saved, c.maxSavedSeconds + 0.021);
        // Both words are all there: the energy of the words (and noise) survives in full.
        const double wordEnergy = 2 * test::energy(word);
        EXPECT_GE(test::energy(out), 0.995 * wordEnergy);
        if (c.maxSavedSeconds == 0) {
            EXPECT_TRUE(std::equal(track.begin(), track.end(), out.begin()));
        }
    }
}

TEST(SpeechProcessor, ClearVoiceLevelsQuietSpeechAndSuppressesSteadyNoise) {
    const auto clean = test::speechLike(kRate, 8.0, 11);
    const auto normal = test::scaled(clean, std::pow(10, (-15 - test::rmsDb(clean)) / 20));
    const auto quiet = test::scaled(clean, std::pow(10, (-35 - test::rmsDb(clean)) / 20));
    const size_t settled = 4 * kRate;  // after the gain has come up
    const auto normalOut = processAll(normal, speedOf(10, false, true));
    const auto quietOut = processAll(quiet, speedOf(10, false, true));
    EXPECT_NEAR(test::rmsDb(quietOut, settled), test::rmsDb(normalOut, settled), 6.0);

    // The same speech with white noise 5 dB below it: compared with the clean speech (block
    // by block, at the gain that fits it best), the noise is at least 5 dB further down.
    const double speechRms = std::sqrt(test::energy(normal) / normal.size());
    const auto noise = test::whiteNoise(normal.size(), speechRms * std::pow(10, -5 / 20.0), 9);
    std::vector<int16_t> noisy(normal.size());
    for (size_t i = 0; i < noisy.size(); ++i)
        noisy[i] = static_cast<int16_t>(std::clamp(normal[i] + int(noise[i]), -32768, 32767));
    const auto cleaned = processAll(noisy, speedOf(10, false, true));
    auto snr = [&](const std::vector<int16_t>& x) {
        const int lag = test::bestLag(normal, x, 200);
        double signal = 0, error = 0;
        const size_t block = kRate / 10;
        for (size_t b = kRate; b + block + 400 < normal.size(); b += block) {
            double sx = 0, xx = 0;
            for (size_t i = b; i < b + block; ++i) {
                sx += double(normal[i]) * x[i + lag];
                xx += double(x[i + lag]) * x[i + lag];
            }
            const double g = xx > 0 ? sx / xx : 0;
            for (size_t i = b; i < b + block; ++i) {
                const double e = normal[i] - g * x[i + lag];
                signal += double(normal[i]) * normal[i];
                error += e * e;
            }
        }
        return 10 * std::log10(signal / error);
    };
    const double before = snr(noisy), after = snr(cleaned);
    RecordProperty("snr", std::to_string(before) + " -> " + std::to_string(after));
    EXPECT_GE(after, before + 5.0) << "before " << before << " dB, after " << after << " dB";
}

TEST_F(ListeningPlayback, JumpsMoveInTrackTimeAndStopAtTheEnds) {
    struct Case {
        int tenths;
        int32_t jumpMs;
        int expectSecondFrom, expectSecondTo;  // -1: the track ends
    } cases[] = {
        // About 9.25 s heard, then the jump and two halves (1 s of track at 2.0x).
        {10, -5000, 3, 5}, {10, +5000, 13, 15}, {20, -5000, 3, 5},
        {10, -60000, 0, 0}, {10, +60000, -1, -1},
    };
    const auto track = test::voiced(kRate, 30.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tenths) + " tenths, jump " + std::to_string(c.jumpMs));
        listener.ended = 0;
        load(track, speedOf(c.tenths));
        playHalves(c.tenths == 20 ? 18 : 36);
        player->Jump(c.jumpMs);
        playHalves(1);
        if (c.expectSecondFrom < 0) {
            playHalves(2);
            EXPECT_EQ(listener.ended, 1);
        } else {
            playHalves(1);
            EXPECT_GE(int(listener.lastTime().first), c.expectSecondFrom);
            EXPECT_LE(int(listener.lastTime().first), c.expectSecondTo);
            EXPECT_EQ(listener.ended, 0);
        }
        player->StopAndWait();
    }
}

TEST(ListeningOptions, SpeedsAndTimesParseOrAreRefused) {
    struct Case {
        const char* text;
        int tenths;  // 0: refused
    } speeds[] = {{"1", 10}, {"1.5", 15}, {"2.0x", 20}, {"0.5", 5}, {"3", 30}, {"0", 0},
                  {"9", 0},  {"0.4", 0},  {"3.1", 0},   {"1.25", 0}, {"fast", 0}, {"", 0},
                  {"-1", 0}, {".", 0}};
    for (const auto& c : speeds) EXPECT_EQ(ParseSpeed(c.text).value_or(0), c.tenths) << c.text;
    struct Time {
        const char* text;
        int64_t ms;  // -1: refused
    } times[] = {{"0:00", 0}, {"1:05", 65000}, {"12:30", 750000}, {"45", 45000},
                 {"1:5", -1}, {"1:60", -1},    {"a:00", -1},      {"-1:00", -1}, {"", -1}};
    for (const auto& t : times) {
        auto ms = ParseMinutesSeconds(t.text);
        EXPECT_EQ(ms ? int64_t(*ms) : -1, t.ms) << t.text;
    }
    EXPECT_EQ(FormatSpeed(15), "1.5x");
    EXPECT_EQ(ClampSpeedTenths(2), 5);
    EXPECT_EQ(ClampSpeedTenths(99), 30);
}

}  // namespace
}  // namespace pd

// Clear voice with the message's loudness measured beforehand: a quiet message is heard at the
// level of a normal one from its first word, a normal one is not made louder, and the gain
// does not creep up in pauses.
#include "audio/SpeechLoudness.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ListeningSignals.h"
#include "StreamPlayerFakes.h"
#include "audio/SpeechProcessor.h"
#include "codecs/SpeechSignal.h"

namespace pd {
namespace {

constexpr int kRate = 8000;

// Words, a 2.5 s pause, words again, over a steady room noise 45 dB under the speech.
std::vector<int16_t> message(double speechRmsDb) {
    auto first = test::speechLike(kRate, 4.0, 21);
    auto second = test::speechLike(kRate, 4.0, 22);
    std::vector<int16_t> words = first;
    words.insert(words.end(), size_t(2.5 * kRate), 0);
    words.insert(words.end(), second.begin(), second.end());
    const double gain = std::pow(10, (speechRmsDb - test::rmsDb(first)) / 20);
    const auto noise = test::whiteNoise(words.size(), 32768 * std::pow(10, (speechRmsDb - 45) / 20), 5);
    std::vector<int16_t> out(words.size());
    for (size_t i = 0; i < words.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(words[i] * gain + noise[i], -32768.0, 32767.0));
    return out;
}

double loudness(const std::vector<int16_t>& pcm, size_t from = 0, size_t to = SIZE_MAX) {
    SpeechLoudnessMeter meter(kRate);
    to = std::min(to, pcm.size());
    meter.add(pcm.data() + from, to - from);
    return meter.result().value_or(-200);
}

std::vector<int16_t> play(const std::vector<int16_t>& in, std::optional<double> lufs, bool clear) {
    test::FakePcmDecoder decoder(test::asBytes(in), kRate);
    decoder.Start(0);
    SpeechProcessor processor;
    ListeningOptions options;
    options.clearVoice = clear;
    processor.setOptions(options);
    processor.setSpeechLoudness(lufs);
    processor.begin(kRate);
    std::vector<int16_t> out;
    int16_t piece[2000];
    for (size_t got = 2000; got == 2000;) {
        got = processor.fill(decoder, piece, 2000);
        out.insert(out.end(), piece, piece + got);
    }
    return out;
}

TEST(SpeechLoudness, MeasuredThroughTheDecoderLikeOverTheWholePcm) {
    for (double level : {-18.0, -52.0}) {
        const auto pcm = message(level);
        test::FakePcmDecoder decoder(test::asBytes(pcm), kRate);
        TrackHolder track;
        track.info.durationMs = uint32_t(pcm.size() * 1000 / kRate);
        const auto measured = MeasureSpeechLoudness(decoder, track);
        ASSERT_TRUE(measured.has_value()) << level;
        EXPECT_NEAR(*measured, loudness(pcm), 0.05) << level;
        // The gates leave the pause out: speech measures near its own level, not the average.
        EXPECT_NEAR(*measured, level, 3.0) << level;
    }
    test::FakePcmDecoder silent(std::vector<uint8_t>(kRate * 4, 0), kRate);
    EXPECT_FALSE(MeasureSpeechLoudness(silent, TrackHolder{}).has_value());
    test::FakePcmDecoder refusing(test::asBytes(message(-18)), kRate);
    refusing.openResult = false;
    EXPECT_FALSE(MeasureSpeechLoudness(refusing, TrackHolder{}).has_value());
}

TEST(SpeechLoudness, ClearVoiceWithKnownLoudnessIsLoudFromTheFirstWord) {
    struct Case {
        const char* name;
        double speechDb;        // the message as recorded
        bool loudnessKnown;
        double maxUnderNormal;  // first 2 s and whole message, against the normal message
    };
    const Case cases[] = {
        {"quiet, loudness known", -52, true, 3.0},
        {"normal, loudness known", -18, true, 3.0},
        {"loud, loudness known", -10, true, 3.0},
    };
    const auto normalIn = message(-18);
    const auto normalOut = play(normalIn, loudness(normalIn), true);
    const size_t twoSeconds = 2 * kRate;
    const double normalFirst = loudness(normalOut, 0, twoSeconds), normalAll = loudness(normalOut);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto in = message(c.speechDb);
        const auto out = play(in, c.loudnessKnown ? std::optional(loudness(in)) : std::nullopt, true);
        const double first = loudness(out, 0, twoSeconds), all = loudness(out);
        RecordProperty(std::string(c.name) + " first 2 s / whole",
                       std::to_string(first) + " / " + std::to_string(all) + " (in " +
                           std::to_string(loudness(in, 0, twoSeconds)) + " / " +
                           std::to_string(loudness(in)) + ")");
        EXPECT_GE(first, normalFirst - c.maxUnderNormal);
        EXPECT_GE(all, normalAll - c.maxUnderNormal);
        // A normal message is neither made louder nor noticeably quieter; a loud one is not
        // made louder.
        if (c.speechDb >= -18) {
            EXPECT_LE(first, loudness(in, 0, twoSeconds) + 1.0);
            EXPECT_LE(all, loudness(in) + 1.0);
        }
        if (c.speechDb == -18) {
            EXPECT_GE(first, loudness(in, 0, twoSeconds) - 3.0);
            EXPECT_GE(all, loudness(in) - 3.0);
        }
        // Nothing clips.
        size_t clipped = 0;
        for (int16_t s : out) clipped += (s >= 32767 || s <= -32768);
        EXPECT_EQ(clipped, 0u);

        // No pumping: in the pause the noise stays as it was at the pause's start.
        const size_t pause = 4 * kRate;
        const double early = test::rmsDb(out, pause + kRate / 4, pause + kRate), late =
            test::rmsDb(out, pause + 3 * kRate / 2, pause + 9 * kRate / 4);
        EXPECT_LE(late, early + 2.0) << "early " << early << " late " << late;
    }
}

TEST(SpeechLoudness, WithoutAKnownLoudnessAQuietMessageStartsQuiet) {
    // What the measure is for: the automatic gain alone needs seconds to come up.
    const auto quiet = message(-52);
    const auto normal = message(-18);
    const double quietFirst = loudness(play(quiet, std::nullopt, true), 0, 2 * kRate);
    const double normalFirst = loudness(play(normal, std::nullopt, true), 0, 2 * kRate);
    EXPECT_LT(quietFirst, normalFirst - 10);
    // Clear voice off: the PCM passes as it is, loudness or not.
    const auto plain = play(quiet, loudness(quiet), false);
    ASSERT_GE(plain.size(), quiet.size());
    EXPECT_TRUE(std::equal(quiet.begin(), quiet.end(), plain.begin()));
}

TEST(SpeechLoudness, GainRule) {
    EXPECT_DOUBLE_EQ(SpeechGainDb(kSpeechTargetLufs - 34), 34);
    EXPECT_DOUBLE_EQ(SpeechGainDb(kSpeechTargetLufs + 5), 0);
    EXPECT_DOUBLE_EQ(SpeechGainDb(-120), kMaxSpeechGainDb);
    EXPECT_DOUBLE_EQ(SpeechGainDb(-HUGE_VAL), 0);
}

}  // namespace
}  // namespace pd

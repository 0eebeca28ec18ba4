#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/Resampler.h"
#include "audio/StreamResampler.h"
#include "audio/WavReader.h"
#include "audio/WavFile.h"
#include "codecs/SpeechSignal.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

void le16(std::vector<uint8_t>& v, int x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void le32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void tag(std::vector<uint8_t>& v, const char* t) {
    v.insert(v.end(), t, t + 4);
}

// A WAVE file by hand: format chunk (tag, channels, bits), an odd-sized unknown chunk before
// the data, and interleaved samples.
// formatTag 0xFFFE writes the 40-byte extensible form with PCM as its sub-format.
std::vector<uint8_t> wave(int formatTag, int channels, int bits, const std::vector<int16_t>& data,
                          uint32_t claimedDataBytes = 0) {
    std::vector<uint8_t> v;
    tag(v, "RIFF");
    le32(v, 0);
    tag(v, "WAVE");
    tag(v, "fmt ");
    le32(v, formatTag == 0xFFFE ? 40 : 16);
    le16(v, formatTag);
    le16(v, channels);
    le32(v, 22050);
    le32(v, 22050u * channels * bits / 8);
    le16(v, channels * bits / 8);
    le16(v, bits);
    if (formatTag == 0xFFFE) {
        le16(v, 22);
        le16(v, bits);
        le32(v, 4);  // front centre
        const uint8_t pcmGuid[16] = {1,    0, 0, 0,    0, 0,    0x10, 0,
                                     0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        v.insert(v.end(), pcmGuid, pcmGuid + 16);
    }
    tag(v, "LIST");
    le32(v, 3);
    v.insert(v.end(), {'a', 'b', 'c', 0});  // 3 bytes and the pad byte
    tag(v, "data");
    le32(v, claimedDataBytes ? claimedDataBytes : static_cast<uint32_t>(data.size() * 2));
    for (int16_t s : data) le16(v, s);
    return v;
}

TEST(WavFile, WriteReadRoundTripAndStereoMix) {
    test::TempDir dir;
    const auto speech = test::speechLike(16000, 0.5);
    ASSERT_TRUE(WriteWav(dir / "mono.wav", 16000, speech.data(), speech.size()));
    EXPECT_EQ(test::readFileBytes(dir / "mono.wav").size(), 44 + 2 * speech.size());
    WavAudio back;
    ASSERT_TRUE(ReadWav(dir / "mono.wav", back));
    EXPECT_EQ(back.sampleRate, 16000);
    EXPECT_EQ(back.samples, speech);

    // Stereo mixes to the mean of both channels; extra chunks are skipped; a data chunk that
    // claims more than the file holds keeps the whole frames there are.
    test::writeFileBytes(
        dir / "stereo.wav",
        wave(1, 2, 16, {1000, 3000, -32768, -32768, 32767, 32767, 5, 6, 7}, 1000000));
    ASSERT_TRUE(ReadWav(dir / "stereo.wav", back));
    EXPECT_EQ(back.sampleRate, 22050);
    EXPECT_EQ(back.samples, (std::vector<int16_t>{2000, -32768, 32767, 5}));
    test::writeFileBytes(dir / "ext.wav", wave(0xFFFE, 1, 16, {7, -7}));
    ASSERT_TRUE(ReadWav(dir / "ext.wav", back));
    EXPECT_EQ(back.samples, (std::vector<int16_t>{7, -7}));
}

// The reader gives the same samples a piece at a time as ReadWav gives at once, for any piece
// size (stereo mixed across piece ends), and stops at the end of what the file holds.
TEST(WavFile, ReaderPiecesMatchTheWholeFile) {
    test::TempDir dir;
    std::vector<int16_t> stereo(2 * 70001);
    for (size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = static_cast<int16_t>(i * 2654435761u >> 16);
    // The data chunk claims more than there is; the last frame is cut in half.
    auto bytes = wave(1, 2, 16, stereo, 4000000);
    bytes.resize(bytes.size() - 2);
    test::writeFileBytes(dir / "long.wav", bytes);
    WavAudio whole;
    ASSERT_TRUE(ReadWav(dir / "long.wav", whole));
    ASSERT_EQ(whole.samples.size(), 70000u);
    for (size_t piece : {size_t{1}, size_t{333}, size_t{16384}, size_t{16385}, size_t{100000}}) {
        WavReader reader;
        ASSERT_TRUE(reader.open(dir / "long.wav"));
        EXPECT_EQ(reader.sampleRate(), 22050);
        EXPECT_EQ(reader.frames(), 70000u);
        std::vector<int16_t> got, buffer(piece);
        while (size_t n = reader.read(buffer.data(), buffer.size()))
            got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
        EXPECT_FALSE(reader.failed()) << piece;
        EXPECT_EQ(reader.framesLeft(), 0u);
        EXPECT_EQ(got, whole.samples) << piece;
    }
}

TEST(WavFile, RefusesWhatIsNot16BitPcm) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"8bit", wave(1, 1, 8, {1, 2})},
        {"float", wave(3, 1, 32, {1, 2})},
        {"six", wave(1, 6, 16, {1, 2, 3, 4, 5, 6})},
        {"notwave", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        test::writeFileBytes(dir / c.name, c.bytes);
        WavAudio audio;
        std::string why;
        EXPECT_FALSE(ReadWav(dir / c.name, audio, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
    WavAudio audio;
    EXPECT_FALSE(ReadWav(dir / "missing.wav", audio));
    EXPECT_FALSE(WriteWav(dir / "no/such/folder.wav", 8000, nullptr, 0));
}

// Resampling to each mode's rate: the length scales by the rates and a tone keeps its level
// and lines up in time.
TEST(Resampler, LengthsAndLevel) {
    struct Case {
        int from, to;
        size_t in, out;
    } cases[] = {{44100, 8000, 44100, 8000}, {48000, 12000, 4801, 1200}, {8000, 16000, 1000, 2000},
                 {22050, 6400, 22050, 6400}, {16000, 16000, 777, 777},   {8000, 6400, 3, 2},
                 {8000, 12000, 0, 0}};
    for (const auto& c : cases) {
        std::vector<int16_t> tone(c.in);
        for (size_t i = 0; i < c.in; ++i) {
            tone[i] =
                static_cast<int16_t>(std::lround(10000 * std::sin(2 * M_PI * 300.0 * i / c.from)));
        }
        const auto out = Resample(tone, c.from, c.to);
        ASSERT_EQ(out.size(), c.out) << c.from << "->" << c.to;
        if (c.in < c.from / 2) continue;
        // Compare the middle against the ideal tone at the new rate.
        std::vector<int16_t> ideal(out.size());
        for (size_t i = 0; i < ideal.size(); ++i) {
            ideal[i] =
                static_cast<int16_t>(std::lround(10000 * std::sin(2 * M_PI * 300.0 * i / c.to)));
        }
        std::vector<int16_t> mid(out.begin() + out.size() / 4, out.end() - out.size() / 4);
        std::vector<int16_t> idealMid(ideal.begin() + out.size() / 4, ideal.end() - out.size() / 4);
        EXPECT_GE(test::snrDb(idealMid, mid), 30.0) << c.from << "->" << c.to;
    }
    EXPECT_TRUE(Resample(std::vector<int16_t>{1, 2}, 0, 8000).empty());
}

// The streamed resampler gives the one-call result sample for sample whatever the pieces
// (packages come out the same however their input is read), and the same twice over (no
// random dither).
TEST(Resampler, StreamedPiecesMatchOneCall) {
    const auto speech = test::speechLike(44100, 3.3);
    struct Case {
        int from, to;
    } cases[] = {{44100, 8000}, {44100, 16000}, {22050, 6400}, {44100, 12000}, {8000, 8000}};
    for (const auto& c : cases) {
        const auto whole = Resample(speech, c.from, c.to);
        ASSERT_EQ(whole, Resample(speech, c.from, c.to)) << c.from << "->" << c.to;
        for (size_t piece : {size_t{1}, size_t{441}, size_t{65536}}) {
            StreamResampler resampler;
            ASSERT_TRUE(resampler.start(c.from, c.to));
            std::vector<int16_t> out;
            for (size_t at = 0; at < speech.size(); at += piece)
                ASSERT_TRUE(resampler.push(speech.data() + at, std::min(piece, speech.size() - at), out));
            ASSERT_TRUE(resampler.finish(out));
            EXPECT_EQ(out, whole) << c.from << "->" << c.to << " in pieces of " << piece;
        }
    }
    StreamResampler bad;
    EXPECT_FALSE(bad.start(8000, 0));
}

}  // namespace
}  // namespace pd

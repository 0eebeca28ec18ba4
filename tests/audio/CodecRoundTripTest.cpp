#include <gtest/gtest.h>

#include "audio/VoiceCodec.h"
#include "codecs/SpeechSignal.h"

namespace pd {
namespace {

// Every codec and mode: a speech-like signal encoded block by block and decoded again keeps
// its length, lines up with the input and stays above the mode's quality floor.
TEST(CodecRoundTrip, SpeechKeepsQualityPerMode) {
    struct Case {
        CodecType codec;
        RecordingMode mode;
        double minSnrDb;        // waveform codecs
        double minCorrelation;  // all
    } cases[] = {
        {CodecType::Adpcm2, RecordingMode::HQ, 18, 0.99},
        {CodecType::Adpcm2, RecordingMode::SP, 18, 0.99},
        {CodecType::Adpcm2, RecordingMode::LP, 8, 0.9},
        {CodecType::G726, RecordingMode::SP, 20, 0.99},
        {CodecType::G726, RecordingMode::LP, 10, 0.95},
        // Opus at these rates keeps the sound, not the waveform: alignment and likeness only.
        {CodecType::Trc, RecordingMode::SP, -100, 0.4},
        {CodecType::Trc, RecordingMode::FQ, -100, 0.5},
        {CodecType::Trc, RecordingMode::HQ, -100, 0.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(codecName(c.codec)) + " " + modeName(c.mode));
        const int rate = CodecSampleRate(c.codec, c.mode);
        const int blockBytes = CodecBlockBytes(c.codec, c.mode);
        const auto input = test::speechLike(rate, 3.0);
        auto codec = MakeVoiceCodec(c.codec);
        const auto stored = EncodeAll(*codec, c.mode, input);
        ASSERT_FALSE(stored.empty());

        auto decoder = MakeVoiceCodec(c.codec);
        const auto decoded = DecodeAll(*decoder, c.mode, stored, blockBytes);
        ASSERT_GE(decoded.size(), input.size());
        EXPECT_LT(decoded.size(), input.size() + 2048u);

        double correlation = 0;
        // The encoders take the codec delay out: at most a sample of skew remains.
        EXPECT_LE(std::abs(test::bestLag(input, decoded, 200, &correlation)), 1);
        EXPECT_GE(correlation, c.minCorrelation);
        const double snr = test::snrDb(input, decoded);
        EXPECT_GE(snr, c.minSnrDb);
    }
}

// Stored layout made by the encoders: ADPCM2 blocks of 512 bytes, G.726 frames with their
// prefix, and each decodes to the mode's samples per block.
TEST(CodecRoundTrip, StoredBlocksHaveTheirSizesAndSampleCounts) {
    struct Case {
        CodecType codec;
        RecordingMode mode;
        int samplesPerBlock;
    } cases[] = {
        {CodecType::Adpcm2, RecordingMode::LP, 2040}, {CodecType::Adpcm2, RecordingMode::SP, 1020},
        {CodecType::Adpcm2, RecordingMode::HQ, 1020}, {CodecType::G726, RecordingMode::LP, 800},
        {CodecType::G726, RecordingMode::SP, 800},    {CodecType::Trc, RecordingMode::SP, 7680},
        {CodecType::Trc, RecordingMode::FQ, 4480},    {CodecType::Trc, RecordingMode::HQ, 3360},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(codecName(c.codec)) + " " + modeName(c.mode));
        const size_t blockBytes = static_cast<size_t>(CodecBlockBytes(c.codec, c.mode));
        // Five whole blocks of input: five whole blocks out.
        const int rate = CodecSampleRate(c.codec, c.mode);
        const auto five = test::speechLike(rate, 5.0 * c.samplesPerBlock / rate);
        ASSERT_EQ(five.size(), 5u * c.samplesPerBlock);
        auto codec = MakeVoiceCodec(c.codec);
        const auto stored = EncodeAll(*codec, c.mode, five);
        ASSERT_EQ(stored.size(), 5 * blockBytes);
        if (c.codec == CodecType::G726) {
            const uint8_t words = c.mode == RecordingMode::LP ? 0x66 : 0xCA;
            for (size_t b = 0; b < 5; ++b) {
                const uint8_t* p = stored.data() + b * blockBytes;
                EXPECT_EQ(std::vector<uint8_t>(p, p + 4),
                          (std::vector<uint8_t>{0xFF, 0xF0, words, 0}));
            }
        }
        auto decoder = MakeVoiceCodec(c.codec);
        ASSERT_TRUE(decoder->InitDecoder(static_cast<int>(c.mode)));
        std::vector<int16_t> out(8192);
        EXPECT_EQ(decoder->Decode(stored.data(), out.data(), static_cast<int>(blockBytes)),
                  c.samplesPerBlock);
    }
}

}  // namespace
}  // namespace pd

#include <gtest/gtest.h>

#include "audio/VoiceCodec.h"
#include "codecs/SpeechSignal.h"

namespace pd {
namespace {

// Every decoder in every mode takes any bytes: random blocks of every length up to past a
// block, blocks of a single repeated byte, and length bytes naming more payload than a frame
// holds. Nothing may crash or write past the samples a block can produce (the sanitizer build
// checks the memory).
TEST(CodecFuzz, DecodersSurviveAnyBytes) {
    const CodecType codecs[] = {CodecType::Adpcm2, CodecType::G726, CodecType::Trc,
                                CodecType::Unknown};
    const RecordingMode modes[] = {RecordingMode::HQ, RecordingMode::SP, RecordingMode::LP,
                                   RecordingMode::FQ};
    uint32_t seed = 1;
    for (CodecType codecType : codecs) {
        for (RecordingMode mode : modes) {
            SCOPED_TRACE(std::string(codecName(codecType)) + " " + modeName(mode));
            auto codec = MakeVoiceCodec(codecType);
            ASSERT_TRUE(codec->InitDecoder(static_cast<int>(mode)));
            const int block = std::max(CodecBlockBytes(codecType, mode), 1);
            // Room for the largest block, with a guard area that must stay untouched.
            std::vector<int16_t> out(7680 + 64, 0x5A5A);
            std::vector<std::vector<uint8_t>> inputs;
            for (int len : {0, 1, 2, 3, 4, 5, 11, 17, 24, 100, block - 1, block, block + 1, 4096}) {
                if (len >= 0) inputs.push_back(test::randomBytes(static_cast<size_t>(len), seed++));
            }
            for (uint8_t fill : {0x00, 0x17, 0x7F, 0xBF, 0xC0, 0xFF}) {
                inputs.emplace_back(static_cast<size_t>(block), fill);
            }
            for (int round = 0; round < 40; ++round) {
                inputs.push_back(test::randomBytes(static_cast<size_t>(block), seed++));
            }
            for (const auto& in : inputs) {
                const int got = codec->Decode(in.data(), out.data(), static_cast<int>(in.size()));
                ASSERT_GE(got, 0);
                ASSERT_LE(got, 7680);
            }
            for (size_t i = 7680; i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A5A);
        }
    }
}

}  // namespace
}  // namespace pd

#include <gtest/gtest.h>

#include <cstdlib>

#include "audio/TrcCodec.h"
#include "codecs/SpeechSignal.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

struct ModeCase {
    RecordingMode mode;
    size_t frameBytes;
    uint8_t payload;
    size_t framesPerBlock;
    size_t blockBytes;
};
constexpr ModeCase kModes[] = {
    {RecordingMode::SP, 11, 10, 48, 528},
    {RecordingMode::FQ, 18, 17, 28, 512},
    {RecordingMode::HQ, 24, 23, 21, 512},
};

std::vector<uint8_t> encodeBlocks(RecordingMode mode, size_t blocks, size_t framesPerBlock) {
    TrcCodec codec;
    const auto pcm = test::speechLike(
        CodecSampleRate(CodecType::Trc, mode),
        double(blocks * framesPerBlock * 160) / CodecSampleRate(CodecType::Trc, mode));
    return EncodeAll(codec, mode, pcm);
}

// Stored blocks of every mode: frames whose first byte is the payload length (never 0xC0 or
// above), zero padding, the 8 filler bytes in FQ and HQ; every frame gives 160 samples.
TEST(TrcCodec, BlocksAndFramesOfEveryMode) {
    for (const auto& m : kModes) {
        SCOPED_TRACE(modeName(m.mode));
        const auto stored = encodeBlocks(m.mode, 3, m.framesPerBlock);
        ASSERT_EQ(stored.size(), 3 * m.blockBytes);
        for (size_t b = 0; b < 3; ++b) {
            const uint8_t* block = stored.data() + b * m.blockBytes;
            for (size_t f = 0; f < m.framesPerBlock; ++f) {
                const uint8_t* frame = block + f * m.frameBytes;
                ASSERT_LT(frame[0], 0xC0);
                ASSERT_EQ(frame[0], m.payload);
            }
            for (size_t i = m.framesPerBlock * m.frameBytes; i < m.blockBytes; ++i) {
                EXPECT_EQ(block[i], 0xFF);
            }
        }
        TrcCodec decoder;
        ASSERT_TRUE(decoder.InitDecoder(static_cast<int>(m.mode)));
        std::vector<int16_t> out(8192);
        EXPECT_EQ(decoder.Decode(stored.data(), out.data(), static_cast<int>(m.blockBytes)),
                  static_cast<int>(m.framesPerBlock * 160));
        // A single frame, and a run one byte short of a frame.
        EXPECT_EQ(decoder.Decode(stored.data(), out.data(), static_cast<int>(m.frameBytes)), 160);
        EXPECT_EQ(decoder.Decode(stored.data(), out.data(), static_cast<int>(m.frameBytes - 1)), 0);
    }
}

// Filler (any byte from 0xC0 up) is skipped by 22 bytes in SP and 8 in the other modes, and
// the frames around it decode as without it.
TEST(TrcCodec, FillerIsSkipped) {
    struct Case {
        RecordingMode mode;
        size_t frameBytes;
        size_t skip;
    } cases[] = {
        {RecordingMode::SP, 11, 22}, {RecordingMode::FQ, 18, 8}, {RecordingMode::HQ, 24, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(modeName(c.mode));
        const auto stored = encodeBlocks(c.mode, 1, 20);
        const std::vector<uint8_t> frames(stored.begin(), stored.begin() + 4 * c.frameBytes);
        std::vector<uint8_t> withFiller(frames.begin(), frames.begin() + 2 * c.frameBytes);
        withFiller.insert(withFiller.end(), c.skip, 0xC0);
        withFiller.insert(withFiller.end(), frames.begin() + 2 * c.frameBytes, frames.end());

        std::vector<int16_t> plain(8192), skipped(8192);
        TrcCodec a, b;
        ASSERT_TRUE(a.InitDecoder(static_cast<int>(c.mode)));
        ASSERT_EQ(a.Decode(frames.data(), plain.data(), static_cast<int>(frames.size())), 640);
        ASSERT_TRUE(b.InitDecoder(static_cast<int>(c.mode)));
        ASSERT_EQ(b.Decode(withFiller.data(), skipped.data(), static_cast<int>(withFiller.size())),
                  640);
        EXPECT_EQ(plain, skipped);
    }
}

// The library cannot be loaded: the literal message and no decoder; a library without the
// codec's functions: no decoder either.
TEST(TrcCodec, LoadFailures) {
    test::ScopedPorts ports;
    const char* saved = std::getenv(kTrcLibraryEnv);
    const std::string keep = saved ? saved : "";
    struct Case {
        const char* path;
        bool message;
    } cases[] = {{"/nonexistent/trc.so", true}, {"libm.so.6", false}};
    for (const auto& c : cases) {
        ports.messages.shown.clear();
        setenv(kTrcLibraryEnv, c.path, 1);
        TrcCodec codec;
        EXPECT_FALSE(codec.InitDecoder(static_cast<int>(RecordingMode::SP))) << c.path;
        std::vector<int16_t> out(8192);
        const std::vector<uint8_t> block(528, 0x0A);
        EXPECT_EQ(codec.Decode(block.data(), out.data(), 528), 0);
        EXPECT_EQ(ports.messages.texts(), c.message ? std::vector<std::string>{"Can't load trc.dll"}
                                                    : std::vector<std::string>{});
    }
    if (saved) {
        setenv(kTrcLibraryEnv, keep.c_str(), 1);
    } else {
        unsetenv(kTrcLibraryEnv);
    }
}

}  // namespace
}  // namespace pd

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/DecoderService.h"
#include "audio/TrackExport.h"
#include "audio/TrackFixture.h"
#include "codecs/SpeechSignal.h"

namespace pd {
namespace {

using test::TrackStore;

EncodedTrack encode(CodecType codec, RecordingMode mode, double seconds) {
    const int rate = CodecSampleRate(codec, mode);
    EncodedTrack e;
    EXPECT_TRUE(EncodeTrack(codec, mode, test::speechLike(rate, seconds).data(),
                            static_cast<size_t>(rate * seconds), rate, e));
    return e;
}

std::vector<int16_t> decodeStored(CodecType codec, RecordingMode mode,
                                  const std::vector<uint8_t>& audio) {
    auto codecObject = MakeVoiceCodec(codec);
    return DecodeAll(*codecObject, mode, audio, CodecBlockBytes(codec, mode));
}

std::vector<int16_t> asSamples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

TEST(DecoderService, CarryOverServesSmallAndLargeRequestsInOrder) {
    test::ScopedPorts ports;
    TrackStore store;
    // TRC SP: 7680 samples a block.
    const EncodedTrack encoded = encode(CodecType::Trc, RecordingMode::SP, 3 * 7680 / 8000.0);
    ASSERT_EQ(encoded.audio.size(), 3u * 528);
    const std::vector<int16_t> expected =
        decodeStored(CodecType::Trc, RecordingMode::SP, encoded.audio);
    ASSERT_EQ(expected.size(), 3u * 7680);

    DecoderService decoder;
    ASSERT_TRUE(decoder.Open(store.add(CodecType::Trc, RecordingMode::SP, encoded)));
    EXPECT_EQ(decoder.SampleRate(), 8000u);
    ASSERT_TRUE(decoder.Start(0));
    std::vector<uint8_t> out(4);
    ASSERT_EQ(decoder.Read(out.data(), 4), 4u);
    EXPECT_EQ(decoder.CarriedSamples(), 7678u);
    std::vector<uint8_t> big(20000);
    ASSERT_EQ(decoder.Read(big.data(), 20000), 20000u);
    out.insert(out.end(), big.begin(), big.end());
    // 4 + 15,356 carried bytes + 4,644 bytes of the second block: 5,358 samples carried on.
    EXPECT_EQ(decoder.CarriedSamples(), 7680u - 4644 / 2);
    const auto got = asSamples(out);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));

    // The rest: the request that reaches the end returns 0 but holds the last samples.
    std::vector<uint8_t> rest(40000);
    EXPECT_EQ(decoder.Read(rest.data(), 40000), 0u);
    const uint32_t tail = decoder.LastReadBytes();
    EXPECT_EQ(tail, 3u * 7680 * 2 - 20004);
    EXPECT_EQ(std::memcmp(rest.data(), expected.data() + 10002, tail), 0);
    EXPECT_EQ(decoder.Read(rest.data(), 2), 0u);
}

TEST(DecoderService, InactiveServiceReadsAndSeeksNothing) {
    test::ScopedPorts ports;
    TrackStore store;
    const EncodedTrack encoded = encode(CodecType::Adpcm2, RecordingMode::SP, 1.0);
    const auto expected = decodeStored(CodecType::Adpcm2, RecordingMode::SP, encoded.audio);
    DecoderService decoder;
    ASSERT_TRUE(decoder.Open(store.add(CodecType::Adpcm2, RecordingMode::SP, encoded)));
    std::vector<int16_t> pcm(100);
    EXPECT_EQ(decoder.Read(reinterpret_cast<uint8_t*>(pcm.data()), 200), 0u);
    EXPECT_FALSE(decoder.Seek(500));
    ASSERT_TRUE(decoder.Start(0));
    ASSERT_EQ(decoder.Read(reinterpret_cast<uint8_t*>(pcm.data()), 200), 200u);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), expected.begin())) << "nothing was consumed";

    // A seek keeps the carried samples; the block it lands on follows them, its first
    // kFadeMs gliding from the last carried sample.
    ASSERT_TRUE(decoder.Seek(500));  // 2007 bytes: block 3 at byte 1536, sample 3060
    const size_t carried = decoder.CarriedSamples();
    const size_t glide = 8000 * DecoderService::kFadeMs / 1000;
    std::vector<int16_t> more(carried + glide + 100);
    ASSERT_EQ(decoder.Read(reinterpret_cast<uint8_t*>(more.data()), more.size() * 2),
              more.size() * 2);
    EXPECT_TRUE(std::equal(more.begin(), more.begin() + carried, expected.begin() + 100));
    EXPECT_TRUE(std::equal(more.begin() + carried + glide, more.end(),
                           expected.begin() + 3060 + glide));

    decoder.Stop();
    EXPECT_FALSE(decoder.IsActive());
    EXPECT_EQ(decoder.Read(reinterpret_cast<uint8_t*>(pcm.data()), 200), 0u);
    EXPECT_FALSE(decoder.Seek(0));
}

// Fast-forward and rewind jump about a G.726 track. Each jump starts the codec afresh and
// glides into the new audio: nothing louder than the track itself, and no step at the cut.
TEST(DecoderService, JumpsInG726NeitherOvershootNorStep) {
    test::ScopedPorts ports;
    TrackStore store;
    for (RecordingMode mode : {RecordingMode::SP, RecordingMode::LP}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const EncodedTrack encoded = encode(CodecType::G726, mode, 6.0);
        const auto steady = decodeStored(CodecType::G726, mode, encoded.audio);
        int steadyPeak = 0, steadyStep = 0;
        for (size_t i = 0; i < steady.size(); ++i) {
            steadyPeak = std::max(steadyPeak, std::abs(int{steady[i]}));
            if (i) steadyStep = std::max(steadyStep, std::abs(steady[i] - steady[i - 1]));
        }
        DecoderService decoder;
        ASSERT_TRUE(decoder.Open(store.add(CodecType::G726, mode, encoded)));
        ASSERT_TRUE(decoder.Start(0));
        std::vector<int16_t> half(2000);  // 250 ms, as the engine reads
        auto read = [&] {
            return decoder.Read(reinterpret_cast<uint8_t*>(half.data()), 4000) == 4000;
        };
        ASSERT_TRUE(read());
        int16_t before = half.back();
        // Forward a second at a time, then back two, as the held buttons do.
        for (uint32_t ms : {1250u, 2500u, 3750u, 5000u, 3000u, 1000u, 0u, 4250u, 2250u}) {
            ASSERT_TRUE(decoder.Seek(ms)) << ms;
            size_t carried = decoder.CarriedSamples();
            ASSERT_TRUE(read());
            int peak = 0;
            for (int16_t v : half) peak = std::max(peak, std::abs(int{v}));
            EXPECT_LE(peak, steadyPeak) << "after the jump to " << ms << " ms";
            // The cut: from the last old sample (carried ones are old) into the new audio.
            int16_t last = carried ? half[carried - 1] : before;
            EXPECT_LE(std::abs(half[carried] - last), steadyStep) << "at the jump to " << ms;
            before = half.back();
        }
    }
}

TEST(DecoderService, OpensOnlyPlayableCodecs) {
    test::ScopedPorts ports;
    DecoderService decoder;
    for (CodecType codec :
         {CodecType::Adpcm1, CodecType::Trc2, CodecType::Unknown, static_cast<CodecType>(17)}) {
        TrackHolder track;
        track.info.codec = codec;
        EXPECT_FALSE(decoder.Open(track)) << static_cast<int>(codec);
        EXPECT_EQ(decoder.SampleRate(), 0u);
    }
}

// Every codec and mode, and a G.726 chain: the service's whole output equals what the codec
// makes of the stored audio in one piece.
TEST(DecoderService, DecodesWholeTracksLikeTheCodec) {
    test::ScopedPorts ports;
    TrackStore store;
    struct Case {
        CodecType codec;
        RecordingMode mode;
        double seconds;
    } cases[] = {
        {CodecType::Adpcm2, RecordingMode::LP, 1.3}, {CodecType::Adpcm2, RecordingMode::SP, 1.1},
        {CodecType::Adpcm2, RecordingMode::HQ, 0.7}, {CodecType::G726, RecordingMode::LP, 1.05},
        {CodecType::G726, RecordingMode::SP, 0.95},  {CodecType::Trc, RecordingMode::SP, 1.2},
        {CodecType::Trc, RecordingMode::FQ, 1.2},    {CodecType::Trc, RecordingMode::HQ, 0.9},
    };
    DecoderService decoder;
    for (const auto& c : cases) {
        const EncodedTrack encoded = encode(c.codec, c.mode, c.seconds);
        TrackHolder track = store.add(c.codec, c.mode, encoded);
        std::vector<int16_t> got;
        int rate = 0;
        ASSERT_TRUE(DecodeTrack(decoder, track, got, rate));
        EXPECT_EQ(rate, CodecSampleRate(c.codec, c.mode));
        EXPECT_EQ(got, decodeStored(c.codec, c.mode, encoded.audio))
            << static_cast<int>(c.codec) << "/" << static_cast<int>(c.mode);
    }

    // G.726 LP over two files: 5040 + 30 frames of 10 s of coded speech repeated.
    const EncodedTrack ten = encode(CodecType::G726, RecordingMode::LP, 10.0);
    EncodedTrack chain;
    while (chain.audio.size() < (5040 + 30) * 204u)
        chain.audio.insert(chain.audio.end(), ten.audio.begin(), ten.audio.end());
    chain.audio.resize((5040 + 30) * 204u);
    chain.durationMs = (5040 + 30) * 100;
    TrackHolder track = store.add(CodecType::G726, RecordingMode::LP, chain);
    ASSERT_EQ(store.folder->partCount(track.mob), 2);
    std::vector<int16_t> got;
    int rate = 0;
    ASSERT_TRUE(DecodeTrack(decoder, track, got, rate));
    EXPECT_TRUE(got == decodeStored(CodecType::G726, RecordingMode::LP, chain.audio));
    EXPECT_TRUE(ports.messages.shown.empty());
}

}  // namespace
}  // namespace pd

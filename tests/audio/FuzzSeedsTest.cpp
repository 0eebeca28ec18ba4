// Writes the seed corpus of the track fuzz target (fuzz/TrackFuzz.cpp) from real recordings:
//   PD_WRITE_FUZZ_SEEDS=fuzz/corpus build/test_audio --gtest_filter='FuzzSeeds.*'
// Each seed is the target's 10-byte prefix (form, flags, record fields) and a voice object
// file of a short speech recording in one of the eight stored forms, plus a G.726 chain.
#include <gtest/gtest.h>

#include <cstdlib>

#include "audio/TrackFixture.h"
#include "codecs/SpeechSignal.h"
#include "platform/Paths.h"

namespace pd {
namespace {

TEST(FuzzSeeds, TrackTargetSeedsFromRecordings) {
    const char* out = std::getenv("PD_WRITE_FUZZ_SEEDS");
    if (!out) GTEST_SKIP() << "set PD_WRITE_FUZZ_SEEDS to the corpus folder to write the seeds";
    test::ScopedPorts ports;
    struct Form {
        CodecType codec;
        RecordingMode mode;
        const char* name;
    } forms[] = {
        {CodecType::Adpcm2, RecordingMode::LP, "adpcm-lp"},
        {CodecType::Adpcm2, RecordingMode::SP, "adpcm-sp"},
        {CodecType::Adpcm2, RecordingMode::HQ, "adpcm-hq"},
        {CodecType::Trc, RecordingMode::SP, "trc-sp"},
        {CodecType::Trc, RecordingMode::FQ, "trc-fq"},
        {CodecType::Trc, RecordingMode::HQ, "trc-hq"},
        {CodecType::G726, RecordingMode::LP, "g726-lp"},
        {CodecType::G726, RecordingMode::SP, "g726-sp"},
    };
    const std::string folder = std::string(out) + "/TrackFuzz/";
    CreateDirectoryPath(folder);
    const auto speech = test::speechLike(8000, 0.4);
    for (int i = 0; i < 8; ++i) {
        EncodedTrack encoded;
        ASSERT_TRUE(EncodeTrack(forms[i].codec, forms[i].mode, speech.data(), speech.size(), 8000,
                                encoded));
        test::TrackStore store;
        TrackHolder track = store.add(forms[i].codec, forms[i].mode, encoded);
        ASSERT_GT(track.mob, 0);
        auto file = test::readFileBytes(store.file(track.mob));
        for (uint8_t flags : {0, 2}) {
            if (flags == 2 && forms[i].codec != CodecType::G726) continue;
            std::vector<unsigned char> seed = {
                static_cast<unsigned char>(i), flags, 0, 0, 0, 0, 1, 0x12, 0x34, 0};
            seed.insert(seed.end(), file.begin(), file.end());
            test::writeFileBytes(folder + forms[i].name + (flags ? "-chain" : ""), seed);
        }
    }
}

}  // namespace
}  // namespace pd

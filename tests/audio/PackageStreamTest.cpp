// Packages made as the audio streams through: the stored files are the same as those of the
// whole-track coder, whatever the chunking, and long G.726 tracks split into their chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "audio/TrackFixture.h"
#include "audio/VoiceCodec.h"
#include "audio/WavFile.h"
#include "audio/WavReader.h"
#include "operations/PackageWriter.h"
#include "operations/TrackFileEncoder.h"
#include "platform/Paths.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// A voice-like signal from integers only (the same samples on any machine): two gliding
// triangle waves under a syllable envelope, with a little pseudo-random noise.
std::vector<int16_t> integerVoice(size_t count, uint32_t seed = 1) {
    std::vector<int16_t> out(count);
    uint32_t state = seed * 2654435761u + 1;
    uint32_t phaseA = 0, phaseB = 0;  // only their low 16 bits count: wrapping is fine
    for (size_t i = 0; i < count; ++i) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        phaseA += 600 + static_cast<uint32_t>(i / 37 % 400);
        phaseB += 1700 + static_cast<uint32_t>(i / 53 % 300);
        auto triangle = [](uint32_t p) {
            const int32_t t = static_cast<int32_t>(p & 0xFFFF);
            return (t < 0x8000 ? t : 0xFFFF - t) - 0x4000;  // -16384..16383
        };
        const int32_t envelope = static_cast<int32_t>(i % 2000 < 1500 ? i % 2000 : 0);
        const int32_t v = (triangle(phaseA) * 3 / 5 + triangle(phaseB) / 4) * envelope / 1500 +
                          static_cast<int32_t>(state % 801) - 400;
        out[i] = static_cast<int16_t>(v);
    }
    return out;
}

uint64_t fnv1a(const std::vector<unsigned char>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// The voice files of the first voice folder under a card root, in MOB order, as checksums.
std::vector<uint64_t> voiceFileSums(const std::string& treeRoot) {
    std::vector<uint64_t> sums;
    const std::string folder = treeRoot + "SD_VOICE/SD_VC001";
    for (int mob = 1; mob < 1000; ++mob) {
        const std::string path = voiceFilePath(folder, mob);
        if (!IsRegularFile(path)) break;
        sums.push_back(fnv1a(test::readFileBytes(path)));
    }
    return sums;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

struct Form {
    CodecType codec;
    RecordingMode mode;
};
const Form kForms[] = {
    {CodecType::Adpcm2, RecordingMode::LP}, {CodecType::Adpcm2, RecordingMode::SP},
    {CodecType::Adpcm2, RecordingMode::HQ}, {CodecType::Trc, RecordingMode::SP},
    {CodecType::Trc, RecordingMode::FQ},    {CodecType::Trc, RecordingMode::HQ},
    {CodecType::G726, RecordingMode::LP},   {CodecType::G726, RecordingMode::SP},
};

// Checksums of the voice file of 3.3 s of integerVoice() at the mode's own rate, made by the
// whole-track coder before packing streamed: the streamed writer, fed from memory or read
// from a WAV file, stores the same bytes.
TEST(PackageStream, VoiceFilesMatchTheChecksumsOfTheWholeTrackCoder) {
    test::ScopedPorts ports;
    const uint64_t sums[] = {0x2865ec3cdb088088ull, 0x4f8d36ec9496f7a3ull, 0xcc9fbcfdb6c3fb54ull,
                             0x23b28d2e486105e3ull, 0x934b127defdb6f3aull, 0x4df10332ca33bbb7ull,
                             0xa1578ed3cac6d72eull, 0x04b280d9a8c14fe8ull};
    test::TempDir dir;
    for (size_t i = 0; i < std::size(kForms); ++i) {
        const Form& f = kForms[i];
        SCOPED_TRACE(std::to_string(static_cast<int>(f.codec)) + "/" + modeName(f.mode));
        const int rate = CodecSampleRate(f.codec, f.mode);
        const auto samples = integerVoice(static_cast<size_t>(rate) * 33 / 10);
        ASSERT_TRUE(WriteWav(dir / "in.wav", rate, samples.data(), samples.size()));
        for (bool fromWav : {false, true}) {
            PackageWriter writer(f.codec, f.mode);
            std::string error;
            ASSERT_TRUE(writer.begin(&error)) << error;
            TrackInfo info;
            info.title1 = "Sum";
            WavReader wav;
            ASSERT_TRUE(wav.open(dir / "in.wav"));
            const int mob = fromWav ? writer.addWavTrack(info, wav, &error)
                                    : writer.addTrack(info, samples.data(), samples.size(), rate,
                                                      &error);
            ASSERT_EQ(mob, 1) << error;
            EXPECT_EQ(voiceFileSums(writer.treeRoot()), std::vector<uint64_t>{sums[i]}) << fromWav;
        }
    }
}

// Resampled input in uneven pieces, and a G.726 track long enough for a chain of three files:
// the voice files and both management files are those that RecordTrack makes of the whole
// track coded at once (EncodeTrack), byte for byte; the spool is empty afterwards.
TEST(PackageStream, PiecesAndChainsMatchTheWholeTrackCoder) {
    test::ScopedPorts ports;
    struct Case {
        Form form;
        int inputRate;
        size_t samples;
    } cases[] = {
        {{CodecType::Adpcm2, RecordingMode::HQ}, 44100, 44100 * 4 + 17},
        {{CodecType::Adpcm2, RecordingMode::LP}, 8000, 8000 * 3},
        {{CodecType::Trc, RecordingMode::HQ}, 22050, 22050 * 2 + 5},
        {{CodecType::G726, RecordingMode::LP}, 11025, 11025 * 3},
        // 2 x 5040 frames of 100 ms and a little more: three files.
        {{CodecType::G726, RecordingMode::SP}, 8000, 2 * 5040 * 800 + 1234},
    };
    const size_t pieces[] = {4099, 1, 65536 * 3};
    for (size_t c = 0; c < std::size(cases); ++c) {
        const Case& k = cases[c];
        SCOPED_TRACE(std::to_string(static_cast<int>(k.form.codec)) + "/" + modeName(k.form.mode));
        const auto samples = integerVoice(k.samples, 3);
        test::TrackStore reference;
        EncodedTrack whole;
        ASSERT_TRUE(EncodeTrack(k.form.codec, k.form.mode, samples.data(), samples.size(),
                                k.inputRate, whole));
        TrackInfo info;
        info.title1 = "Piece";
        info.year = 2024, info.month = 2, info.day = 29;
        ASSERT_EQ(RecordTrack(*reference.folder, k.form.codec, k.form.mode, info, whole), 1);

        test::TrackStore streamed;
        test::TempDir spool;
        TrackFileEncoder encoder(k.form.codec, k.form.mode, spool.path());
        std::string error;
        ASSERT_TRUE(encoder.start(k.inputRate, &error)) << error;
        // Pieces of one sample only for the shorter inputs (slow, and they show it as well).
        const size_t piece = k.samples > 100000 && pieces[c % 3] == 1 ? 4099 : pieces[c % 3];
        for (size_t at = 0; at < samples.size(); at += piece)
            ASSERT_TRUE(encoder.write(samples.data() + at, std::min(piece, samples.size() - at),
                                      &error))
                << error;
        ASSERT_TRUE(encoder.finish(&error)) << error;
        EXPECT_EQ(encoder.durationMs(), whole.durationMs);
        EXPECT_EQ(encoder.audioBytes(), whole.audio.size());
        ASSERT_EQ(encoder.record(*streamed.folder, info), 1);
        EXPECT_TRUE(filesIn(spool.path()).empty());

        const std::string folder = "SD_VOICE/SD_VC001/";
        for (const char* name : {"SD_VOICE.TKM", "SD_VOICE.PLM"})
            EXPECT_EQ(test::readFileBytes(streamed.dir / (folder + name)),
                      test::readFileBytes(reference.dir / (folder + name)))
                << name;
        const auto sums = voiceFileSums(streamed.dir.path());
        EXPECT_EQ(sums, voiceFileSums(reference.dir.path()));
        EXPECT_EQ(sums.size(), c + 1 == std::size(cases) ? 3u : 1u);
    }
}

// A spool that cannot be written fails the start with a reason; a failed track leaves no
// part files behind and records nothing.
TEST(PackageStream, FailuresLeaveNothingBehind) {
    test::ScopedPorts ports;
    std::string error;
    TrackFileEncoder nowhere(CodecType::G726, RecordingMode::SP, "/nonexistent/spool");
    EXPECT_FALSE(nowhere.start(8000, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    error.clear();
    TrackFileEncoder noRate(CodecType::G726, RecordingMode::SP, "/tmp");
    EXPECT_FALSE(noRate.start(0, &error));
    EXPECT_FALSE(error.empty());
    TrackFileEncoder noMode(CodecType::G726, RecordingMode::HQ, "/tmp");
    EXPECT_FALSE(noMode.start(8000, &error));

    test::TempDir spool;
    test::TrackStore store;
    {
        TrackFileEncoder abandoned(CodecType::Adpcm2, RecordingMode::SP, spool.path());
        ASSERT_TRUE(abandoned.start(8000, &error));
        const auto samples = integerVoice(8000);
        ASSERT_TRUE(abandoned.write(samples.data(), samples.size(), &error));
        EXPECT_EQ(abandoned.record(*store.folder, TrackInfo{}), 0);  // not finished
    }
    EXPECT_TRUE(filesIn(spool.path()).empty());
    EXPECT_EQ(store.folder->trackCount(), 0);
}

}  // namespace
}  // namespace pd

/*
 * Tests that SoundFileSink writes WAV, FLAC, Opus and MP3 files that libsndfile reads back with
 * the expected rate, length, sound and title. They also check that paths and names map to export
 * formats, and that an abandoned, destroyed or failed export leaves only the old target behind.
 * The helpers read a file back through libsndfile, list a directory, and drive a sink through
 * begin, uneven writes and finish in that order.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "audio/SoundFileSink.h"
#include "audio/WavFile.h"
#include "codecs/SpeechSignal.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

struct ReadBack {
    bool ok = false;
    int rate = 0;
    std::vector<int16_t> samples;
    std::string title;
};

// ok stays false when sf_open cannot open the file. Frames are read 4096 at a time, and only the
// first channel of each frame is kept, so the result compares directly with the mono PCM that was
// written.
ReadBack readSoundFile(const std::string& path) {
    ReadBack r;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return r;
    r.rate = info.samplerate;
    if (const char* t = sf_get_string(f, SF_STR_TITLE)) r.title = t;
    std::vector<int16_t> block(4096 * info.channels);
    sf_count_t got;
    while ((got = sf_readf_short(f, block.data(), 4096)) > 0)
        for (sf_count_t i = 0; i < got; ++i) r.samples.push_back(block[i * info.channels]);
    sf_close(f);
    r.ok = true;
    return r;
}

// The entries "." and ".." are left out, so an empty directory gives an empty list, and so does a
// directory that cannot be opened.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// Feeds samples in uneven blocks, as the decoder hands them out.
bool feed(PcmSink& sink, int rate, const std::vector<int16_t>& pcm) {
    if (!sink.begin(rate)) return false;
    size_t at = 0, step = 777;
    while (at < pcm.size()) {
        const size_t n = std::min(step, pcm.size() - at);
        if (!sink.write(pcm.data() + at, n)) return false;
        at += n;
        // This varies the block size between 1 and 3001 samples: 777 becomes 5439 % 3001 + 1 =
        // 2439, then 17073 % 3001 + 1 = 2069. Writes therefore never line up with codec frames.
        step = step * 7 % 3001 + 1;
    }
    return sink.finish();
}

// fileRate differs from rate when the format does not keep the PCM rate. In the cases below, 6400
// Hz Opus and MP3 come out at 8000 Hz. minCorrelation is lower for the lossy formats.
struct FormatCase {
    const char* extension;
    int rate;          // of the PCM
    int fileRate;      // of the file written
    double minCorrelation;
    bool titleReadBack;  // libsndfile reads the title tag back
};

class SoundFileSinkFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SoundFileSinkFormats, WritesAFileOfTheSameLengthAndSoundWithItsTitle) {
    const FormatCase c = GetParam();
    test::TempDir dir;
    const std::vector<int16_t> speech = test::speechLike(c.rate, 3.0);
    const std::string path = dir / (std::string("out.") + c.extension);
    ExportFormat format;
    ASSERT_TRUE(ExportFormatFromPath(path, format));
    SoundFileSink sink(path, format, "Grüße 1");
    ASSERT_TRUE(feed(sink, c.rate, speech)) << sink.error();
    EXPECT_EQ(sink.fileRate(), c.fileRate);
    // After finish the folder holds only the requested name, so no temporary file is left beside
    // it.
    EXPECT_EQ(namesIn(dir / ""), std::vector<std::string>{std::string("out.") + c.extension});

    ReadBack back = readSoundFile(path);
    ASSERT_TRUE(back.ok) << path;
    EXPECT_EQ(back.rate, c.fileRate);
    if (c.titleReadBack) EXPECT_EQ(back.title, "Grüße 1");
    // The same length within one codec frame (Opus 20 ms, MP3 1152 samples).
    const double seconds = static_cast<double>(back.samples.size()) / back.rate;
    // Only lossless output at an unchanged rate (correlation bound above 0.95) must match the
    // length to 0.0001 s. The other cases may differ by up to 0.15 s.
    EXPECT_NEAR(seconds, 3.0, c.fileRate == c.rate && c.minCorrelation > 0.95 ? 0.0001 : 0.15)
        << c.extension;
    // When the file rate differs, the reference is the same speech generated at the file rate, so
    // that resampled output can be correlated sample by sample.
    std::vector<int16_t> reference =
        c.fileRate == c.rate ? speech : test::speechLike(c.fileRate, 3.0);
    double correlation = 0;
    // The lag search reaches a tenth of a second of samples, which absorbs the codec's start delay
    // before the correlation is measured.
    test::bestLag(reference, back.samples, c.fileRate / 10, &correlation);
    EXPECT_GE(correlation, c.minCorrelation) << c.extension;
}

INSTANTIATE_TEST_SUITE_P(
    All, SoundFileSinkFormats,
    ::testing::Values(FormatCase{"wav", 8000, 8000, 0.999, true},
                      FormatCase{"flac", 16000, 16000, 0.999, true},
                      FormatCase{"FLAC", 6400, 6400, 0.999, true},
                      FormatCase{"opus", 8000, 8000, 0.9, true},
                      FormatCase{"ogg", 12000, 12000, 0.9, true},
                      FormatCase{"opus", 6400, 8000, 0.9, true},
                      FormatCase{"mp3", 8000, 8000, 0.9, false},
                      FormatCase{"mp3", 6400, 8000, 0.9, false}),
    [](const auto& info) {
        // Extension plus PCM rate gives each case a distinct name, such as opus_6400 and
        // FLAC_6400.
        return std::string(info.param.extension) + "_" + std::to_string(info.param.rate);
    });

// The cases show that the extension is case-insensitive and only the last dot counts. The dot must
// also lie in the final path component, and .ogg selects Opus.
TEST(ExportFormatNames, ExtensionsAndNamesMapToFormatsAndOthersAreRefused) {
    struct Case {
        const char* path;
        bool known;
        ExportFormat format;
    } cases[] = {{"a.wav", true, ExportFormat::Wav},     {"a.b.FLAC", true, ExportFormat::Flac},
                 {"/x/y.opus", true, ExportFormat::Opus}, {"y.ogg", true, ExportFormat::Opus},
                 {"y.Mp3", true, ExportFormat::Mp3},      {"y.aac", false, {}},
                 {"noextension", false, {}},              {"dir.flac/name", false, {}},
                 {"trailing.", false, {}}};
    for (const auto& c : cases) {
        ExportFormat f = ExportFormat::Wav;
        EXPECT_EQ(ExportFormatFromPath(c.path, f), c.known) << c.path;
        if (c.known) {
            EXPECT_EQ(f, c.format) << c.path;
        }
    }
    ExportFormat f;
    EXPECT_FALSE(ExportFormatFromName("m4a", f));
    EXPECT_TRUE(ExportFormatFromName("MP3", f));
}

TEST(SoundFileSinkFailure, AnAbandonedOrFailedFileLeavesNothingAndKeepsAnOldTarget) {
    test::TempDir dir;
    const std::string target = dir / "kept.flac";
    test::writeFileBytes(target, {'o', 'l', 'd'});
    const std::vector<int16_t> speech = test::speechLike(8000, 1.0);
    {
        SoundFileSink sink(target, ExportFormat::Flac, "");
        ASSERT_TRUE(sink.begin(8000));
        ASSERT_TRUE(sink.write(speech.data(), speech.size()));
        EXPECT_EQ(namesIn(dir / "").size(), 2u);  // the target and the partial file
        sink.abandon();
    }
    EXPECT_EQ(namesIn(dir / ""), std::vector<std::string>{"kept.flac"});
    EXPECT_EQ(test::readFileBytes(target), (std::vector<unsigned char>{'o', 'l', 'd'}));
    {
        // Destroyed before finish: the same.
        SoundFileSink sink(target, ExportFormat::Wav, "");
        ASSERT_TRUE(sink.begin(8000));
        ASSERT_TRUE(sink.write(speech.data(), speech.size()));
    }
    EXPECT_EQ(namesIn(dir / ""), std::vector<std::string>{"kept.flac"});

    // A folder that does not exist: a reason, no file.
    SoundFileSink missing(dir / "no/such/folder/x.wav", ExportFormat::Wav, "");
    EXPECT_FALSE(missing.begin(8000));
    // The reason given includes the missing folder path.
    EXPECT_NE(missing.error().find("no/such/folder"), std::string::npos) << missing.error();
    EXPECT_EQ(namesIn(dir / ""), std::vector<std::string>{"kept.flac"});

    // A finished file replaces the old target whole.
    SoundFileSink sink(target, ExportFormat::Flac, "");
    ASSERT_TRUE(feed(sink, 8000, speech)) << sink.error();
    EXPECT_EQ(readSoundFile(target).samples.size(), speech.size());
    EXPECT_EQ(namesIn(dir / ""), std::vector<std::string>{"kept.flac"});
}

}  // namespace
}  // namespace pd

/*
 * Drives the built tool's pack, import and export commands against a store that SetUp fills from
 * three generated speech recordings, then judges the results by reading the store directly or by
 * decoding the exported audio. storedTrack walks a track's chain of voice files through VoiceCard
 * and VoiceFolder so that two stores can be compared byte for byte, and readSamples decodes any
 * format libsndfile opens into 16-bit samples. Each test gets its own temporary folder, so stores
 * never overlap.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "audio/WavFile.h"
#include "codecs/SpeechSignal.h"
#include "platform/Paths.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

test::CommandResult tool(const std::string& args) {
    // Standard error with standard output: the tests read the reasons.
    return test::runCommand(std::string(PD_BUILD_DIR) + "/pocketdeck-cli " + args + " 2>&1");
}
std::string q(const std::string& word) { return test::shellQuoted(word); }

// Returns an empty vector when libsndfile cannot open the file, leaving rate unchanged. Otherwise
// it reads 4096-sample blocks until a read returns nothing, so the whole file is appended in
// order.
std::vector<int16_t> readSamples(const std::string& path, int* rate = nullptr) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<int16_t> out;
    if (!f) return out;
    if (rate) *rate = info.samplerate;
    std::vector<int16_t> block(4096);
    sf_count_t got;
    while ((got = sf_read_short(f, block.data(), 4096)) > 0)
        out.insert(out.end(), block.begin(), block.begin() + got);
    sf_close(f);
    return out;
}

// A track as stored: its record fields that travel and its voice files' bytes in chain order.
struct StoredTrack {
    TrackInfo info;
    std::vector<unsigned char> bytes;
    int files = 0;
};

// Reads the first folder of the store at root; position counts from 1 while numberAt counts from
// 0.
StoredTrack storedTrack(const std::string& root, int position) {
    VoiceCard card;
    card.scan(root);
    VoiceFolder* folder = card.folderAt(0);
    StoredTrack t;
    // With no folder, the result has no bytes and 0 files.
    if (!folder) return t;
    int mob = folder->numberAt(position - 1);
    folder->readInfo(mob, t.info);
    // Follows each file's nextMob from the track's first number, appending the file bytes and
    // counting files. It stops at a number below 1 or after 999 files, so a chain that loops back
    // on itself still ends.
    for (int n = mob; n >= 1 && t.files < 999; ++t.files) {
        auto file = test::readFileBytes(voiceFilePath(folder->folderPath(), n));
        t.bytes.insert(t.bytes.end(), file.begin(), file.end());
        TrackInfo part;
        folder->readInfo(n, part);
        n = static_cast<int>(part.nextMob);
    }
    return t;
}

// A store with, in play order: two ADPCM2 SP tracks (speech of 1.5 s and 0.7 s) and a G.726
// LP track of 505 s (a chain of two files).
class ShareCommands : public ::testing::Test {
protected:
    void SetUp() override {
        store = dir / "store/";
        CreateDirectoryPath(store);
        const auto a = test::speechLike(16000, 1.5);
        const auto b = test::speechLike(8000, 0.7, 3);
        const auto c = test::speechLike(8000, 505.0, 5);
        ASSERT_TRUE(WriteWav(dir / "a.wav", 16000, a.data(), a.size()));
        ASSERT_TRUE(WriteWav(dir / "b.wav", 8000, b.data(), b.size()));
        ASSERT_TRUE(WriteWav(dir / "c.wav", 8000, c.data(), c.size()));
        // The title holds non-ASCII letters and double quotes so the export test can check it in a
        // metadata tag and in a file name; both WAVs go into one package.
        ASSERT_EQ(tool("pack --codec adpcm2 --mode SP --title 'Grüße \"1\"' --date '2024-02-29 "
                       "23:59:58' -o " + q(dir / "ab.QKX") + " " + q(dir / "a.wav") + " " +
                       q(dir / "b.wav"))
                      .status,
                  0);
        ASSERT_EQ(tool("pack --codec g726 --mode LP --title Long --date '2023-01-02 03:04:05' -o " +
                       q(dir / "c.QKX") + " " + q(dir / "c.wav"))
                      .status,
                  0);
        // Importing ab.QKX and then c.QKX gives the play order: the 1.5 s track, the 0.7 s track,
        // then the 505 s chain.
        ASSERT_EQ(tool(at() + "import " + q(dir / "ab.QKX") + " " + q(dir / "c.QKX")).status, 0);
    }
    std::string at(const std::string& root = "") {
        return "--store " + q(root.empty() ? store : root) + " ";
    }
    test::TempDir dir;
    std::string store;
};

TEST_F(ShareCommands, ChosenTracksPackAsTheyAreAndImportByteForByte) {
    // --tracks 3,1 puts the 505 s chain first and the 1.5 s track second in the package, which is
    // why the loop pairs source positions 3 and 1 with new positions 1 and 2.
    auto pack = tool(at() + "pack --tracks 3,1 -o " + q(dir / "chosen.QKX"));
    ASSERT_EQ(pack.status, 0) << pack.out;
    const std::string fresh = dir / "fresh/";
    CreateDirectoryPath(fresh);
    auto import = tool(at(fresh) + "import " + q(dir / "chosen.QKX"));
    ASSERT_EQ(import.status, 0) << import.out;
    EXPECT_EQ(tool(at(fresh) + "check").status, 0);

    const int sourcePositions[] = {3, 1};
    for (int i = 0; i < 2; ++i) {
        StoredTrack from = storedTrack(store, sourcePositions[i]);
        StoredTrack to = storedTrack(fresh, i + 1);
        SCOPED_TRACE(from.info.title1);
        ASSERT_GT(from.bytes.size(), 0u);
        EXPECT_EQ(to.bytes, from.bytes);
        EXPECT_EQ(to.files, from.files);
        EXPECT_EQ(to.info.title1, from.info.title1);
        EXPECT_EQ(to.info.title2, from.info.title2);
        EXPECT_EQ(to.info.codec, from.info.codec);
        EXPECT_EQ(to.info.mode, from.info.mode);
        EXPECT_EQ(to.info.durationMs, from.info.durationMs);
        EXPECT_EQ(std::vector<int>({to.info.year, to.info.month, to.info.day, to.info.hour,
                                    to.info.minute, to.info.second}),
                  std::vector<int>({from.info.year, from.info.month, from.info.day,
                                    from.info.hour, from.info.minute, from.info.second}));
    }
    EXPECT_EQ(storedTrack(fresh, 1).files, 2);  // the chain arrived whole
    EXPECT_EQ(storedTrack(fresh, 3).files, 0);  // and nothing else

    // Status 1 covers a track that does not exist, an empty entry in the list and an output folder
    // that does not exist; status 2 covers a missing -o and a codec given together with --tracks.
    struct Case {
        std::string args;
        int status;
    } refused[] = {{"pack --tracks 4 -o " + q(dir / "x.QKX"), 1},
                   {"pack --tracks 1,,2 -o " + q(dir / "x.QKX"), 1},
                   {"pack --tracks 1", 2},
                   {"pack --tracks 1 --codec g726 -o " + q(dir / "x.QKX"), 2},
                   {"pack --tracks 1 -o " + q(dir / "no/such/x.QKX"), 1}};
    for (const auto& c : refused) EXPECT_EQ(tool(at() + c.args).status, c.status) << c.args;
    // All five refusals must leave no package behind.
    EXPECT_FALSE(PathExists(dir / "x.QKX"));
}

TEST_F(ShareCommands, ExportWritesEveryFormatThatReadsBackLikeTheWavExport) {
    ASSERT_EQ(tool(at() + "export 1 " + q(dir / "ref.wav")).status, 0);
    int refRate = 0;
    const std::vector<int16_t> reference = readSamples(dir / "ref.wav", &refRate);
    ASSERT_EQ(refRate, 8000);
    // Track 1 was 1.5 s of 16 kHz speech, and the WAV export comes back at 8000 Hz, so 1.5 × 8000
    // = 12000 samples.
    ASSERT_EQ(reference.size(), 12000u);
    struct Case {
        std::string args, file;
        double minCorrelation;
    } cases[] = {{"export 1 " + q(dir / "t.flac"), "t.flac", 0.98},
                 {"export 1 " + q(dir / "t.OPUS"), "t.OPUS", 0.9},
                 {"export 1 " + q(dir / "t.mp3"), "t.mp3", 0.9},
                 {"export 1 " + q(dir / "named") + " --format ogg", "named", 0.9}};
    // FLAC is lossless, so it must match the WAV export more closely than Opus, MP3 or Ogg. The
    // last case has no extension, so --format alone chooses the encoder.
    for (const auto& c : cases) {
        auto run = tool(at() + c.args);
        ASSERT_EQ(run.status, 0) << c.args << run.out;
        int rate = 0;
        const std::vector<int16_t> back = readSamples(dir / c.file, &rate);
        EXPECT_EQ(rate, 8000) << c.file;
        // Within one codec frame of the WAV export's length.
        EXPECT_NEAR(double(back.size()), double(reference.size()), 1152) << c.file;
        double correlation = 0;
        test::bestLag(reference, back, 800, &correlation);
        EXPECT_GE(correlation, c.minCorrelation) << c.file;
    }
    // An independent reader sees the same length and the title.
    auto probe = test::runCommand("ffprobe -v error -show_entries format=duration:format_tags=title "
                                  "-of default=nw=1 " + q(dir / "t.flac"));
    EXPECT_NE(probe.out.find("duration=1.500"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("TAG:title=Grüße \"1\""), std::string::npos) << probe.out;
    auto info = test::runCommand("sndfile-info " + q(dir / "t.mp3"));
    EXPECT_NE(info.out.find("Sample Rate : 8000"), std::string::npos) << info.out;

    // Several tracks into a folder, named by position and title, in the chosen format.
    auto several = tool(at() + "export 2 1 " + q(dir / "out") + " --format flac");
    ASSERT_EQ(several.status, 0) << several.out;
    // Names use the store position in three digits, whatever order the arguments give, and the
    // title's double quotes become underscores.
    EXPECT_TRUE(IsRegularFile(dir / "out/001 Grüße _1_.flac")) << several.out;
    EXPECT_TRUE(IsRegularFile(dir / "out/002 b.flac")) << several.out;

    // Unknown formats: a usage error naming the formats, and no file.
    for (const std::string args : {"export 1 " + q(dir / "t.aac"), "export 1 " + q(dir / "t") ,
                                   "export 1 " + q(dir / "u.wav") + " --format m4a"}) {
        auto run = tool(at() + args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.out.find("wav, flac, opus"), std::string::npos) << run.out;
    }
    EXPECT_FALSE(PathExists(dir / "t.aac"));
    EXPECT_FALSE(PathExists(dir / "u.wav"));
    // A failed export leaves nothing behind.
    EXPECT_EQ(tool(at() + "export 1 " + q(dir / "no/such/t.flac")).status, 1);
}

}  // namespace
}  // namespace pd

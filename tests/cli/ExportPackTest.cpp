/*
 * Tests the `pack` and `export` commands of the pocketdeck-cli tool end to end by running the
 * built binary through a shell. The tests write vibrato tones to WAV files, pack them into a ZIP
 * package and unpack it with libzip into a fresh folder. They then read the unpacked card back
 * with `list --json`, `check` and `export`, and compare the JSON, exit statuses, exported WAV
 * sizes and signal quality. Exit status 2 marks refused arguments and 1 a failure while running.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>
#include <zip.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "audio/WavFile.h"
#include "platform/Paths.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

using ToolRun = test::CommandResult;

// Runs the binary from the build folder with stderr thrown away, so `out` holds only stdout.
ToolRun tool(const std::string& args) {
    return test::runCommand(std::string(PD_BUILD_DIR) + "/pocketdeck-cli " + args + " 2>/dev/null");
}

std::string shellWord(const std::string& path) { return test::shellQuoted(path); }

// A tone with a slow vibrato, seconds long at rate Hz.
std::vector<int16_t> tone(int rate, double seconds) {
    // The sample count truncates rate × seconds, e.g. 16000 × 1.5 = 24000.
    std::vector<int16_t> s(static_cast<size_t>(rate * seconds));
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // The phase is accumulated so the wave stays continuous while its frequency swings between
        // 220 and 380 Hz three times a second. At i = 0 the step is 2π·300/rate.
        phase += 2 * M_PI * (300 + 80 * std::sin(i * 2 * M_PI * 3 / rate)) / rate;
        s[i] = static_cast<int16_t>(9000 * std::sin(phase));
    }
    return s;
}

// Unpacks every entry of a ZIP archive below dir (with its folders).
void unzipTo(const std::string& archivePath, const std::string& dir) {
    int code = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &code);
    // An ASSERT here returns only from this helper, not from the calling test.
    ASSERT_NE(archive, nullptr) << archivePath;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        std::string name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        // Entries whose names contain ".." are refused, so nothing is written outside dir.
        ASSERT_EQ(name.find(".."), std::string::npos);
        // Names ending in '/' are folder entries and only create the folder.
        if (name.back() == '/') {
            CreateDirectoryPath(dir + name);
            continue;
        }
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        std::vector<unsigned char> bytes(st.size);
        zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(zip_fread(f, bytes.data(), st.size), static_cast<zip_int64_t>(st.size));
        zip_fclose(f);
        test::writeFileBytes(dir + name, bytes);
    }
    zip_close(archive);
}

class PackExport : public ::testing::Test {
protected:
    std::string wav(const std::string& name, int rate, double seconds) {
        std::string path = dir / name;
        EXPECT_TRUE(
            WriteWav(path, rate, tone(rate, seconds).data(), static_cast<size_t>(rate * seconds)));
        return path;
    }
    // Packs, unpacks into a fresh folder and returns the unpacked card root.
    std::string packAndUnpack(const std::string& options, const std::vector<std::string>& inputs) {
        // Every call writes the same out.QKX, replacing the previous package.
        std::string args = "pack " + options + " -o " + shellWord(dir / "out.QKX");
        for (const auto& in : inputs) args += " " + shellWord(in);
        ToolRun run = tool(args);
        EXPECT_EQ(run.status, 0) << args;
        // The counter gives each unpack its own folder, so entries left from an earlier package
        // cannot show up in a later listing.
        std::string unpacked = dir / ("unpacked" + std::to_string(++packs_) + "/");
        CreateDirectoryPath(unpacked);
        unzipTo(dir / "out.QKX", unpacked);
        // The package holds a QX2MAIL folder, and that folder is the card root the store commands
        // take.
        return unpacked + "QX2MAIL";
    }
    test::TempDir dir;

private:
    // Counts calls to packAndUnpack to name the unpack folders.
    int packs_ = 0;
};

// Each codec is tried with its accepted modes. The title applies to the first input only, and the
// second track takes its file name without the extension. Quotes in the title come back escaped in
// the JSON.
TEST_F(PackExport, PackagesListWithCodecModeDurationTitlesAndDateAndPassTheCheck) {
    const std::string a = wav("a.wav", 16000, 1.5);
    const std::string b = wav("Second take.wav", 8000, 0.7);
    struct Case {
        const char *codec, *mode, *name;
    } cases[] = {{"adpcm2", "SP", "ADPCM2"}, {"adpcm2", "LP", "ADPCM2"}, {"g726", "LP", "G.726"},
                 {"g726", "SP", "G.726"},    {"trc", "HQ", "TRC"},       {"trc", "FQ", "TRC"}};
    for (const auto& c : cases) {
        std::string root = packAndUnpack(std::string("--codec ") + c.codec + " --mode " + c.mode +
                                             " --title 'Grüße \"1\"' --date '2024-02-29 23:59:58'",
                                         {a, b});
        ToolRun list = tool("--store " + shellWord(root) + " list --json");
        ASSERT_EQ(list.status, 0);
        const std::string head =
            std::string("\"codec\": \"") + c.name + "\", \"mode\": \"" + c.mode + "\"";
        // A 1.5 s input gives durationMs 1500, and the second input at 0.7 s gives 700.
        EXPECT_NE(list.out.find(
                      "\"position\": 1, \"number\": 1, \"parts\": 1, " + head +
                      ", \"durationMs\": 1500, \"title1\": \"Grüße \\\"1\\\"\", \"title2\": \"\""),
                  std::string::npos)
            << list.out;
        EXPECT_NE(list.out.find("\"position\": 2, \"number\": 2, \"parts\": 1, " + head +
                                ", \"durationMs\": 700, \"title1\": \"Second take\""),
                  std::string::npos)
            << list.out;
        // 2024-02-29 is a leap day, so the date must be accepted as written.
        EXPECT_NE(list.out.find("\"date\": \"2024-02-29 23:59:58\""), std::string::npos);
        ToolRun check = tool("--store " + shellWord(root) + " check");
        EXPECT_EQ(check.status, 0) << check.out;
    }

    // Without --date: the file's modification time, local time.
    std::tm local{};
    // tm_mon is zero-based, so 10 is November. This is why the expected date reads 2021-11-03.
    local.tm_year = 2021 - 1900, local.tm_mon = 10, local.tm_mday = 3;
    // tm_isdst = -1 lets mktime decide whether daylight saving applies, so the local clock time
    // survives the round trip.
    local.tm_hour = 4, local.tm_min = 5, local.tm_sec = 6, local.tm_isdst = -1;
    struct utimbuf times = {std::mktime(&local), std::mktime(&local)};
    ASSERT_EQ(::utime(a.c_str(), &times), 0);
    std::string root = packAndUnpack("--codec g726 --mode SP", {a});
    ToolRun list = tool("--store " + shellWord(root) + " list --json");
    EXPECT_NE(list.out.find("\"title1\": \"a\""), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\"date\": \"2021-11-03 04:05:06\""), std::string::npos) << list.out;
}

// Status 2 covers bad usage: a mode the codec does not offer, a lowercase mode, a missing -o or
// input, a repeated --title, an impossible date, a date without seconds, or an unknown option.
// Status 1 covers a missing input file or an output folder that does not exist.
TEST_F(PackExport, PackRefusesBadArguments) {
    const std::string a = wav("a.wav", 8000, 0.2);
    const std::string out = " -o " + shellWord(dir / "x.QKX") + " ";
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"--codec g726 --mode HQ" + out + shellWord(a), 2},
        {"--codec g726 --mode FQ" + out + shellWord(a), 2},
        {"--codec adpcm2 --mode FQ" + out + shellWord(a), 2},
        {"--codec trc --mode LP" + out + shellWord(a), 2},
        {"--codec mp3 --mode SP" + out + shellWord(a), 2},
        {"--codec g726 --mode sp" + out + shellWord(a), 2},
        {"--codec g726 --mode SP " + shellWord(a), 2},
        {"--codec g726 --mode SP" + out, 2},
        {"--codec g726 --mode SP --title x --title y" + out + shellWord(a), 2},
        {"--codec g726 --mode SP --date 2024-13-01" + out + shellWord(a), 2},
        {"--codec g726 --mode SP --date '2024-01-01 10:00'" + out + shellWord(a), 2},
        {"--codec g726 --mode SP --bogus" + out + shellWord(a), 2},
        {"--codec g726 --mode SP" + out + shellWord(dir / "missing.wav"), 1},
        {"--codec g726 --mode SP -o " + shellWord(dir / "no/such/x.QKX") + " " + shellWord(a), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(tool("pack " + c.args).status, c.status) << c.args;
    // None of the cases may leave a package behind.
    EXPECT_FALSE(PathExists(dir / "x.QKX"));
}

TEST_F(PackExport, ExportWritesTracksAtTheirSampleRate) {
    const std::string a = wav("a.wav", 16000, 1.5);
    const std::string b = wav("b.wav", 8000, 0.7);
    std::string root = packAndUnpack("--codec adpcm2 --mode HQ --title 'A/B: take?'", {a, b});
    const std::string store = "--store " + shellWord(root) + " ";

    ASSERT_EQ(tool(store + "export 2 " + shellWord(dir / "two.wav")).status, 0);
    WavAudio two;
    ASSERT_TRUE(ReadWav(dir / "two.wav", two));
    // The 8 kHz second input comes back at 16 kHz, the rate it was packed at here.
    EXPECT_EQ(two.sampleRate, 16000);
    // 0.7 s resampled to 16 kHz: 11,200 samples, in whole 1020-sample blocks at most.
    EXPECT_GE(two.samples.size(), 11200u);
    // The upper bound allows padding of less than one 1020-sample block.
    EXPECT_LT(two.samples.size(), 11200u + 1020);
    const auto original = tone(16000, 0.7);
    double signal = 0, noise = 0;
    // 200 samples at each end are skipped to leave out the codec's settling. The reference is the
    // same vibrato generated directly at 16 kHz.
    for (size_t i = 200; i < original.size() - 200; ++i) {
        signal += double(original[i]) * original[i];
        noise += std::pow(double(original[i]) - two.samples[i], 2);
    }
    // 15 dB means the noise energy is below about 1/31.6 of the signal energy.
    EXPECT_GT(10 * std::log10(signal / noise), 15.0);

    ToolRun all = tool(store + "export --all " + shellWord(dir / "all"));
    EXPECT_EQ(all.status, 0);
    // Each file is named with a three-digit position and the title. '/', ':' and '?' become '_'.
    EXPECT_TRUE(IsRegularFile(dir / "all/001 A_B_ take_.wav")) << all.out;
    EXPECT_TRUE(IsRegularFile(dir / "all/002 b.wav")) << all.out;

    struct Case {
        std::string args;
        int status;
    } cases[] = {{"export 3 x.wav", 1}, {"export 0 x.wav", 2}, {"export x x.wav", 2},
                 {"export 1", 2},       {"export --all", 2},   {"export 1 a b", 2}};
    for (const auto& c : cases) EXPECT_EQ(tool(store + c.args).status, c.status) << c.args;
}

TEST_F(PackExport, LongG726TrackPacksAsAChainAndExportsWhole) {
    // At 800 samples per frame, 505 s × 8000 Hz gives 5050 frames, more than one file holds, so
    // the track becomes a chain of two parts.
    const std::string in = wav("long.wav", 8000, 505.0);  // 5050 frames: 5040 + 10
    std::string root = packAndUnpack("--codec g726 --mode LP --title Long", {in});
    ToolRun list = tool("--store " + shellWord(root) + " list --json");
    EXPECT_NE(list.out.find(
                  "\"parts\": 2, \"codec\": \"G.726\", \"mode\": \"LP\", \"durationMs\": 505000"),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("\"fileBytes\": 1030200"), std::string::npos) << list.out;
    EXPECT_EQ(tool("--store " + shellWord(root) + " check").status, 0);
    ASSERT_EQ(
        tool("--store " + shellWord(root) + " export 1 " + shellWord(dir / "long-out.wav")).status,
        0);
    WavAudio out;
    ASSERT_TRUE(ReadWav(dir / "long-out.wav", out));
    EXPECT_EQ(out.sampleRate, 8000);
    // 5050 × 800 = 4,040,000 samples, so both parts are decoded in full.
    EXPECT_EQ(out.samples.size(), 5050u * 800);
}

// A link left in a one-file record (as other producers leave them) names another track's file:
// export decodes only the track's own file, and a package of the track carries one file.
TEST_F(PackExport, LinksInOneFileRecordsAreNotFollowed) {
    test::TempDir store;
    const std::string folder = test::writeSampleStore(store.path());
    auto tkm = test::readFileBytes(folder + "/SD_VOICE.TKM");
    tkm[(2 - 1) * 1024 + 7] = 1;  // Morning (G.726, MOB002) links to Hello's ADPCM2 MOB001
    test::writeFileBytes(folder + "/SD_VOICE.TKM", tkm);
    const std::string at = "--store " + shellWord(store.path()) + " ";
    ToolRun own = tool(at + "list --json");
    // The list still shows the record as one part, so the link is ignored.
    EXPECT_NE(own.out.find("\"position\": 1, \"number\": 2, \"parts\": 1,"), std::string::npos)
        << own.out;

    ASSERT_EQ(tool(at + "export 1 " + shellWord(dir / "morning.wav")).status, 0);
    WavAudio morning;
    ASSERT_TRUE(ReadWav(dir / "morning.wav", morning));
    EXPECT_EQ(morning.sampleRate, 8000);
    // The linked file would add samples, so an exact count of 2400 proves only the track's own
    // file was decoded.
    EXPECT_EQ(morning.samples.size(), 3u * 800) << "three frames of its own file, nothing more";

    ASSERT_EQ(tool(at + "pack --tracks 1 -o " + shellWord(dir / "morning.QKX")).status, 0);
    const std::string unpacked = dir / "morning/";
    CreateDirectoryPath(unpacked);
    unzipTo(dir / "morning.QKX", unpacked);
    int voiceFiles = 0;
    // Probes MOB001 to MOB009, so a linked file copied alongside would raise the count above one.
    for (int n = 1; n <= 9; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "QX2MAIL/SD_VOICE/SD_VC001/MOB%03d.VM1", n);
        voiceFiles += IsRegularFile(unpacked + name) ? 1 : 0;
    }
    EXPECT_EQ(voiceFiles, 1);
    ToolRun list = tool("--store " + shellWord(unpacked + "QX2MAIL") + " list --json");
    EXPECT_NE(list.out.find("\"parts\": 1, \"codec\": \"G.726\""), std::string::npos) << list.out;
    // The package holds only the one track and no second record pulled in through the link.
    EXPECT_EQ(list.out.find("\"position\": 2"), std::string::npos) << list.out;
}

}  // namespace
}  // namespace pd

// `overview` draws a track's overview into a PNG file, and `list --match` shows the tracks
// the edit window's filter shows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/OverviewPicture.h"
#include "audio/WavFile.h"
#include "platform/PngFile.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

test::CommandResult tool(const std::string& args) {
    return test::runCommand(std::string(PD_BUILD_DIR) + "/pocketdeck-cli " + args + " 2>/dev/null");
}

// A store of three G.726 tracks packed from WAV files: a tone in the middle third of 6 s of
// silence, and two short tones with titles and dates to find.
class OverviewCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<int16_t> middle(8000 * 6, 0);
        for (int i = 16000; i < 32000; ++i)
            middle[i] = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 440.0 * i / 8000));
        ASSERT_TRUE(WriteWav(dir / "middle.wav", 8000, middle.data(), middle.size()));
        std::vector<int16_t> shortTone(middle.begin() + 16000, middle.begin() + 24000);
        ASSERT_TRUE(WriteWav(dir / "short.wav", 8000, shortTone.data(), shortTone.size()));
        store = "--store '" + dir.path() + "' ";
        ASSERT_EQ(tool("pack --codec g726 --mode SP --title 'Tone in the middle' "
                       "--date '2025-03-14 14:30:00' -o '" + dir / "a.qkx' '" + dir / "middle.wav'")
                      .status,
                  0);
        ASSERT_EQ(tool("pack --codec g726 --mode SP --title 'Meeting notes' --title "
                       "'Garden party' --date '2024-12-31 23:59:00' -o '" +
                       dir / "b.qkx' '" + dir / "short.wav' '" + dir / "short.wav'")
                      .status,
                  0);
        ASSERT_EQ(tool(store + "--yes import '" + dir / "a.qkx' '" + dir / "b.qkx'").status, 0);
    }
    test::TempDir dir;
    std::string store;
};

TEST_F(OverviewCommandTest, ThePictureOfAToneHasItsWaveWhereTheToneIs) {
    const std::string out = dir / "wave.png";
    auto run = tool(store + "overview 1 -o '" + out + "' --width 300 --height 40");
    ASSERT_EQ(run.status, 0);
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPng(out, w, h, rgba));
    ASSERT_EQ(w, 300);
    ASSERT_EQ(h, 40);
    RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels = rgba;
    const uint32_t wave = OverviewColours{}.wave;
    // Columns where the wave stands tall (the codec's faint noise in the silence draws at
    // most a hairline).
    std::vector<int> columns;
    for (int x = 0; x < w; ++x) {
        int tall = 0;
        for (int y = 0; y < h; ++y) tall += image.rgbAt(x, y) == wave;
        if (tall > h / 4) columns.push_back(x);
    }
    ASSERT_FALSE(columns.empty());
    // The tone is the middle third (2 s to 4 s of 6 s): columns 100 to 200, give or take the
    // codec's settling.
    EXPECT_NEAR(columns.front(), 100, 3);
    EXPECT_NEAR(columns.back(), 200, 3);
    EXPECT_GT(int(columns.size()), 95);
    // Loud enough to fill most of the height at the tone's middle.
    int tall = 0;
    for (int y = 0; y < h; ++y) tall += image.rgbAt(150, y) == wave;
    EXPECT_GT(tall, h / 2);

    // The default size.
    ASSERT_EQ(tool(store + "overview 2 -o '" + dir / "small.png'").status, 0);
    ASSERT_TRUE(ReadPng(dir / "small.png", w, h, rgba));
    EXPECT_EQ(w, 922);
    EXPECT_EQ(h, 60);
}

TEST_F(OverviewCommandTest, RefusesWhatItCannotDraw) {
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"overview", 2},
        {"overview 1", 2},
        {"overview -o x.png", 2},
        {"overview 1 2 -o x.png", 2},
        {"overview 1 -o x.png --width", 2},
        {"overview 1 -o x.png --width 0", 2},
        {"overview 1 -o x.png --height 99999", 2},
        {"overview 1 -o x.png --colour red", 2},
        {"overview 9 -o '" + dir / "x.png'", 1},
        {"overview 1 -o '" + dir / "no/such/folder/x.png'", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(tool(store + c.args).status, c.status) << c.args;
    EXPECT_NE(::access((dir / "no/such/folder/x.png").c_str(), F_OK), 0);
}

TEST_F(OverviewCommandTest, ListMatchShowsTheFilteredTracksWithTheirPositions) {
    struct Case {
        std::string match;
        std::vector<std::string> positions;
    } cases[] = {
        {"middle", {"1"}},
        {"ＭＥＥＴ", {"2"}},              // full-width letters find half-width ones, any case
        {"GARDEN", {"3"}},
        {"2024-12", {"2", "3"}},          // a month
        {"14:30", {"1"}},                 // a time
        {"tone 2025", {"1"}},             // a title word and a date word
        {"nothing like it", {}},          // no match: just the heading
        {"", {"1", "2", "3"}},            // empty: every track
    };
    for (const Case& c : cases) {
        auto run = tool(store + "list --match '" + c.match + "'");
        ASSERT_EQ(run.status, 0) << c.match;
        std::vector<std::string> positions;
        size_t at = run.out.find('\n') + 1;  // past the heading
        while (at < run.out.size()) {
            size_t end = run.out.find('\n', at);
            std::string line = run.out.substr(at, end - at);
            size_t first = line.find_first_not_of(' ');
            positions.push_back(line.substr(first, line.find(' ', first) - first));
            at = end + 1;
        }
        EXPECT_EQ(positions, c.positions) << c.match;
    }
    EXPECT_EQ(tool(store + "list --match").status, 2);
    auto json = tool(store + "list --json --match=meeting");
    EXPECT_NE(json.out.find("\"position\": 2"), std::string::npos);
    EXPECT_EQ(json.out.find("\"position\": 1,"), std::string::npos);
}

}  // namespace
}  // namespace pd

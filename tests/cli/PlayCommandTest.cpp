#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/WavFile.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

int tool(const std::string& args) {
    return test::runCommand(std::string(PD_BUILD_DIR) + "/pocketdeck-cli " + args + " >/dev/null 2>&1").status;
}

// A store holding one short G.726 track, made through pack and import.
class PlayCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<int16_t> tone(4000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<int16_t>(8000 * std::sin(i * 0.2));
        ASSERT_TRUE(WriteWav(dir / "tone.wav", 8000, tone.data(), tone.size()));
        ASSERT_EQ(tool("pack --codec g726 --mode SP -o '" + dir / "tone.qkx' '" + dir / "tone.wav'"), 0);
        store = "--store '" + dir.path() + "' ";
        ASSERT_EQ(tool(store + "import '" + dir / "tone.qkx'"), 0);
    }
    test::TempDir dir;
    std::string store;
};

TEST_F(PlayCommandTest, PlaysThroughAnAlsaDeviceAndFailsCleanlyWithout) {
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"play 1 --device null", 0},            // the track plays to its end
        {"play 1 1 --device null", 0},          // one after another
        {"play 1 --device no-such-device", 1},  // no sound: a reason and exit 1, no hang
        {"play 2 --device null", 1},            // no such track
        {"play", 2},
        {"play one", 2},
        {"play 1 --device", 2},
        // Listening options: played at a speed, from a time, with the chain on ...
        {"play 1 --device null --speed 2.0 --skip-silence --clear-voice", 0},
        {"play 1 --device null --speed 0.5 --from 0:00", 0},
        // ... and refused, with nothing played, when a value is bad.
        {"play 1 --device null --speed 0", 2},
        {"play 1 --device null --speed 9", 2},
        {"play 1 --device null --speed fast", 2},
        {"play 1 --device null --speed", 2},
        {"play 1 --device null --from 99:00", 2},
        {"play 1 --device null --from soon", 2},
        {"play 1 --device null --from 1:75", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(tool(store + c.args), c.status) << c.args;
}

}  // namespace
}  // namespace pd

// The libraries the tool loads when a command first needs them (G.726 encoding, audio-file
// export, ZIP packages): when one cannot be loaded the command names it, fails and leaves
// nothing half-made behind, and commands that do not need it still work.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/WavFile.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// Runs the tool with one library pointed at a file that is not there; stderr included.
test::CommandResult toolWithout(const std::string& env, const std::string& args) {
    const std::string prefix = env.empty() ? "" : env + "=/nonexistent/library.so ";
    return test::runCommand(prefix + std::string(PD_BUILD_DIR) + "/pocketdeck-cli " + args +
                            " 2>&1");
}

// The names in a folder that start with prefix.
std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name).rfind(prefix, 0) == 0) names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

TEST(MissingLibrary, CommandNamesItFailsAndLeavesNothingBehind) {
    test::TempDir dir;
    std::vector<int16_t> tone(8000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 8000.0));
    const std::string wav = dir / "in.wav";
    ASSERT_TRUE(WriteWav(wav, 8000, tone.data(), tone.size()));
    const std::string q = test::shellQuoted(dir.path());
    // A store with one G.726 track, made with every library there, and an empty one.
    CreateDirectoryPath(dir / "store");
    CreateDirectoryPath(dir / "other");
    ASSERT_EQ(toolWithout("", "pack --codec g726 --mode SP -o " + q + "/track.QKX " + q + "/in.wav")
                  .status,
              0);
    ASSERT_EQ(toolWithout("", "--store " + q + "/store/ import " + q + "/track.QKX").status, 0);

    struct Case {
        const char* env;
        const char* file;
        std::string args;
        const char* made;  // the file the command would have made, in dir
    } cases[] = {
        {"POCKETDECK_SOUNDFILE", "soundfile.so", "--store " + q + "/store/ export 1 " + q + "/out.mp3",
         "out.mp3"},
        {"POCKETDECK_G726", "g726.so", "pack --codec g726 --mode LP -o " + q + "/g.QKX " + q + "/in.wav",
         "g.QKX"},
        {"POCKETDECK_ZIP", "ziparchive.so",
         "pack --codec adpcm2 --mode SP -o " + q + "/a.QKX " + q + "/in.wav", "a.QKX"},
        {"POCKETDECK_ZIP", "ziparchive.so", "--store " + q + "/other/ import " + q + "/track.QKX",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto run = toolWithout(c.env, c.args);
        EXPECT_NE(run.status, 0) << run.out;
        EXPECT_NE(run.out.find(std::string("Can't load ") + c.file), std::string::npos) << run.out;
        if (c.made) {
            EXPECT_TRUE(namesStartingWith(dir.path(), c.made).empty()) << c.made;
            EXPECT_TRUE(namesStartingWith(dir.path(), std::string(".") + c.made).empty()) << c.made;
        }
    }
    // The import that could not open the package added nothing.
    const auto list = toolWithout("", "--store " + q + "/other/ list");
    EXPECT_EQ(list.out.find("in"), std::string::npos) << list.out;

    // What needs none of them still works without them: listing and checking the store.
    for (const char* env : {"POCKETDECK_SOUNDFILE", "POCKETDECK_ZIP", "POCKETDECK_G726"}) {
        EXPECT_EQ(toolWithout(env, "--store " + q + "/store/ list").status, 0) << env;
        EXPECT_EQ(toolWithout(env, "--store " + q + "/store/ check").status, 0) << env;
    }
}

}  // namespace
}  // namespace pd

// The welcome package the build speaks from data/welcome/messages.txt, and the first-start
// seeding of a store with it (`pocketdeck-cli seed`, SeedWelcomeStore).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "operations/WelcomeStore.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

using CliRun = test::CommandResult;
using test::shellQuoted;

// Runs the tool on a store (its card folder) with a working folder of its own.
CliRun cliOn(const test::TempDir& store, const std::string& args) {
    std::string runtime = store / "run";
    CreateDirectoryPath(runtime);
    CreateDirectoryPath(store / "card");
    return test::runCommand("XDG_RUNTIME_DIR=" + shellQuoted(runtime) + " " + PD_BUILD_DIR +
                            "/pocketdeck-cli --yes --store " + shellQuoted(store / "card") + " " +
                            args + " 2>/dev/null");
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

int trackCount(const test::TempDir& store) {
    return countOf(cliOn(store, "list --json").out, "\"codec\"");
}

// The titles of the messages file, in order.
std::vector<std::string> messageTitles() {
    std::ifstream in(std::string(PD_SOURCE_DIR) + "/data/welcome/messages.txt");
    std::vector<std::string> titles;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
        titles.push_back(line.substr(b + 1, c - b - 1));
    }
    return titles;
}

// Largest absolute sample of a mono 16-bit WAV file (after its "data" chunk header).
int peakOf(const std::string& wavPath) {
    std::vector<unsigned char> bytes = test::readFileBytes(wavPath);
    std::string text(bytes.begin(), bytes.end());
    size_t data = text.find("data");
    if (data == std::string::npos) return -1;
    int peak = 0;
    for (size_t i = data + 8; i + 1 < bytes.size(); i += 2)
        peak = std::max(
            peak, std::abs(static_cast<int>(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)))));
    return peak;
}

class Welcome : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef PD_WELCOME_PACKAGE
        GTEST_SKIP() << "this build makes no welcome package (espeak-ng or zip missing)";
#else
        package_ = PD_WELCOME_PACKAGE;
        ASSERT_TRUE(IsRegularFile(package_)) << package_;
#endif
    }
    std::string package_;
};

TEST_F(Welcome, PackageHoldsOneSpokenTrackForEachCodecWithTheMessageTitles) {
    test::TempDir store;
    ASSERT_EQ(cliOn(store, "seed " + shellQuoted(package_)).status, 0);
    CliRun list = cliOn(store, "list --json");
    ASSERT_EQ(countOf(list.out, "\"codec\""), 3) << list.out;
    size_t adpcm = list.out.find("\"codec\": \"ADPCM2\"");
    size_t g726 = list.out.find("\"codec\": \"G.726\"");
    size_t trc = list.out.find("\"codec\": \"TRC\"");
    ASSERT_NE(trc, std::string::npos) << list.out;
    EXPECT_LT(adpcm, g726);
    EXPECT_LT(g726, trc);
    std::vector<std::string> titles = messageTitles();
    ASSERT_EQ(titles.size(), 3u);
    size_t last = 0;
    for (const auto& title : titles) {
        size_t at = list.out.find("\"title1\": \"" + title + "\"");
        EXPECT_NE(at, std::string::npos) << title << "\n" << list.out;
        EXPECT_GT(at, last) << "play order follows the messages file";
        last = at;
    }
    EXPECT_EQ(cliOn(store, "check").status, 0);

    // Every track decodes to speech, not silence.
    ASSERT_EQ(cliOn(store, "export --all " + shellQuoted(store / "wav")).status, 0);
    int exported = 0;
    for (const auto& entry : std::filesystem::directory_iterator(store / "wav")) {
        std::string path = entry.path().string();
        ++exported;
        EXPECT_GT(FileSize(path), 8000 * 2) << path << " holds at least a second";
        EXPECT_GT(peakOf(path), 4000) << path << " is not silent";
    }
    EXPECT_EQ(exported, 3);
}

TEST_F(Welcome, SeedingHappensOnceAndOnlyIntoAnEmptyStore) {
    {  // An empty store is seeded; a second start leaves it; deleted tracks never come back.
        test::TempDir store;
        CliRun first = cliOn(store, "seed " + shellQuoted(package_));
        EXPECT_EQ(first.status, 0);
        EXPECT_NE(first.out.find("3 tracks imported"), std::string::npos) << first.out;
        EXPECT_TRUE(PathExists(store / ("card/" + std::string(kWelcomeMarkerName))));
        EXPECT_EQ(cliOn(store, "seed " + shellQuoted(package_)).status, 0);
        EXPECT_EQ(trackCount(store), 3);
        ASSERT_EQ(cliOn(store, "delete 1 2 3 --yes").status, 0);
        ASSERT_EQ(trackCount(store), 0);
        EXPECT_EQ(cliOn(store, "seed " + shellQuoted(package_)).status, 0);
        EXPECT_EQ(trackCount(store), 0);
    }
    {  // A store that already holds tracks gets none, and is marked.
        test::TempDir store;
        ASSERT_EQ(cliOn(store, "import " + shellQuoted(package_)).status, 0);
        CliRun seed = cliOn(store, "seed " + shellQuoted(package_));
        EXPECT_EQ(seed.status, 0);
        EXPECT_NE(seed.out.find("already holds tracks"), std::string::npos) << seed.out;
        EXPECT_EQ(trackCount(store), 3);
        EXPECT_TRUE(PathExists(store / ("card/" + std::string(kWelcomeMarkerName))));
    }
    {  // A missing package fails without a marker, so a later start with the package seeds.
        test::TempDir store;
        EXPECT_EQ(cliOn(store, "seed " + shellQuoted(store / "none.QKX")).status, 1);
        EXPECT_FALSE(PathExists(store / ("card/" + std::string(kWelcomeMarkerName))));
        EXPECT_EQ(cliOn(store, "seed " + shellQuoted(package_)).status, 0);
        EXPECT_EQ(trackCount(store), 3);
    }
}

}  // namespace
}  // namespace pd

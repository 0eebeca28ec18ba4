// The tool against what a careless or hostile world hands it: records whose fields lie,
// titles holding terminal controls, a playlist slot it must skip, --help anywhere.
// The record table writes the store fuzz target's seeds:
//   PD_WRITE_FUZZ_SEEDS=$PWD/fuzz/corpus build/test_cli --gtest_filter='RobustCli.Records*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "platform/Paths.h"
#include "storage/TkmRecord.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

class RobustCli : public ::testing::Test {
protected:
    void SetUp() override { folder = test::writeSampleStore(store.path()); }

    // Standard output and standard error together.
    test::CommandResult cli(const std::string& args, const std::string& root = {}) {
        return test::runCommand("XDG_RUNTIME_DIR=" + test::shellQuoted(work.path()) + " " +
                                PD_BUILD_DIR + "/pocketdeck-cli --store " +
                                test::shellQuoted(root.empty() ? store.path() : root) + " " +
                                args + " 2>&1");
    }
    std::vector<unsigned char> tkm() { return test::readFileBytes(folder + "/SD_VOICE.TKM"); }

    test::TempDir store, work, out;
    std::string folder;
};

// One lying field of one record each. The sample store in play order: 1 MOB002 (G.726 SP,
// one file), 2 the chain MOB005 -> MOB009 -> MOB003 (G.726 LP), 3 MOB001 (ADPCM2 SP).
struct Lie {
    const char* seed;   // its name in the store fuzz target's corpus
    int number;         // the record changed
    int offset;         // the field
    int bytes;          // 2 or 4, big-endian
    uint32_t value;
    int position;       // the track it belongs to
    const char* fault;  // what check says about it
};

const Lie kLies[] = {
    {"duration-absurd", 1, tkm::kDuration, 4, 0x800003E8u, 3, "record 1 says 2147484648 ms"},
    {"duration-ten-minutes-for-a-chain", 5, tkm::kDuration, 4, 600000, 2, "record 5 says 600000 ms"},
    {"header-bytes-adpcm", 1, tkm::kHeaderBytes, 4, 0, 3, "starts at byte 0 instead of 512"},
    {"header-bytes-g726", 2, tkm::kHeaderBytes, 4, 4096, 1, "is G.726 but says the audio starts"},
    {"data-bytes-huge", 1, tkm::kDataBytes, 4, 0x7FFFFFF0u, 3, "MOB001.VM1 is cut short"},
    {"data-bytes-short", 1, tkm::kDataBytes, 4, 16, 3, "more than the 528 its record says"},
    {"clusters-over-limit", 2, tkm::kClusters, 4, 253, 1, "record 2 has the cluster counts 253"},
    {"clusters-disagree", 9, tkm::kClusters2, 4, 7, 2, "record 9 has the cluster counts"},
    {"tag", 2, tkm::kTag, 2, 0, 1, "record 2 has the tag 0x0000 instead of M4"},
    {"number", 5, tkm::kNumber, 2, 7, 2, "record 5 carries the number 7"},
    {"chain-link-number", 3, tkm::kNumber, 2, 999, 2, "record 3 carries the number 999"},
};

void putField(std::vector<unsigned char>& image, const Lie& lie) {
    unsigned char* at = &image[static_cast<size_t>(lie.number - 1) * kRecordSize + lie.offset];
    if (lie.bytes == 2)
        WriteBE16(at, static_cast<uint16_t>(lie.value));
    else
        WriteBE32(at, lie.value);
}

// Each lie: check exits 1 naming it, export of its track exits 1 with a reason and leaves no
// file (it neither dies nor writes gigabytes), the other tracks still export. With
// PD_WRITE_FUZZ_SEEDS set, each store also becomes a seed of the store fuzz target.
TEST_F(RobustCli, RecordsThatLieAreFlaggedAndNeverExported) {
    const auto plm = test::readFileBytes(folder + "/SD_VOICE.PLM");
    const auto original = tkm();
    const char* seeds = std::getenv("PD_WRITE_FUZZ_SEEDS");
    for (const Lie& lie : kLies) {
        SCOPED_TRACE(lie.seed);
        auto image = original;
        putField(image, lie);
        test::writeFileBytes(folder + "/SD_VOICE.TKM", image);
        if (seeds) {
            auto seed = plm;
            seed.insert(seed.end(), image.begin(), image.end());
            CreateDirectoryPath(std::string(seeds) + "/StoreFuzz");
            test::writeFileBytes(std::string(seeds) + "/StoreFuzz/record-" + lie.seed, seed);
        }

        test::CommandResult check = cli("check");
        EXPECT_EQ(check.status, 1) << check.out;
        EXPECT_NE(check.out.find(lie.fault), std::string::npos) << check.out;

        const std::string wav = out.path() + lie.seed + ".wav";
        test::CommandResult run =
            cli("export " + std::to_string(lie.position) + " " + test::shellQuoted(wav));
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("track " + std::to_string(lie.position) + ": "), std::string::npos)
            << run.out;
        EXPECT_FALSE(PathExists(wav));

        const int other = lie.position == 3 ? 1 : 3;
        EXPECT_EQ(cli("export " + std::to_string(other) + " " + test::shellQuoted(wav)).status, 0);
        ::unlink(wav.c_str());
    }
    test::writeFileBytes(folder + "/SD_VOICE.TKM", original);
    EXPECT_EQ(cli("check").status, 0);
}

// A title holding ESC and BEL sequences (set the window title, clear the screen, start a
// forged line) reaches the terminal as '?'s; the JSON form escapes them.
TEST_F(RobustCli, TitlesCannotControlTheTerminal) {
    auto image = tkm();
    const std::string morning = "Morning";
    const std::string hostile = "\x1b]0;\x07\x1b[2J\n";  // as long as "Morning"
    auto at = std::search(image.begin(), image.end(), morning.begin(), morning.end());
    ASSERT_NE(at, image.end());
    std::copy(hostile.begin(), hostile.end(), at);
    test::writeFileBytes(folder + "/SD_VOICE.TKM", image);

    test::CommandResult list = cli("list");
    ASSERT_EQ(list.status, 0) << list.out;
    for (char c : list.out)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 4) << "a header and 3 tracks";
    EXPECT_NE(list.out.find("?]0;??[2J?"), std::string::npos) << list.out;

    test::CommandResult json = cli("list --json");
    EXPECT_NE(json.out.find("\\u001b]0;\\u0007\\u001b[2J\\n"), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
}

// A playlist whose first slot holds a number no track can have: list skips it, and the JSON
// stays valid (no "[," before the first track printed).
TEST_F(RobustCli, ListJsonStaysValidWhenTheFirstSlotIsSkipped) {
    test::writeFileBytes(folder + "/SD_VOICE.PLM",
                         test::fixturePlaylist({0x03E8, 0x0002, 0x2005, 0x4009, 0x6003, 0x0001},
                                               4, 6, 1150, "Folder1", "foruda1"));
    test::CommandResult parsed = test::runCommand(
        "XDG_RUNTIME_DIR=" + test::shellQuoted(work.path()) + " " + PD_BUILD_DIR +
        "/pocketdeck-cli --store " + test::shellQuoted(store.path()) +
        " list --json | /usr/bin/python3 -c 'import json,sys; print(len(json.load(sys.stdin)))'");
    EXPECT_EQ(parsed.status, 0);
    EXPECT_EQ(parsed.out, "3\n");
}

// Every command answers --help and -h, wherever it stands, with its usage and exit 0, and
// touches nothing: not the store (seed would otherwise fill an empty one), not the sound card.
TEST_F(RobustCli, EveryCommandAnswersHelpAndTouchesNothing) {
    const char* commands[] = {"list",  "check",  "play", "repair", "volume", "import",
                              "delete", "move",  "sort", "retitle", "lock",  "unlock",
                              "export", "pack",  "seed", "overview"};
    test::TempDir empty;
    for (const char* command : commands) {
        for (const char* help : {"--help", "-h"}) {
            for (const std::string& args :
                 {std::string(command) + " " + help, std::string(command) + " 1 " + help}) {
                SCOPED_TRACE(args);
                test::CommandResult run = cli(args, empty.path());
                EXPECT_EQ(run.status, 0) << run.out;
                EXPECT_EQ(run.out.rfind(std::string("Usage: pocketdeck-cli [--store DIR] [--yes] ") +
                                            command,
                                        0),
                          0u)
                    << run.out;
                EXPECT_TRUE(test::runCommand("ls -A " + test::shellQuoted(empty.path())).out.empty())
                    << "the store was touched";
            }
        }
    }
}

}  // namespace
}  // namespace pd

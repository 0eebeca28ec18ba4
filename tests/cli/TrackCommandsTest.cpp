#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zip.h>

#include <array>
#include <cstdio>
#include <string>

#include "platform/Paths.h"
#include "platform/TempFolders.h"
#include "storage/StoreChecker.h"
#include "storage/VoiceCard.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

struct Result {
    int status;
    std::string out;
};

// The track commands, each run with working folders of its own (tests run in parallel).
class TrackCommands : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDirectoryPath(source.path() + "tree");
        folder = test::writeSampleStore(source.path() + "tree/");
        ensureVoiceLayout(store.path());
    }

    Result cli(const std::string& args) {
        std::string command = "XDG_RUNTIME_DIR='" + runtime + "' " + PD_BUILD_DIR +
                              "/pocketdeck-cli --store '" + store.path() + "' " + args +
                              " 2>/dev/null";
        test::CommandResult run = test::runCommand(command);
        return {run.status, run.out};
    }

    // A package of the sample folder under QX2MAIL/SD_VOICE/SD_VC001/.
    std::string package() {
        std::string path = source.path() + "mail.QKX";
        int error = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const char* name : {"SD_VOICE.PLM", "SD_VOICE.TKM", "MOB001.VM1", "MOB002.VM1",
                                 "MOB003.VM1", "MOB005.VM1", "MOB009.VM1"}) {
            std::string file = folder + "/" + name;
            zip_source_t* src = zip_source_file(z, file.c_str(), 0, -1);
            zip_file_add(z, (std::string("QX2MAIL/SD_VOICE/SD_VC001/") + name).c_str(), src, 0);
        }
        zip_close(z);
        return path;
    }

    std::vector<int> order() {
        VoiceCard card;
        card.scan(store.path());
        std::vector<int> numbers;
        for (int p = 0; p < card.folderAt(0)->trackCount(); ++p)
            numbers.push_back(card.folderAt(0)->numberAt(p));
        return numbers;
    }
    TrackInfo info(int position) {
        VoiceCard card;
        card.scan(store.path());
        TrackInfo out;
        card.folderAt(0)->readInfo(card.folderAt(0)->numberAt(position), out);
        return out;
    }
    void expectConsistent() {
        auto faults = checkCard(store.path());
        EXPECT_TRUE(faults.empty()) << faults.front();
    }

    test::TempDir source, store, work;
    std::string runtime = work.path();  // the tool's XDG_RUNTIME_DIR
    std::string folder;
};

TEST_F(TrackCommands, EachChangeLeavesAConsistentStore) {
    std::string mail = package();
    Result run = cli("import '" + mail + "' '" + mail + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("3 tracks imported"), std::string::npos) << run.out;
    // Morning(1) Chain(2,3,4) Hello(5) Morning(6) Chain(7,8,9) Hello(10)
    EXPECT_EQ(order(), (std::vector<int>{1, 2, 5, 6, 7, 10}));
    expectConsistent();

    EXPECT_EQ(cli("delete 2 4").status, 1) << "not confirmed";
    EXPECT_EQ(order().size(), 6u);
    EXPECT_EQ(cli("delete 2 4 --yes").status, 0);
    EXPECT_EQ(order(), (std::vector<int>{1, 5, 7, 10}));
    expectConsistent();

    EXPECT_EQ(cli("move 1 2 --to 5").status, 0);
    EXPECT_EQ(order(), (std::vector<int>{7, 10, 1, 5}));
    expectConsistent();

    EXPECT_EQ(cli("sort title").status, 0);  // Chain, Hello, Hello, Morning
    EXPECT_EQ(order(), (std::vector<int>{7, 10, 5, 1}));
    EXPECT_EQ(cli("sort length --descending").status, 0);
    EXPECT_EQ(info(0).durationMs, 600u);
    expectConsistent();

    EXPECT_EQ(cli("retitle 2 'Grüße'").status, 0);
    EXPECT_EQ(info(1).title1,
              "Gr\xfc\xdf"
              "e")
        << "stored in the store's code page";
    EXPECT_EQ(cli("retitle 2 second --second").status, 0);
    EXPECT_EQ(info(1).title2, "second");
    EXPECT_EQ(cli("lock 3").status, 0);
    EXPECT_NE(info(2).locked, 0u);
    EXPECT_EQ(cli("unlock 3").status, 0);
    EXPECT_EQ(info(2).locked, 0u);
    expectConsistent();
}

TEST_F(TrackCommands, UsageAndRefusals) {
    struct Case {
        const char* args;
        int status;
    } cases[] = {
        {"import", 2},
        {"import notapackage.zip", 1},
        {"delete", 2},
        {"delete 9 --yes", 2},
        {"move 1", 2},
        {"move 1 --to 9", 2},
        {"sort colour", 2},
        {"retitle 1", 2},
        {"lock", 2},
        {"unlock 0", 2},
        {"import /no/such.qkx", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(cli(c.args).status, c.status) << c.args;
    expectConsistent();
}

// The backup of deleted tracks holds the user's deleted messages: it goes when the tool ends,
// and what a run that did not end normally left goes at the next start, leaving everything
// else in the working folder alone.
TEST_F(TrackCommands, DeletedMessagesDoNotStayInTheWorkingFolder) {
    ASSERT_EQ(cli("import '" + package() + "'").status, 0);
    const std::string root = work.path() + "pocketdeck/";
    ASSERT_EQ(cli("delete 1 --yes").status, 0);
    EXPECT_FALSE(PathExists(root + "Tavelle")) << "removed when the tool ended";

    for (const char* left : {"Tavelle/4242/Delete/Backup/SD_VC001/MOB001.VM1",
                             "Tavelle/4242/Undo/Backup/SD_VC001/SD_VOICE.PLM", "QX2MAIL_EXT/x"}) {
        CreateDirectoryPath(root + std::string(left).substr(0, std::string(left).rfind('/')));
        test::writeFileBytes(root + left, {1, 2, 3});
    }
    test::writeFileBytes(root + "keep.txt", {4});
    ASSERT_EQ(cli("list").status, 0);
    for (const char* gone : {"Tavelle", "QX2MAIL_EXT"})
        EXPECT_FALSE(PathExists(root + gone)) << gone;
    EXPECT_TRUE(PathExists(root + "keep.txt")) << "only the program's own folders go";
}

// A program still running (here: this test, as the player would) keeps its backup of deleted
// tracks while the tool deletes and ends beside it; the backup goes with its own run.
TEST_F(TrackCommands, TheToolNeverThrowsAwayAnotherRunsBackup) {
    // The tool shares this test process's working root, as it shares the player's.
    std::string root = PrivateTempRoot();
    runtime = root.substr(0, root.rfind('/', root.size() - 2));
    ASSERT_EQ(cli("import '" + package() + "'").status, 0);
    BeginWorkFolders();
    const std::string backup = DeleteWorkFolder() + "Backup/SD_VC001/MOB001.VM1";
    CreateDirectoryPath(DeleteWorkFolder() + "Backup/SD_VC001");
    test::writeFileBytes(backup, {1, 2, 3});

    ASSERT_EQ(cli("delete 1 --yes").status, 0);
    EXPECT_TRUE(PathExists(backup)) << "another run's delete and end left it alone";
    EndWorkFolders();
    EXPECT_FALSE(PathExists(root + "Tavelle")) << "gone with the last run";
}

}  // namespace
}  // namespace pd

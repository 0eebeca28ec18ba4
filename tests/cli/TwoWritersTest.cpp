// Two programs writing one store: runs of the tool at once, a run while the store's lock is
// held elsewhere, and the player's folder read before the tool changed the store.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/wait.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "operations/TitleChange.h"
#include "operations/TrackDeleter.h"
#include "operations/TrackSelection.h"
#include "platform/Paths.h"
#include "storage/StoreChecker.h"
#include "storage/StoreLock.h"
#include "storage/VoiceCard.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

constexpr const char* kRefusal = "the store is being changed by another program";

class TwoWriters : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDirectoryPath(source.path() + "tree");
        const std::string sample = test::writeSampleStore(source.path() + "tree/");
        package = source.path() + "mail.QKX";
        int error = 0;
        zip_t* z = zip_open(package.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        for (const char* name : {"SD_VOICE.PLM", "SD_VOICE.TKM", "MOB001.VM1", "MOB002.VM1",
                                 "MOB003.VM1", "MOB005.VM1", "MOB009.VM1"}) {
            zip_source_t* src = zip_source_file(z, (sample + "/" + name).c_str(), 0, -1);
            zip_file_add(z, (std::string("QX2MAIL/SD_VOICE/SD_VC001/") + name).c_str(), src, 0);
        }
        ASSERT_EQ(zip_close(z), 0);
        ensureVoiceLayout(store.path());
    }
    std::string cliCommand(const std::string& args) const {
        return "XDG_RUNTIME_DIR=" + test::shellQuoted(work.path()) + " " + PD_BUILD_DIR +
               "/pocketdeck-cli --store " + test::shellQuoted(store.path()) + " " + args;
    }
    int trackCount() {
        VoiceCard card;
        card.scan(store.path());
        return card.folderCount() ? card.folderAt(0)->trackCount() : 0;
    }
    // Every file of the store's voice folder with its bytes.
    std::map<std::string, std::vector<unsigned char>> snapshot() {
        std::map<std::string, std::vector<unsigned char>> files;
        const std::string folder = store.path() + "SD_VOICE/SD_VC001/";
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (dirent* e = ::readdir(dir))
                if (e->d_name[0] != '.') files[e->d_name] = test::readFileBytes(folder + e->d_name);
            ::closedir(dir);
        }
        return files;
    }

    test::TempDir source, store, work;
    std::string package;
};

// Two imports at once, round after round: each run either imports all its tracks or is
// refused with the reason and writes nothing; every track a run reported is in the store.
TEST_F(TwoWriters, ImportsAtOnceNeverLoseATrack) {
    int imported = 0, refused = 0;
    for (int round = 0; round < 4; ++round) {
        const std::string a = work.path() + "a", b = work.path() + "b";
        const std::string one = cliCommand("import " + test::shellQuoted(package));
        test::runCommand("(" + one + " >" + a + ".out 2>&1; echo $? >" + a + ".st) & (" + one +
                         " >" + b + ".out 2>&1; echo $? >" + b + ".st) & wait");
        for (const std::string& run : {a, b}) {
            const auto status = test::readFileBytes(run + ".st");
            const auto output = test::readFileBytes(run + ".out");
            const std::string text(output.begin(), output.end());
            ASSERT_FALSE(status.empty());
            if (status[0] == '0') {
                EXPECT_NE(text.find("3 tracks imported"), std::string::npos) << text;
                ++imported;
            } else {
                EXPECT_EQ(status[0], '1');
                EXPECT_NE(text.find(kRefusal), std::string::npos) << text;
                ++refused;
            }
        }
        EXPECT_EQ(trackCount(), 3 * imported) << "round " << round;
        const auto faults = checkCard(store.path());
        EXPECT_TRUE(faults.empty()) << faults.front();
    }
    EXPECT_EQ(imported + refused, 8);
    EXPECT_GT(imported, 0);
}

// While another program holds the lock, a run waits, then refuses and writes nothing; when
// the lock is let go while it waits, the run goes ahead.
TEST_F(TwoWriters, ARunWaitsForTheLockThenRefusesWithoutWriting) {
    const auto before = snapshot();
    {
        StoreLock held(store.path());  // the player in the middle of a change
        ASSERT_TRUE(held.held());
        test::CommandResult run = test::runCommand(
            cliCommand("import " + test::shellQuoted(package) + " 2>&1"));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find(kRefusal), std::string::npos) << run.out;
        EXPECT_EQ(test::runCommand(cliCommand("delete 1 --yes 2>&1")).status, 1);
        EXPECT_EQ(test::runCommand(cliCommand("repair 2>&1")).status, 1);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(test::runCommand(cliCommand("list")).status, 0) << "reading needs no lock";
    }
    FILE* pipe = nullptr;
    {
        StoreLock held(store.path());
        pipe = ::popen(cliCommand("import " + test::shellQuoted(package) + " 2>&1").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::string text;
    char buf[512];
    while (size_t got = std::fread(buf, 1, sizeof buf, pipe)) text.append(buf, got);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_EQ(trackCount(), 3);
}

// The player's folder, read before the tool imported, is read again before a change: a
// title edit keeps the tracks the tool added, and a delete (whose track was chosen from the
// old list, and is named by its identity) deletes that track and only that one.
TEST_F(TwoWriters, AStaleFolderIsReadAgainBeforeAChange) {
    ASSERT_EQ(test::runCommand(cliCommand("import " + test::shellQuoted(package))).status, 0);
    test::ScopedPorts ports;
    ports.messages.defaultAnswer = IdYes;
    VoiceCard player;
    player.scan(store.path());
    VoiceFolder& folder = *player.folderAt(0);
    ASSERT_EQ(folder.trackCount(), 3);

    ASSERT_EQ(test::runCommand(cliCommand("import " + test::shellQuoted(package))).status, 0);
    TrackInfo named;
    folder.readInfo(folder.numberAt(0), named);
    EXPECT_EQ(TrackDeleter::instance().deleteTracks(ListSelection(&folder, {0}), store.path(),
                                                    nullptr),
              1);
    EXPECT_NE(ports.messages.texts().back(), "MSG20002");
    EXPECT_EQ(trackCount(), 5) << "the named track went, the tool's tracks stayed";

    ASSERT_EQ(test::runCommand(cliCommand("import " + test::shellQuoted(package))).status, 0);
    ports.messages.shown.clear();
    EXPECT_EQ(changeTitle(folder, store.path(), folder.numberAt(0), "Renamed"), 1);
    EXPECT_TRUE(ports.messages.shown.empty());
    EXPECT_EQ(trackCount(), 8);
    const auto faults = checkCard(store.path());
    EXPECT_TRUE(faults.empty()) << faults.front();
    VoiceCard fresh;
    fresh.scan(store.path());
    TrackInfo info;
    fresh.folderAt(0)->readInfo(fresh.folderAt(0)->numberAt(0), info);
    EXPECT_EQ(info.title1, "Renamed");
}

}  // namespace
}  // namespace pd

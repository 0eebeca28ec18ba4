// The undo point and the delete question name tracks, never places: a change the undo does
// not describe keeps the undo from writing anything, and a question answered after the store
// changed deletes the track it named or nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "OperationsFixture.h"
#include "PowerCut.h"
#include "base/Language.h"
#include "base/MessagePort.h"
#include "base/Ports.h"
#include "operations/DisplayPause.h"
#include "operations/MailImporter.h"
#include "operations/TrackClipboard.h"
#include "operations/TrackDeleter.h"
#include "operations/TrackOrder.h"
#include "operations/TrackSelection.h"
#include "operations/UndoStore.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "storage/StoreChecker.h"
#include "storage/StoreTransaction.h"
#include "storage/VoiceCard.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// A second program on the same store: change runs in a child process.
void elsewhere(const std::function<void()>& change) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        StoreTransaction::setCommitListener(nullptr);
        change();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Another program's edit of the folder: the track at from moves to the end, or it is deleted.
void editElsewhere(const std::string& root, int position, bool remove) {
    elsewhere([&] {
        VoiceCard card;
        card.scan(root);
        VoiceFolder& f = *card.folderAt(0);
        StoreTransaction change(root, {&f}, StoreTransaction::Stale::Reload);
        if (remove) {
            f.deleteTrack(f.numberAt(position));
            return;
        }
        f.copyToScratch();
        for (int p = position + 1; p < f.trackCount(); ++p) f.swapInScratch(p, p + 1);
        f.commitScratch();
    });
}

TrackInfo recordedInfo(size_t bytes) {
    TrackInfo info;
    info.codec = CodecType::Adpcm2;
    info.mode = RecordingMode::SP;
    info.headerBytes = 512;
    info.dataBytes = static_cast<int32_t>(bytes - 512);
    info.durationMs = 1500;
    info.title1 = "Recorded";
    info.year = 2026, info.month = 12, info.day = 16;
    return info;
}

class UndoHonestyTest : public ::testing::Test {
public:
    void SetUp() override {
        start(store.path());
        setPauseHook([](int) {});
        setKanaMode(1);
    }
    // A fresh sample store at r: "Morning" (2), "Chain" (5 9 3), "Hello" (1).
    void start(const std::string& r) {
        root = r;
        test::writeSampleStore(root);
        card.scan(root);
        UndoStore::instance().clear();
        TrackClipboard::instance().reset();
    }
    void TearDown() override { setPauseHook(nullptr); }
    VoiceFolder& folder() { return *card.folderAt(0); }

    test::ScopedPorts ports;
    test::FakeVolume volume;
    test::TempDir store, trees, packages;
    std::string root;
    VoiceCard card;
};

// {delete, sort, move} then {record, import, paste, another program's change} then undo: the
// undo writes nothing (its point was cleared, or it is refused), byte for byte.
TEST_F(UndoHonestyTest, AnUndoNeverWritesOverAChangeItDoesNotDescribe) {
    struct Step {
        const char* name;
        std::function<void(UndoHonestyTest&)> run;
    };
    const Step recorded[] = {
        {"delete MOB002",
         [](UndoHonestyTest& t) {
             t.ports.messages.scriptAnswers({IdYes});
             ASSERT_EQ(TrackDeleter::instance().deleteTracks(ListSelection(&t.folder(), {0}),
                                                             t.root, nullptr),
                       1);
             t.card.refresh();
         }},
        {"sort",
         [](UndoHonestyTest& t) {
             ASSERT_EQ(sortTracks(t.folder(), t.root, SortColumn::Title, false), 1);
         }},
        {"move",
         [](UndoHonestyTest& t) { ASSERT_EQ(moveTracks(t.folder(), t.root, {2}, 0), 1); }},
    };
    const Step meanwhile[] = {
        {"a recording under the first free number",
         [](UndoHonestyTest& t) {
             VoiceFolder& f = t.folder();
             const int mob = f.firstFreeNumber();
             auto voice = test::fixtureAdpcmFile("ADPCM2", 3, 1);
             test::writeFileBytes(voiceFilePath(f.folderPath(), mob), voice);
             StoreTransaction change(t.root, {&f}, StoreTransaction::Stale::Reload);
             ASSERT_TRUE(change.ok());
             ASSERT_EQ(change.addTrack(f, mob, recordedInfo(voice.size()), TrackKind::Single), 1);
         }},
        {"an import",
         [](UndoHonestyTest& t) {
             test::TempDir trees;
             const std::string mail = test::writeAdpcmFolder(trees.path() + "mail/", 1, 1, "Mail");
             test::PackageBuilder package;
             package.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", mail);
             const std::string path = trees.path() + "p.QKX";
             ASSERT_TRUE(package.write(path));
             ASSERT_EQ(MailImporter::instance().importPackage(path, t.card, t.folder(), nullptr), 1);
         }},
        {"a paste",
         [](UndoHonestyTest& t) {
             ASSERT_EQ(TrackClipboard::instance().copy(ListSelection(&t.folder(), {0}), t.card,
                                                       t.folder()),
                       1);
             ASSERT_EQ(TrackClipboard::instance().paste(t.card, t.folder(), nullptr), 1);
         }},
        {"another program's edit",
         [](UndoHonestyTest& t) { editElsewhere(t.root, 0, false); }},
        {"another program's deletion",
         [](UndoHonestyTest& t) { editElsewhere(t.root, 0, true); }},
    };
    for (const auto& first : recorded) {
        for (const auto& then : meanwhile) {
            SCOPED_TRACE(std::string(first.name) + ", then " + then.name + ", then undo");
            test::TempDir fresh;
            start(fresh.path());
            first.run(*this);
            ASSERT_TRUE(UndoStore::instance().available());
            then.run(*this);
            const auto before = test::treeFiles(root);
            const auto tracks = test::trackKeys(root);
            ports.messages.shown.clear();
            EXPECT_EQ(UndoStore::instance().undo(&card), UndoStore::kNone);
            EXPECT_EQ(test::treeFiles(root), before) << "the undo wrote nothing";
            EXPECT_EQ(test::trackKeys(root), tracks);
            EXPECT_FALSE(UndoStore::instance().available()) << "the undo point is gone";
            EXPECT_TRUE(checkCard(root).empty());
        }
    }
}

// Undo right after the change it describes still works, and a change to another store does
// not take it away.
TEST_F(UndoHonestyTest, TheUndoOfTheLastChangeStillWorks) {
    const auto original = test::trackKeys(root);
    ASSERT_EQ(moveTracks(folder(), root, {2}, 0), 1);
    test::TempDir other;
    ensureVoiceLayout(other.path());
    VoiceCard otherCard;
    otherCard.scan(other.path());
    const std::string mail = test::writeAdpcmFolder(trees.path() + "mail/", 1, 1, "Mail");
    test::PackageBuilder package;
    package.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", mail);
    ASSERT_TRUE(package.write(packages.path() + "p.QKX"));
    ASSERT_EQ(MailImporter::instance().importPackage(packages.path() + "p.QKX", otherCard,
                                                     *otherCard.folderAt(0), nullptr),
              1);
    ASSERT_TRUE(UndoStore::instance().available());
    EXPECT_EQ(UndoStore::instance().undo(&card), UndoStore::kFolderFiles);
    EXPECT_EQ(test::trackKeys(root), original);
}

// The player's delete question stays open while the store changes (the watcher reads the
// folder again meanwhile): the answer deletes the track the question named, or nothing.
class ChangingPort : public MessagePort {
public:
    int showMessage(const std::string& text, unsigned) override {
        texts.push_back(text);
        if (auto run = std::move(during)) {
            during = nullptr;
            run();
        }
        return IdYes;
    }
    std::function<void()> during;
    std::vector<std::string> texts;
};

TEST_F(UndoHonestyTest, TheDeleteQuestionIsAnsweredForTheTrackItNamed) {
    struct Case {
        const char* name;
        int position;  // where another program acts
        bool remove;
        bool refused;  // the named track itself is gone
    };
    const Case cases[] = {
        {"another program moves the first track to the end", 0, false, false},
        {"another program deletes the first track", 0, true, false},
        {"another program deletes the named track", 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir fresh;
        start(fresh.path());
        const auto tracks = test::trackKeys(root);
        const std::string named = tracks[1];  // "Chain"
        ChangingPort port;
        port.during = [&] {
            editElsewhere(root, c.position, c.remove);
            folder().reloadIfChanged();  // the player's store watcher
        };
        setMessagePort(&port);
        TrackDeleter::instance().deleteTracks(ListSelection(&folder(), {1}), root, nullptr);
        setMessagePort(&ports.messages);
        ASSERT_FALSE(port.texts.empty());
        EXPECT_EQ(port.texts[0], "MSG10018") << "the question named one track";
        const auto now = test::trackKeys(root);
        EXPECT_EQ(std::count(now.begin(), now.end(), named), 0);
        if (c.refused) {
            EXPECT_EQ(port.texts.back(), "MSG20002");
            EXPECT_EQ(now.size(), 2u);
        } else {
            EXPECT_EQ(now.size(), c.remove ? 1u : 2u) << "only the named track went";
        }
        EXPECT_TRUE(checkCard(root).empty());
    }
}

// A move writes the playlist once, so a cut leaves the old order or the new one.
TEST_F(UndoHonestyTest, AMoveWritesThePlaylistOnce) {
    std::vector<fileops::Op> ops;
    fileops::record(root, &ops);
    ASSERT_EQ(moveTracks(folder(), root, {0, 2}, 1), 1);
    fileops::record(root, nullptr);
    const auto playlistWrites = std::count_if(ops.begin(), ops.end(), [](const fileops::Op& op) {
        return op.kind == fileops::Op::Rename && op.target.size() >= 12 &&
               op.target.compare(op.target.size() - 12, 12, "SD_VOICE.PLM") == 0;
    });
    EXPECT_EQ(playlistWrites, 1);
    VoiceCard fresh;
    fresh.scan(root);
    EXPECT_EQ(fresh.folderAt(0)->numberAt(0), 2);
    EXPECT_EQ(fresh.folderAt(0)->numberAt(1), 1);
    EXPECT_EQ(fresh.folderAt(0)->numberAt(2), 5);
}

}  // namespace
}  // namespace pd

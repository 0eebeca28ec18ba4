// Every writer goes through the store's door: a lock another program holds, a view another
// program made stale and a track another program changed are refused (or, for writers that
// name tracks by identity or only add, the write goes to the tracks the user saw); the undo
// point and the clipboard stay honest; a move writes the playlist once.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "OperationsFixture.h"
#include "PowerCut.h"
#include "base/Language.h"
#include "base/Ports.h"
#include "operations/DisplayPause.h"
#include "operations/MailImporter.h"
#include "operations/TitleChange.h"
#include "operations/TrackClipboard.h"
#include "operations/TrackDeleter.h"
#include "operations/TrackLock.h"
#include "operations/TrackOrder.h"
#include "operations/TrackSelection.h"
#include "operations/UndoStore.h"
#include "platform/Paths.h"
#include "storage/StoreChecker.h"
#include "storage/StoreLock.h"
#include "storage/StoreTransaction.h"
#include "storage/VoiceCard.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

using Keys = std::vector<std::string>;

// Runs change in another process: a second program working on the same store.
void anotherProgram(const std::function<void()>& change) {
    // Flushing stdio before fork keeps buffered output from being written by both processes.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child clears the commit listener so its commits do not reach this process's undo
        // store.
        StoreTransaction::setCommitListener(nullptr);  // that program has its own undo
        change();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that crashed, was signalled or exited nonzero fails the calling test.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Another program moves the first track to the end.
void reorderElsewhere(const std::string& root) {
    // In a freshly scanned card in the child, the swaps bubble the first track down one place at a
    // time. For three tracks A B C, swap (1,2) gives B A C and swap (2,3) gives B C A.
    anotherProgram([&] {
        VoiceCard card;
        card.scan(root);
        VoiceFolder& f = *card.folderAt(0);
        // The other program goes through its own transaction, so it takes the store lock and
        // commits like any writer.
        StoreTransaction change(root, {&f}, StoreTransaction::Stale::Reload);
        f.copyToScratch();
        for (int p = 1; p < f.trackCount(); ++p) f.swapInScratch(p, p + 1);
        f.commitScratch();
    });
}

// Another program deletes the first track and records a new one under the same number.
void replaceFirstElsewhere(const std::string& root) {
    anotherProgram([&] {
        VoiceCard card;
        card.scan(root);
        VoiceFolder& f = *card.folderAt(0);
        StoreTransaction change(root, {&f}, StoreTransaction::Stale::Reload);
        // The number of the track at position 0 is reused. After deleting that track, a new ADPCM2
        // file is written under the same number and registered with 512 header bytes, the rest of
        // the file as data, and the title "Elsewhere".
        const int n = f.numberAt(0);
        f.deleteTrack(n);
        auto voice = test::fixtureAdpcmFile("ADPCM2", 4, 1);
        test::writeFileBytes(voiceFilePath(f.folderPath(), n), voice);
        TrackInfo info;
        info.codec = CodecType::Adpcm2;
        info.mode = RecordingMode::SP;
        info.headerBytes = 512;
        info.dataBytes = static_cast<int32_t>(voice.size() - 512);
        info.durationMs = 2000;
        info.title1 = "Elsewhere";
        info.year = 2026, info.month = 12, info.day = 16;
        f.addTrack(n, info, TrackKind::Single);
    });
}

// The store's lock held by another program for the object's life.
class LockHeldElsewhere {
public:
    // Two pipes coordinate the child. ready tells the parent that the child holds the lock.
    // release is kept open by the parent, and closing it ends the child's blocking read so it
    // exits and gives up the lock.
    explicit LockHeldElsewhere(const std::string& root) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        const std::string path = StoreLock::lockFilePath(root);
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(release[1]);
            ::close(ready[0]);
            // The child opens the store's lock file and blocks in flock until it holds the
            // exclusive lock.
            int fd = ::open(path.c_str(), O_RDWR);
            ::flock(fd, LOCK_EX);
            char c = 1;
            (void)!::write(ready[1], &c, 1);
            (void)!::read(release[0], &c, 1);  // until the test closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        // The parent waits here until the child holds the lock, so the writer under test always
        // meets a held lock.
        char c;
        (void)!::read(ready[0], &c, 1);
        ::close(ready[0]);
        release_ = release[1];
        // A 50 ms wait makes writers give up quickly; the destructor restores the 2000 ms wait.
        StoreLock::setWaitMilliseconds(50);
    }
    // Closing release wakes the child, and waitpid reaps it, so the lock is free once the object
    // is gone.
    ~LockHeldElsewhere() {
        ::close(release_);
        int status;
        ::waitpid(pid_, &status, 0);
        StoreLock::setWaitMilliseconds(2000);
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

class StoreDoorTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = store.path();
        // writeSampleStore returns the path of the folder that holds these tracks.
        folderPath = test::writeSampleStore(root);  // "Morning" (2), "Chain" (5 9 3), "Hello" (1)
        card.scan(root);
        UndoStore::instance().clear();
        TrackClipboard::instance().reset();
        // SetUp installs a no-op pause hook and TearDown clears it.
        setPauseHook([](int) {});
        setKanaMode(1);
    }
    void TearDown() override { setPauseHook(nullptr); }
    VoiceFolder& folder() { return *card.folderAt(0); }
    // A fresh scan reads the title as stored on disk, not from the fixture card's cached view.
    std::string titleOf(int n) {
        VoiceCard fresh;
        fresh.scan(root);
        TrackInfo info;
        fresh.folderAt(0)->readInfo(n, info);
        return info.title1;
    }
    // The mail tree is written under trees and packed under packages, both outside root, so
    // building it never changes the store's file snapshot. The import check expects exactly its
    // two tracks to arrive.
    std::string package() {
        const std::string mail = test::writeAdpcmFolder(trees.path() + "mail/", 1, 2, "Mail");
        test::PackageBuilder builder;
        builder.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", mail);
        const std::string path = packages.path() + "p.QKX";
        EXPECT_TRUE(builder.write(path));
        return path;
    }
    bool shown(const std::string& text) {
        const auto texts = ports.messages.texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    test::ScopedPorts ports;
    test::FakeVolume volume;
    test::TempDir store, trees, packages;
    std::string root, folderPath;
    VoiceCard card;
    // seen, seenKeys and reversed are filled by runWriter after prepare, as the user's view just
    // before the other program acts.
    TrackIdentity seen;  // the first track as the user saw it
    Keys seenKeys;       // the store's tracks as the user saw them
    std::vector<TrackIdentity> reversed;
    std::string mail;
};

struct Writer {
    const char* name;
    std::function<void(StoreDoorTest&)> prepare;  // before the user's view is taken
    std::function<void(StoreDoorTest&)> run;
    // Writers with this flag must be refused when the folder was reordered elsewhere.
    bool namesPositions;  // acts on the order the user saw
    // Writers with this flag may go ahead even when a track was replaced elsewhere; all others
    // must be refused.
    bool addsOnly;        // names no existing track
    // After a write that went ahead on a store another program changed meanwhile: what it
    // must have done (keys: the tracks before the write).
    std::function<void(StoreDoorTest&, const Keys& keys)> done;
};

bool holds(const Keys& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// StoreDoorTable lets runWriter build and drive a fixture outside TEST_F. TestBody is empty to
// make the class concrete, and the using declarations make the protected members public. The
// writer lambdas can static_cast to it because runWriter only ever passes a StoreDoorTable.
class StoreDoorTable : public StoreDoorTest {
public:
    void TestBody() override {}
    void SetUp() override { StoreDoorTest::SetUp(); }
    void TearDown() override { StoreDoorTest::TearDown(); }
    using StoreDoorTest::card;
    using StoreDoorTest::folder;
    using StoreDoorTest::mail;
    using StoreDoorTest::package;
    using StoreDoorTest::ports;
    using StoreDoorTest::reversed;
    using StoreDoorTest::root;
    using StoreDoorTest::seen;
    using StoreDoorTest::seenKeys;
    using StoreDoorTest::titleOf;
};

const std::vector<Writer>& writers() {
    // The table is built once on first use and shared by all three tests.
    static const std::vector<Writer> table = {
        {"delete", [](StoreDoorTest&) {},
         [](StoreDoorTest& t) {
             auto& s = static_cast<StoreDoorTable&>(t);
             // The deletion question is answered Yes from the script, so the delete goes ahead
             // unless the store refuses it.
             s.ports.messages.scriptAnswers({IdYes});
             TrackDeleter::instance().deleteTracks(ListSelection(&s.folder(), {0}), s.root, nullptr);
         },
         false, false,
         [](StoreDoorTest& t, const Keys& keys) {
             auto& s = static_cast<StoreDoorTable&>(t);
             const Keys now = test::trackKeys(s.root);
             // Both checks use keys: the track first seen must be gone, and exactly one track
             // fewer must remain.
             EXPECT_FALSE(holds(now, s.seenKeys[0])) << "the track the question named is gone";
             EXPECT_EQ(now.size(), keys.size() - 1) << "and only that one";
         }},
        {"move", [](StoreDoorTest&) {},
         [](StoreDoorTest& t) {
             auto& s = static_cast<StoreDoorTable&>(t);
             // The track at position 2 is moved to position 0, naming positions from the user's
             // view.
             moveTracks(s.folder(), s.root, {2}, 0);
         },
         true, false, nullptr},
        {"sort", [](StoreDoorTest&) {},
         [](StoreDoorTest& t) {
             auto& s = static_cast<StoreDoorTable&>(t);
             sortTracks(s.folder(), s.root, SortColumn::Title, true);
         },
         true, false, nullptr},
        {"header sort", [](StoreDoorTest&) {},
         [](StoreDoorTest& t) {
             auto& s = static_cast<StoreDoorTable&>(t);
             // The order applied is the user's view reversed, as identities collected by
             // runWriter.
             applyOrder(s.folder(), s.root, s.reversed);
         },
         true, false, nullptr},
        {"retitle", [](StoreDoorTest&) {},
         [](StoreDoorTest& t) {
             auto& s = static_cast<StoreDoorTable&>(t);
             // The retitle names the first track by the identity the user saw, not by position.
             changeTitle(s.folder(), s.root, s.seen, "Renamed");
         },
         false, false,
         [](StoreDoorTest& t, const Keys&) {
             auto& s = static_cast<StoreDoorTable&>(t);
             EXPECT_EQ(s.titleOf(s.seen.mob), "Renamed");
         }},
        {"lock", [](StoreDoorTest&) {},
         [](StoreDoorTest& t) {
             auto& s = static_cast<StoreDoorTable&>(t);
             setTrackLock(s.folder(), s.root, s.seen, true);
         },
         false, false,
         [](StoreDoorTest& t, const Keys&) {
             auto& s = static_cast<StoreDoorTable&>(t);
             VoiceCard fresh;
             fresh.scan(s.root);
             EXPECT_TRUE(fresh.folderAt(0)->isLocked(s.seen.mob));
         }},
        {"paste",
         [](StoreDoorTest& t) {
             auto& s = static_cast<StoreDoorTable&>(t);
             // The copy happens in prepare, before the view is taken, so the paste only adds
             // tracks.
             TrackClipboard::instance().copy(ListSelection(&s.folder(), {0}), s.card, s.folder());
         },
         [](StoreDoorTest& t) {
             auto& s = static_cast<StoreDoorTable&>(t);
             TrackClipboard::instance().paste(s.card, s.folder(), nullptr);
         },
         false, false,
         [](StoreDoorTest& t, const Keys& keys) {
             auto& s = static_cast<StoreDoorTable&>(t);
             const Keys now = test::trackKeys(s.root);
             // The copied track's key must appear exactly once more than before the paste.
             EXPECT_EQ(std::count(now.begin(), now.end(), s.seenKeys[0]),
                       std::count(keys.begin(), keys.end(), s.seenKeys[0]) + 1)
                 << "the track copied arrived once more";
         }},
        {"import",
         [](StoreDoorTest& t) {
             auto& s = static_cast<StoreDoorTable&>(t);
             s.mail = s.package();
         },
         [](StoreDoorTest& t) {
             auto& s = static_cast<StoreDoorTable&>(t);
             MailImporter::instance().importPackage(s.mail, s.card, s.folder(), nullptr);
         },
         false, true,
         [](StoreDoorTest& t, const Keys& keys) {
             auto& s = static_cast<StoreDoorTable&>(t);
             const Keys now = test::trackKeys(s.root);
             // Both mail tracks are added and every track present before the import stays.
             EXPECT_EQ(now.size(), keys.size() + 2);
             for (const auto& key : keys) EXPECT_TRUE(holds(now, key)) << key;
         }},
        {"undo of a deletion",
         [](StoreDoorTest& t) {
             auto& s = static_cast<StoreDoorTable&>(t);
             // The deletion of position 2 happens in prepare, and the card is refreshed so the
             // view reflects it. The undo that runs next restores a position and so counts as
             // naming positions.
             s.ports.messages.scriptAnswers({IdYes});
             TrackDeleter::instance().deleteTracks(ListSelection(&s.folder(), {2}), s.root, nullptr);
             s.card.refresh();
         },
         [](StoreDoorTest& t) {
             auto& s = static_cast<StoreDoorTable&>(t);
             UndoStore::instance().undo(&s.card);
         },
         true, false, nullptr},
        {"recorded track added",
         [](StoreDoorTest& t) {
             auto& s = static_cast<StoreDoorTable&>(t);
             // The voice file for number 4 is placed in prepare; run registers it, so a refused
             // run leaves only this unregistered file.
             test::writeFileBytes(voiceFilePath(s.folder().folderPath(), 4),
                                  test::fixtureAdpcmFile("ADPCM2", 3, 1));
         },
         [](StoreDoorTest& t) {
             auto& s = static_cast<StoreDoorTable&>(t);
             StoreTransaction change(s.root, {&s.folder()}, StoreTransaction::Stale::Reload);
             // A transaction that is not ok, because the lock is held or the view is stale, writes
             // nothing.
             if (!change.ok()) return;
             TrackInfo info;
             info.codec = CodecType::Adpcm2;
             info.mode = RecordingMode::SP;
             info.headerBytes = 512;
             info.dataBytes = 3 * 512;
             info.durationMs = 1500;
             info.title1 = "Recorded";
             // The track is added through the transaction, not directly on the folder.
             change.addTrack(s.folder(), 4, info, TrackKind::Single);
         },
         false, true,
         [](StoreDoorTest& t, const Keys& keys) {
             auto& s = static_cast<StoreDoorTable&>(t);
             const Keys now = test::trackKeys(s.root);
             EXPECT_EQ(now.size(), keys.size() + 1);
             for (const auto& key : keys) EXPECT_TRUE(holds(now, key)) << key;
         }},
    };
    return table;
}

enum class Meanwhile { LockHeld, Reordered, FirstTrackReplaced };

void runWriter(const Writer& w, Meanwhile meanwhile) {
    StoreDoorTable t;
    t.SetUp();
    // prepare runs before the view is taken, so its own writes are part of what the user saw.
    w.prepare(t);
    // The user's view: the list as shown, the track named.
    t.card.refresh();
    t.seen = identityAt(t.folder(), 0);
    t.seenKeys = test::trackKeys(t.root);
    t.reversed.clear();
    // reversed lists the identities from the last position to the first, for the header sort.
    for (int p = t.folder().trackCount() - 1; p >= 0; --p) t.reversed.push_back(identityAt(t.folder(), p));
    const auto writtenBefore = [&] { return test::treeFiles(t.root); };
    std::map<std::string, std::vector<unsigned char>> before;
    if (meanwhile == Meanwhile::LockHeld) {
        // The snapshot is taken before the lock exists; the lock is released when the branch ends,
        // after both checks.
        before = writtenBefore();
        LockHeldElsewhere lock(t.root);
        w.run(t);
        EXPECT_TRUE(std::find(t.ports.messages.texts().begin(), t.ports.messages.texts().end(),
                              "MSG20001") != t.ports.messages.texts().end())
            << "the lock held elsewhere is named";
        EXPECT_EQ(test::treeFiles(t.root), before) << "nothing written";
    } else {
        if (meanwhile == Meanwhile::Reordered) reorderElsewhere(t.root);
        else replaceFirstElsewhere(t.root);
        // The snapshot is taken after the other program's change, so "nothing written" is about
        // the writer alone.
        before = writtenBefore();
        const Keys keys = test::trackKeys(t.root);
        w.run(t);
        const auto texts = t.ports.messages.texts();
        const bool refused = std::find(texts.begin(), texts.end(), "MSG20002") != texts.end();
        // On a reorder, only writers that name positions must refuse. On a replaced track, every
        // writer except those that only add must refuse. For example, retitle goes ahead after a
        // reorder but is refused after a replacement.
        const bool mustRefuse = meanwhile == Meanwhile::Reordered ? w.namesPositions : !w.addsOnly;
        if (mustRefuse) {
            EXPECT_TRUE(refused) << "refused with the message naming the change";
            EXPECT_EQ(test::treeFiles(t.root), before) << "nothing written";
        } else {
            EXPECT_FALSE(refused);
            if (w.done) w.done(t, keys);
            // The last key read after the other program's change must survive the write.
            if (meanwhile == Meanwhile::FirstTrackReplaced)
                EXPECT_TRUE(holds(test::trackKeys(t.root), keys.back()))
                    << "the other program's track is whole";
        }
        // Whether the writer refused or went ahead, the store must pass the checker.
        EXPECT_TRUE(checkCard(t.root).empty());
    }
    // TearDown is called by hand because gtest does not run this fixture.
    t.TearDown();
}

TEST(StoreDoor, EveryWriterIsRefusedWhileAnotherProgramHoldsTheLock) {
    for (const auto& w : writers()) {
        SCOPED_TRACE(w.name);
        runWriter(w, Meanwhile::LockHeld);
    }
}

// Position-naming writers are refused here; writers that name tracks by identity or only add go
// ahead and are checked by their done function.
TEST(StoreDoor, EveryWriterFacingAReorderedFolderRefusesOrActsOnTheTracksItNamed) {
    for (const auto& w : writers()) {
        SCOPED_TRACE(w.name);
        runWriter(w, Meanwhile::Reordered);
    }
}

// Every writer except those that only add must be refused after the first track is replaced
// elsewhere.
TEST(StoreDoor, EveryWriterNamingAChangedTrackIsRefused) {
    for (const auto& w : writers()) {
        SCOPED_TRACE(w.name);
        runWriter(w, Meanwhile::FirstTrackReplaced);
    }
}

}  // namespace
}  // namespace pd

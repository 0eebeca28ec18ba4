/*
 * Exercises the operations that change a card's folders (deleting tracks, changing a title,
 * sorting and moving) together with the UndoStore singleton that puts each back. Each test builds
 * folders of ADPCM tracks in a temporary directory, scans them into a VoiceCard, and scripts
 * message box answers through ScopedPorts. Shown messages, progress calls and requested pauses are
 * recorded for checking. Results are checked on disk as well as in memory, and checkCard must
 * return an empty result after the changes. The table tests at the end check move orders, sort
 * orders and column comparisons.
 */
#include <gtest/gtest.h>

#include "OperationsFixture.h"
#include "base/Language.h"
#include "operations/DisplayPause.h"
#include "operations/TitleChange.h"
#include "operations/TrackDeleter.h"
#include "operations/TrackOrder.h"
#include "operations/TrackSelection.h"
#include "operations/UndoStore.h"
#include "platform/FileAttributes.h"
#include "platform/Paths.h"
#include "storage/StoreTransaction.h"
#include "storage/StoreChecker.h"
#include "storage/VoiceCard.h"
#include "support/FakeProgress.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// Folder 1 holds ten tracks titled from "One", and folder 2 holds four titled from "Two". The
// UndoStore singleton is cleared so that an earlier test's undo point does not carry over. The
// pause hook records each requested pause length, and TearDown removes it because its lambda
// captures this fixture.
class DeleteUndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder1 = test::writeAdpcmFolder(dir.path(), 1, 10, "One");
        folder2 = test::writeAdpcmFolder(dir.path(), 2, 4, "Two");
        card.scan(dir.path());
        UndoStore::instance().clear();
        setPauseHook([this](int ms) { pauses.push_back(ms); });
    }
    void TearDown() override { setPauseHook(nullptr); }

    // Returns title1 of each track in play order, going from position to MOB number through
    // numberAt.
    std::vector<std::string> titles(int folderIndex) {
        std::vector<std::string> out;
        VoiceFolder* folder = card.folderAt(folderIndex);
        for (int p = 0; p < folder->trackCount(); ++p) {
            TrackInfo info;
            folder->readInfo(folder->numberAt(p), info);
            out.push_back(info.title1);
        }
        return out;
    }
    std::string backup(const std::string& name) {
        return TrackDeleter::instance().backupRoot() + name;
    }

    test::ScopedPorts ports;
    test::FakeVolume volume;
    test::TempDir dir;
    std::string folder1, folder2;
    VoiceCard card;
    std::vector<int> pauses;
};

// Positions 1, 4 and 8 hold tracks 2, 5 and 9, so exactly those titles disappear and those MOB
// files appear in the backup. deleteTracks returns 1 once the user confirms and the deletion
// completes.
TEST_F(DeleteUndoTest, DeletesFromTheLastSelectedBackwardsWithTheOldestBackup) {
    auto plm = test::readFileBytes(folder1 + "/SD_VOICE.PLM");
    auto tkm = test::readFileBytes(folder1 + "/SD_VOICE.TKM");
    ports.messages.scriptAnswers({IdYes});
    test::FakeProgress progress;
    ASSERT_EQ(TrackDeleter::instance().deleteTracks(ListSelection(card.folderAt(0), {1, 4, 8}),
                                                    dir.path(), &progress),
              1);
    EXPECT_EQ(titles(0), (std::vector<std::string>{"One 01", "One 03", "One 04", "One 06", "One 07",
                                                   "One 08", "One 10"}));
    EXPECT_TRUE(checkCard(dir.path()).empty());
    ASSERT_EQ(ports.messages.shown.size(), 1u);
    EXPECT_EQ(ports.messages.shown[0].text, "MSG10019");
    EXPECT_EQ(ports.messages.shown[0].flags, box::YesNo | box::IconQuestion | box::DefaultButton2);
    // The management files from before the first deletion, every deleted file.
    EXPECT_EQ(test::readFileBytes(backup("SD_VC001/SD_VOICE.PLM")), plm);
    // Of the track file only its length and the deleted tracks' records: what a deletion
    // changes, not what the folder holds.
    const auto kept = test::readFileBytes(backup("SD_VC001/SD_VOICE.TKM"));
    ASSERT_EQ(kept.size(), tkm.size());
    // Track file records are 1024 bytes each. Record n starts at (n - 1) * 1024, so record 5 spans
    // bytes 4096 to 5119.
    auto record = [](const std::vector<unsigned char>& bytes, int n) {
        return std::vector<unsigned char>(bytes.begin() + (n - 1) * 1024, bytes.begin() + n * 1024);
    };
    for (int n : {2, 5, 9}) EXPECT_EQ(record(kept, n), record(tkm, n)) << "record " << n;
    for (int n : {1, 3, 4, 6}) EXPECT_EQ(record(kept, n), std::vector<unsigned char>(1024, 0)) << "record " << n;
    for (const char* mob : {"MOB002.VM1", "MOB005.VM1", "MOB009.VM1"})
        EXPECT_TRUE(IsRegularFile(backup(std::string("SD_VC001/") + mob))) << mob;
    EXPECT_FALSE(PathExists(backup("SD_VC001/MOB003.VM1")));
    // Item mode, 0..N, the value before each track, the count at the end, a 200 ms pause.
    EXPECT_FALSE(progress.percentMode);
    EXPECT_EQ(progress.title, "MSG10460");
    EXPECT_EQ(progress.messages, std::vector<std::string>{"MSG10461"});
    EXPECT_EQ(progress.percentRanges, (std::vector<std::pair<int, int>>{{0, 3}}));
    EXPECT_EQ(progress.percents, (std::vector<int>{0, 0, 1, 2, 3}));
    EXPECT_EQ(pauses, std::vector<int>{200});
    EXPECT_TRUE(progress.closed);
    EXPECT_EQ(UndoStore::instance().kind(), UndoStore::kDeletion);
}

// A declined deletion returns 0 and leaves all ten tracks. The undo point from the earlier title
// change stays the current one.
TEST_F(DeleteUndoTest, DecliningChangesNothingAndKeepsTheUndoPoint) {
    ASSERT_EQ(changeTitle(*card.folderAt(0), dir.path(), 1, "Renamed"), 1);
    ports.messages.scriptAnswers({IdNo});
    EXPECT_EQ(TrackDeleter::instance().deleteTracks(ListSelection(card.folderAt(0), {0}),
                                                    dir.path(), nullptr),
              0);
    EXPECT_EQ(card.folderAt(0)->trackCount(), 10);
    EXPECT_EQ(UndoStore::instance().kind(), UndoStore::kTitle);
}

TEST_F(DeleteUndoTest, OneUntitledTrackIsNamedByTheNoTitleText) {
    {
        // The title is written inside a StoreTransaction scope, which ends before the deletion
        // runs.
        StoreTransaction door(cardRootOf(card.folderAt(0)->folderPath()), {}, StoreTransaction::Stale::Reload);
        card.folderAt(0)->setTitle(3, "", 1);
    }
    // String 10018 is the question with %1 for the title, and 10100 is used when that title is
    // empty. Track 3 sits at position 2, so its empty title yields "Delete (no title)?".
    ports.strings.set(10018, "Delete %1?");
    ports.strings.set(10100, "(no title)");
    ports.messages.scriptAnswers({IdNo});
    TrackDeleter::instance().deleteTracks(ListSelection(card.folderAt(0), {2}), dir.path(),
                                          nullptr);
    EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"Delete (no title)?"});
}

TEST_F(DeleteUndoTest, UndoOfADeletionAcrossTwoFolders) {
    auto before = test::cardTracks(dir.path());
    ListSelection selection;
    // One selection holds rows from two folders: positions 0 and 9 of folder 1 and position 2 of
    // folder 2. That leaves 8 and 3 tracks.
    selection.rows = {{card.folderAt(0), 0}, {card.folderAt(0), 9}, {card.folderAt(1), 2}};
    ports.messages.scriptAnswers({IdYes});
    ASSERT_EQ(TrackDeleter::instance().deleteTracks(selection, dir.path(), nullptr), 1);
    EXPECT_EQ(card.folderAt(0)->trackCount(), 8);
    EXPECT_EQ(card.folderAt(1)->trackCount(), 3);

    // One undo restores both folders. Afterwards the card is scanned again, the deletion folder is
    // removed and the management file is read-only.
    EXPECT_EQ(UndoStore::instance().undo(&card), UndoStore::kDeletion);
    EXPECT_EQ(test::cardTracks(dir.path()), before);
    EXPECT_EQ(card.folderAt(0)->trackCount(), 10) << "the card was read again";
    EXPECT_EQ(titles(1), (std::vector<std::string>{"Two 01", "Two 02", "Two 03", "Two 04"}));
    EXPECT_TRUE(checkCard(dir.path()).empty());
    EXPECT_FALSE(PathExists(TrackDeleter::instance().deleteRoot())) << "undo clears";
    EXPECT_TRUE(IsReadOnly(folder1 + "/SD_VOICE.PLM"));

    // The undo point is used up, so a second undo returns kNone and leaves the disk unchanged.
    EXPECT_EQ(UndoStore::instance().undo(&card), UndoStore::kNone) << "undoing twice";
    EXPECT_EQ(test::cardTracks(dir.path()), before);
}

// The title is changed with kana mode 1 and undone with kana mode 0. The undo writes the saved
// text "One 02" into title2 and leaves the new text in title1.
TEST_F(DeleteUndoTest, UndoOfATitleEditWritesTheTitleKanaModeNowSelects) {
    setLanguageCode(2);
    setKanaMode(1);
    ASSERT_EQ(changeTitle(*card.folderAt(0), dir.path(), 2, "New"), 1);
    setKanaMode(0);
    EXPECT_EQ(UndoStore::instance().undo(&card), UndoStore::kTitle);
    TrackInfo info;
    card.folderAt(0)->readInfo(2, info);
    EXPECT_EQ(info.title1, "New");
    EXPECT_EQ(info.title2, "One 02") << "the saved text went into title2";
}

TEST_F(DeleteUndoTest, TitleChangeRefusals) {
    setLanguageCode(2);
    setKanaMode(1);
    EXPECT_EQ(changeTitle(*card.folderAt(0), dir.path(), 1, "\x82\xa0"), 0);  // a kana character
    EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"MSG10038"});
    // 250 minus the other title's 16 bytes, at most 200.
    EXPECT_EQ(titleLimit(*card.folderAt(0), 1), 200);
    {
        StoreTransaction door(cardRootOf(card.folderAt(0)->folderPath()), {}, StoreTransaction::Stale::Reload);
        card.folderAt(0)->setTitle(1, std::string(100, 'x'), 0);
    }
    // A 100-byte text has been written to the other title, so the limit becomes 250 - 100 = 150. A
    // 151-byte title is therefore refused and leaves no undo point.
    EXPECT_EQ(titleLimit(*card.folderAt(0), 1), 150);
    EXPECT_EQ(changeTitle(*card.folderAt(0), dir.path(), 1, std::string(151, 'y')), 0);
    EXPECT_EQ(UndoStore::instance().kind(), UndoStore::kNone);
}

TEST_F(DeleteUndoTest, ADeletionAfterATitleEditRemovesTheTitleUndo) {
    ASSERT_EQ(changeTitle(*card.folderAt(0), dir.path(), 1, "Renamed"), 1);
    // The sort leaves a backup under undoBackupRoot. The deletion that follows must remove the
    // whole undo root, taking the title undo with it, and become the only undo point.
    sortTracks(*card.folderAt(1), dir.path(), SortColumn::Title, false);  // kind 5 backup
    ASSERT_TRUE(PathExists(UndoStore::instance().undoBackupRoot()));
    ports.messages.scriptAnswers({IdYes});
    TrackDeleter::instance().deleteTracks(ListSelection(card.folderAt(0), {0}), dir.path(),
                                          nullptr);
    EXPECT_FALSE(PathExists(UndoStore::instance().undoRoot()));
    EXPECT_EQ(UndoStore::instance().kind(), UndoStore::kDeletion);
}

TEST_F(DeleteUndoTest, UndoOfSortAndMovePutsThePlaylistBack) {
    auto plm = test::readFileBytes(folder1 + "/SD_VOICE.PLM");
    sortTracks(*card.folderAt(0), dir.path(), SortColumn::Length, false);
    EXPECT_NE(test::readFileBytes(folder1 + "/SD_VOICE.PLM"), plm);
    // Sorting is undone by putting back the folder's files. The PLM bytes then match those read
    // before the sort, and the reloaded folder again starts with MOB 1.
    EXPECT_EQ(UndoStore::instance().undo(&card), UndoStore::kFolderFiles);
    EXPECT_EQ(test::readFileBytes(folder1 + "/SD_VOICE.PLM"), plm);
    EXPECT_EQ(card.folderAt(0)->numberAt(0), 1) << "the folder reloaded";

    // Moving positions 0 and 1 to target 10, the end of a ten-track folder, is undone the same
    // way.
    ASSERT_EQ(moveTracks(*card.folderAt(0), dir.path(), {0, 1}, 10), 1);
    EXPECT_EQ(UndoStore::instance().undo(&card), UndoStore::kFolderFiles);
    EXPECT_EQ(test::readFileBytes(folder1 + "/SD_VOICE.PLM"), plm);
    EXPECT_TRUE(checkCard(dir.path()).empty());
}

// The backup holds a folder numbered 000. restore still returns 1 but creates no SD_VC000 folder
// in the store.
TEST_F(DeleteUndoTest, RestoreIgnoresFolderZeroAndLeftovers) {
    UndoStore& undo = UndoStore::instance();
    std::string root = undo.undoBackupRoot();
    CreateDirectoryPath(root + "SD_VC000");
    test::writeFileBytes(root + "SD_VC000/SD_VOICE.PLM", {1, 2, 3});
    EXPECT_EQ(undo.restore(dir.path(), root), 1);
    EXPECT_FALSE(PathExists(dir.path() + "SD_VOICE/SD_VC000"));
}

// Selected tracks move as one block, keeping their order, in front of the track at the target
// position, or to the end when the target equals the track count. For {0, 5} to 3, tracks 1 and 6
// go before track 4, giving 2, 3, 1, 6, 4, 5.
TEST(TrackOrder, MoveTable) {
    struct Case {
        std::vector<int> selected;
        int target;
        std::vector<int> order;  // MOB numbers afterwards
    } cases[] = {
        {{1, 3}, 0, {2, 4, 1, 3, 5, 6}}, {{0}, 6, {2, 3, 4, 5, 6, 1}},
        {{0, 5}, 3, {2, 3, 1, 6, 4, 5}}, {{4, 5}, 1, {1, 5, 6, 2, 3, 4}},
        {{2, 3}, 3, {1, 2, 3, 4, 5, 6}},  // dropped onto a selected track: nothing moves
        {{2}, 2, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        // Each case gets its own ports, folder and card, so the orders don't build on each other.
        // The order is read from a fresh scan of the disk.
        test::ScopedPorts ports;
        test::TempDir dir;
        test::writeAdpcmFolder(dir.path(), 1, 6);
        VoiceCard card;
        card.scan(dir.path());
        VoiceFolder* folder = card.folderAt(0);
        moveTracks(*folder, dir.path(), c.selected, c.target);
        std::vector<int> order;
        VoiceCard reread;
        reread.scan(dir.path());
        for (int p = 0; p < reread.folderAt(0)->trackCount(); ++p)
            order.push_back(reread.folderAt(0)->numberAt(p));
        EXPECT_EQ(order, c.order) << "target " << c.target;
        EXPECT_TRUE(checkCard(dir.path()).empty());
        EXPECT_EQ(UndoStore::instance().kind(), UndoStore::kFolderFiles);
    }
}

TEST(TrackOrder, SortTable) {
    test::ScopedPorts ports;
    test::TempDir dir;
    // Titles "T 01".."T 05"; lengths 5..1 s; dates 1..5 January 2020; sizes 1, 2, 2, 3, 3 KB.
    // Each sort starts from the order the one before left: equal texts keep their order.
    test::writeAdpcmFolder(dir.path(), 1, 5, "T");
    VoiceCard card;
    card.scan(dir.path());
    VoiceFolder* folder = card.folderAt(0);
    {  // "t 04" equals "T 04" ignoring case: keeps its place
        StoreTransaction door(cardRootOf(folder->folderPath()), {}, StoreTransaction::Stale::Reload);
        folder->setTitle(2, "t 04", 1);
    }
    // Traced through the cases: Length ascending gives 5..1. Size ascending then keeps 3 before 2
    // and 5 before 4, as they stood. Date descending gives 5..1 again. Title ascending keeps the
    // tied "T 04" (track 4) before "t 04" (track 2), giving 1, 3, 4, 2, 5. Title descending keeps
    // that tie as 4, 2.
    struct Case {
        SortColumn column;
        bool descending;
        std::vector<int> order;
    } cases[] = {
        {SortColumn::Length, false, {5, 4, 3, 2, 1}}, {SortColumn::Size, false, {1, 3, 2, 5, 4}},
        {SortColumn::Date, true, {5, 4, 3, 2, 1}},    {SortColumn::Title, false, {1, 3, 4, 2, 5}},
        {SortColumn::Title, true, {5, 4, 2, 3, 1}},
    };
    for (const auto& c : cases) {
        sortTracks(*folder, dir.path(), c.column, c.descending);
        std::vector<int> order;
        for (int p = 0; p < folder->trackCount(); ++p) order.push_back(folder->numberAt(p));
        EXPECT_EQ(order, c.order) << static_cast<int>(c.column) << c.descending;
        EXPECT_TRUE(checkCard(dir.path()).empty());
    }
}

TEST(TrackOrder, ColumnComparisons) {
    test::ScopedPorts ports;
    setLanguageCode(1);
    // compareColumnTexts reads dates in the current language code's order: day-first under 1 and
    // year-first under 2. The 2004 date is therefore the greater one under both codes.
    EXPECT_LT(compareColumnTexts("31/12/2003 10:00", "01/01/2004 09:00", SortColumn::Date), 0);
    EXPECT_LT(compareColumnTexts("  9 KB", "  1,000 KB", SortColumn::Size), 0);
    EXPECT_EQ(compareColumnTexts("Abc", "aBC", SortColumn::Title), 0);
    setLanguageCode(2);
    EXPECT_GT(compareColumnTexts("2004/01/01 09:00", "2003/12/31 10:00", SortColumn::Date), 0);
}

}  // namespace
}  // namespace pd

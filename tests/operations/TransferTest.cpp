/*
 * Tests moving tracks between voice cards: the admission check that decides whether one track may
 * enter a destination folder, and the clipboard copy and paste built on it. The admission table
 * builds a sample source store and a destination whose file count comes only from its playlist. It
 * sets the fake volume's drive kind and free space and scripts answers to any question, then
 * checks the admit result, the messages shown and the number the track receives. The paste tests
 * copy positions from a five-track source folder and check titles read back from disk, store
 * consistency through checkCard, progress reports, display pauses, cancellation, write protection,
 * the undo point and a refusal partway through a batch.
 */
#include <gtest/gtest.h>

#include "OperationsFixture.h"
#include "operations/DisplayPause.h"
#include "operations/TrackClipboard.h"
#include "operations/TrackOrder.h"
#include "operations/TrackSelection.h"
#include "operations/TrackTransfer.h"
#include "operations/UndoStore.h"
#include "platform/Paths.h"
#include "storage/StoreChecker.h"
#include "storage/VoiceCard.h"
#include "support/FakeProgress.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// A destination folder whose playlist lists numbers 1..used as one-file tracks (no track
// records or voice files: the admission reads only the playlist).
void writeListedFolder(const std::string& root, int number, int used) {
    // The number is zero-padded to three digits, so 1 gives SD_VOICE/SD_VC001; root is joined
    // without a separator, so it must already end with one.
    char name[32];
    std::snprintf(name, sizeof name, "SD_VOICE/SD_VC%03d", number);
    std::string folder = root + name;
    CreateDirectoryPath(folder);
    std::vector<unsigned short> entries;
    // With used 0 the playlist is empty, which the card-wide cases use to leave folder 1 empty
    // while folder 2 holds the tracks.
    for (int i = 1; i <= used; ++i) entries.push_back(static_cast<unsigned short>(i));
    test::writeFileBytes(folder + "/SD_VOICE.PLM",
                         test::fixturePlaylist(entries, used, used, 0, "F", "f"));
    test::writeFileBytes(folder + "/SD_VOICE.TKM", {});
}

TEST(Admission, Table) {
    constexpr int kFixed = VoiceCard::kDriveFixed, kRemovable = VoiceCard::kDriveRemovable;
    struct Case {
        const char* name;
        int drive;
        int used;         // files in the destination folder
        int otherTracks;  // tracks in a second folder of the destination card
        int adpcm, g726, trc;
        int sourceMob;      // sample store: 1 ADPCM2, 2 G.726, 5 a three-file G.726 chain
        long freeOverNeed;  // free bytes minus E * 1024 + fileBytes
        std::vector<int> answers;
        bool admitted;
        std::vector<std::string> shown;
    } cases[] = {
        {"folder of 998 files takes one more", kFixed, 998, 0, 1, 0, 0, 1, 1, {}, true, {}},
        {"folder of 999 files is full", kFixed, 999, 0, 1, 0, 0, 1, 1, {}, false, {"MSG10333"}},
        {"three files need E = 3: 997 + 3 is too many",
         kFixed,
         997,
         0,
         0,
         1,
         0,
         5,
         1,
         {},
         false,
         {"MSG10333"}},
        {"three files into 996", kFixed, 996, 0, 0, 1, 0, 5, 1, {}, true, {}},
        {"fixed drive asks nothing at 100 files", kFixed, 99, 0, 1, 0, 0, 1, 1, {}, true, {}},
        {"removable, 100 files, only ADPCM: 10335, yes",
         kRemovable,
         99,
         0,
         2,
         0,
         0,
         1,
         1,
         {IdYes},
         true,
         {"MSG10335"}},
        {"removable, 100 files, mixed: 10338, no",
         kRemovable,
         99,
         0,
         1,
         1,
         0,
         1,
         1,
         {IdNo},
         false,
         {"MSG10338"}},
        {"removable, 99 files: no question", kRemovable, 98, 0, 1, 0, 0, 1, 1, {}, true, {}},
        {"removable, only G.726 and TRC: no question",
         kRemovable,
         150,
         0,
         0,
         1,
         1,
         2,
         1,
         {},
         true,
         {}},
        {"removable card of 998 tracks: no question",
         kRemovable,
         0,
         998,
         0,
         1,
         0,
         2,
         1,
         {},
         true,
         {}},
        {"removable card of 999 tracks: 10340, no",
         kRemovable,
         0,
         999,
         0,
         1,
         0,
         2,
         1,
         {IdNo},
         false,
         {"MSG10340"}},
        {"removable card of 999 tracks: 10340, yes",
         kRemovable,
         0,
         999,
         0,
         1,
         0,
         2,
         1,
         {IdYes},
         true,
         {"MSG10340"}},
        {"free space equal to the need", kFixed, 0, 0, 1, 0, 0, 1, 0, {}, false, {"MSG10040"}},
        {"three-file track, free space equal",
         kFixed,
         0,
         0,
         0,
         1,
         0,
         5,
         0,
         {},
         false,
         {"MSG10040"}},
        {"three-file track, one byte more", kFixed, 0, 0, 0, 1, 0, 5, 1, {}, true, {}},
    };
    // Each row gets fresh temporary stores, a fresh volume and fresh ports, so scripted answers
    // and shown messages never carry over from one row to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedPorts ports;
        test::FakeVolume volume;
        test::TempDir sourceDir, destinationDir;
        test::writeSampleStore(sourceDir.path());
        writeListedFolder(destinationDir.path(), 1, c.used);
        // The second folder counts only toward the card's total: at 999 tracks there the removable
        // card asks MSG10340, at 998 it asks nothing.
        if (c.otherTracks) writeListedFolder(destinationDir.path(), 2, c.otherTracks);
        VoiceCard source, destination;
        source.scan(sourceDir.path());
        destination.scan(destinationDir.path());

        // The source number picks the sample track, and readInfo fills the info whose fileBytes
        // enters the space check.
        TrackHolder from{sourceDir.path(), source.folderAt(0), c.sourceMob, {}};
        from.folder->readInfo(from.mob, from.info);
        // The destination starts at number 0 with the source's info; an admitted track gets the
        // next number, so 998 used files gives 999.
        TrackHolder into{destinationDir.path(), destination.folderAt(0), 0, from.info};
        int needed = TrackTransfer::filesNeeded(from);
        // Only the chain at number 5 needs three files; every other sample track needs one.
        EXPECT_EQ(needed, c.sourceMob == 5 ? 3 : 1);
        volume.kind = c.drive;
        // Free space is E * 1024 + fileBytes + freeOverNeed; for the chain that is 3072 +
        // fileBytes + 0 or 1. Zero is refused with MSG10040 and one byte more is admitted, so
        // admission needs strictly more than the need.
        volume.free = static_cast<uint64_t>(needed) * 1024 + from.info.fileBytes +
                      static_cast<uint64_t>(c.freeOverNeed);
        // Rows with no answers must ask nothing, so any question they showed would appear in texts
        // and fail the check below.
        ports.messages.scriptAnswers(c.answers);

        TransferLimits limits;
        limits.card = &destination;
        limits.driveKind = c.drive;
        limits.cardPath = destinationDir.path();
        // These batch counts choose the removable-drive question at 100 files: ADPCM alone gives
        // MSG10335, ADPCM mixed with G.726 gives MSG10338, and G.726 with TRC asks nothing even at
        // 151 files.
        limits.adpcmCount = c.adpcm, limits.g726Count = c.g726, limits.trcCount = c.trc;
        EXPECT_EQ(TrackTransfer::instance().admit(limits, from, into), c.admitted ? 1 : 0);
        EXPECT_EQ(ports.messages.texts(), c.shown);
        if (c.admitted) EXPECT_EQ(into.mob, c.used + 1);
        if (c.admitted && !c.shown.empty()) {
            // A question answered yes is not asked again in the same batch.
            EXPECT_EQ(TrackTransfer::instance().admit(limits, from, into), 1);
            EXPECT_EQ(ports.messages.shown.size(), 1u);
        }
        // MSG10040 and MSG10333 are refusals, not questions; every other message in the table must
        // offer yes and no with the question icon.
        if (!c.shown.empty() && c.shown[0] != "MSG10040" && c.shown[0] != "MSG10333") {
            EXPECT_EQ(ports.messages.shown[0].flags, box::YesNo | box::IconQuestion);
        }
    }
}

class PasteTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeAdpcmFolder(sourceDir.path(), 1, 5, "Source");
        ensureVoiceLayout(destinationDir.path());
        source.scan(sourceDir.path());
        destination.scan(destinationDir.path());
        // The hook records each display pause in milliseconds instead of waiting, so tests run
        // fast and can check the pauses taken.
        setPauseHook([this](int ms) { pauses.push_back(ms); });
    }
    void TearDown() override {
        setPauseHook(nullptr);
        // The clipboard is a process-wide instance, so it is emptied here to keep one test's copy
        // out of the next.
        TrackClipboard::instance().reset();
    }
    int copy(std::vector<int> positions) {
        return TrackClipboard::instance().copy(ListSelection(source.folderAt(0), positions), source,
                                               *source.folderAt(0));
    }
    // A new card is scanned from disk, so the titles show what the paste wrote, in playlist order.
    std::vector<std::string> destinationTitles() {
        VoiceCard card;
        card.scan(destinationDir.path());
        std::vector<std::string> titles;
        VoiceFolder* folder = card.folderAt(0);
        for (int p = 0; p < folder->trackCount(); ++p) {
            TrackInfo info;
            folder->readInfo(folder->numberAt(p), info);
            titles.push_back(info.title1);
        }
        return titles;
    }

    test::ScopedPorts ports;
    test::FakeVolume volume;
    test::TempDir sourceDir, destinationDir;
    VoiceCard source, destination;
    std::vector<int> pauses;
};

TEST_F(PasteTest, PasteCopiesTheSelectionInListOrderWithProgress) {
    ASSERT_EQ(copy({1, 3}), 1);
    EXPECT_EQ(TrackClipboard::instance().adpcmCount(), 2);
    test::FakeProgress progress;
    EXPECT_EQ(TrackClipboard::instance().paste(destination, *destination.folderAt(0), &progress),
              1);
    // Source titles follow position plus one, so positions 1 and 3 arrive as "Source 02" and
    // "Source 04", in that order.
    EXPECT_EQ(destinationTitles(), (std::vector<std::string>{"Source 02", "Source 04"}));
    EXPECT_TRUE(checkCard(destinationDir.path()).empty());
    EXPECT_TRUE(progress.percentMode);
    EXPECT_EQ(progress.title, "MSG10454");
    EXPECT_EQ(progress.messages, (std::vector<std::string>{"MSG10330", "MSG10455"}));
    EXPECT_EQ(progress.itemRanges.front(), (std::pair<int, int>{0, 2}));
    // Two tracks give items 0 and 1 and a final 2 on completion, within the range 0 to 2 above.
    EXPECT_EQ(progress.items, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(progress.percents.back(), 100);
    EXPECT_TRUE(progress.closed);
    // One 100 ms pause for each pasted track.
    EXPECT_EQ(pauses, (std::vector<int>{100, 100}));
    EXPECT_EQ(TrackClipboard::instance().count(), 0) << "a copy is pasted once";
}

TEST_F(PasteTest, PastingTwiceTransfersNothingTheSecondTime) {
    ASSERT_EQ(copy({0, 4}), 1);
    ASSERT_EQ(TrackClipboard::instance().paste(destination, *destination.folderAt(0), nullptr), 1);
    auto plm = test::readFileBytes(destination.folderAt(0)->folderPath() + "/SD_VOICE.PLM");
    // The first paste emptied the clipboard, so the second still returns 1 but leaves the playlist
    // byte for byte as before.
    EXPECT_EQ(TrackClipboard::instance().paste(destination, *destination.folderAt(0), nullptr), 1);
    EXPECT_EQ(destinationTitles().size(), 2u);
    EXPECT_EQ(test::readFileBytes(destination.folderAt(0)->folderPath() + "/SD_VOICE.PLM"), plm);
}

TEST_F(PasteTest, EmptySelectionLeavesTheClipboardEmpty) {
    // An empty selection returns 0 and keeps no source holder, so a later paste has nothing to
    // refer to.
    EXPECT_EQ(copy({}), 0);
    EXPECT_EQ(TrackClipboard::instance().count(), 0);
    EXPECT_EQ(TrackClipboard::instance().sourceHolder(), nullptr);
}

TEST_F(PasteTest, WriteProtectedDestinationIsRefused) {
    ASSERT_EQ(copy({0}), 1);
    // A read-only volume refuses the paste before anything is written, with MSG10044.
    volume.readOnly = true;
    EXPECT_EQ(TrackClipboard::instance().paste(destination, *destination.folderAt(0), nullptr), 0);
    EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"MSG10044"});
    EXPECT_TRUE(destinationTitles().empty());
}

TEST_F(PasteTest, CancellingTheThirdOfFiveTracks) {
    // Polls per one-file track: after its admission, inside its copy (one chunk), after it.
    struct Case {
        int poll;
        // With three polls per track, the first two tracks use polls 1 to 6; poll 7 falls after
        // the third's admission, 8 inside its copy and 9 after it, so only 9 leaves the third
        // track in place.
        size_t remaining;
        const char* when;
    } cases[] = {{7, 2, "before the third copy"},
                 {8, 2, "inside the third copy"},
                 {9, 3, "after the third copy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        test::TempDir dir;
        ensureVoiceLayout(dir.path());
        VoiceCard card;
        card.scan(dir.path());
        // The copy is repeated in each row so every paste starts from the full five-track
        // selection, into a new empty store.
        ASSERT_EQ(copy({0, 1, 2, 3, 4}), 1);
        test::FakeProgress progress;
        progress.cancelAtPoll = c.poll;
        EXPECT_EQ(TrackClipboard::instance().paste(card, *card.folderAt(0), &progress), 0);
        EXPECT_EQ(card.folderAt(0)->trackCount(), static_cast<int>(c.remaining));
        // A cancel inside a copy still leaves a store that checkCard finds consistent.
        EXPECT_TRUE(checkCard(dir.path()).empty());
        EXPECT_TRUE(progress.closed);
    }
}

TEST_F(PasteTest, PasteClearsTheUndoPoint) {
    // Sorting sets a folder-files undo point; pasting into that same folder must clear it, because
    // the undo would not describe the added sixth track.
    sortTracks(*source.folderAt(0), sourceDir.path(), SortColumn::Title, true);
    ASSERT_EQ(UndoStore::instance().kind(), UndoStore::kFolderFiles);
    ASSERT_EQ(copy({0}), 1);
    ASSERT_EQ(TrackClipboard::instance().paste(source, *source.folderAt(0), nullptr), 1);
    EXPECT_EQ(UndoStore::instance().kind(), UndoStore::kNone);
    EXPECT_EQ(source.folderAt(0)->trackCount(), 6);
    EXPECT_TRUE(checkCard(sourceDir.path()).empty());
}

TEST_F(PasteTest, ChainedTrackAndFolderRefusalStopTheBatch) {
    test::TempDir sample;
    test::writeSampleStore(sample.path());
    VoiceCard card;
    card.scan(sample.path());
    // Into a folder with room for exactly three more files: the one-file track and then the
    // three-file chain (E = 3) would make 1000.
    test::TempDir full;
    // 996 files plus the one-file track make 997, and the chain's three more would reach 1000,
    // over the 999 allowed.
    writeListedFolder(full.path(), 1, 996);
    VoiceCard target;
    target.scan(full.path());
    ASSERT_EQ(TrackClipboard::instance().copy(ListSelection(card.folderAt(0), {0, 1}), card,
                                              *card.folderAt(0)),
              1);
    auto plm = test::readFileBytes(full.path() + "SD_VOICE/SD_VC001/SD_VOICE.PLM");
    // The refusal returns 0 for the batch, yet the track already pasted is not rolled back.
    EXPECT_EQ(TrackClipboard::instance().paste(target, *target.folderAt(0), nullptr), 0);
    EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"MSG10333"});
    EXPECT_EQ(target.folderAt(0)->trackCount(), 997) << "the first track stays";
}

}  // namespace
}  // namespace pd

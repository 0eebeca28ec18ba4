// Power cuts in the middle of every change to a store: for each change, every state the disk
// can be left in (PowerCut) is put in place, repaired, and must hold the tracks of before or
// the tracks of after, each whole, in that order; once the change has returned, only after.
#include <gtest/gtest.h>

#include <functional>

#include "OperationsFixture.h"
#include "PowerCut.h"
#include "base/Language.h"
#include "operations/DisplayPause.h"
#include "operations/MailImporter.h"
#include "operations/TitleChange.h"
#include "operations/TrackClipboard.h"
#include "operations/TrackDeleter.h"
#include "operations/TrackOrder.h"
#include "operations/TrackSelection.h"
#include "operations/UndoStore.h"
#include "platform/Paths.h"
#include "storage/StoreChecker.h"
#include "storage/StoreJournal.h"
#include "storage/StoreRepair.h"
#include "storage/StoreTransaction.h"
#include "storage/VoiceCard.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

class PowerCutTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = store.path();
        CreateDirectoryPath(root);
        folder = test::writeSampleStore(root);
        card.scan(root);
        UndoStore::instance().clear();
        TrackClipboard::instance().reset();
        setPauseHook([](int) {});
    }
    void TearDown() override { setPauseHook(nullptr); }

    // Runs change under the recorder, then checks every state a cut can leave.
    void sweep(const std::function<void()>& change, size_t limit = 48) {
        const auto before = test::trackKeys(root);
        test::PowerCut cut(root);
        change();
        cut.stop();
        const auto after = test::trackKeys(root);
        ASSERT_NE(before, after) << "the change changed nothing";
        ASSERT_FALSE(cut.ops().empty());
        const auto end = test::treeFiles(root);
        size_t states = 0;
        for (size_t prefix : cut.prefixes(limit)) {
            for (const auto& state : cut.statesAt(prefix)) {
                SCOPED_TRACE("cut after " + std::to_string(prefix) + " of " +
                             std::to_string(cut.ops().size()) + " operations, data " +
                             std::to_string(static_cast<int>(state.data)) + ", names " +
                             std::to_string(static_cast<int>(state.names.kind)) + "/" +
                             std::to_string(state.names.lost));
                test::PowerCut::writeTree(root, state.tree);
                repairCard(root);
                const auto keys = test::trackKeys(root);
                if (prefix == cut.ops().size())
                    EXPECT_EQ(keys, after) << "the change had returned: it must be on the disk";
                else
                    EXPECT_TRUE(keys == before || keys == after)
                        << "neither the old tracks nor the new ones";
                EXPECT_FALSE(journal::exists(folder)) << "repair left the journal";
                EXPECT_TRUE(checkCard(root).empty());
                ++states;
                if (HasFailure()) return;  // the first state that breaks says it all
            }
        }
        EXPECT_GT(states, 0u);
        PowerCut_restore(end);
    }
    void PowerCut_restore(const test::PowerCut::Tree& tree) { test::PowerCut::writeTree(root, tree); }

    test::ScopedPorts ports;
    test::FakeVolume volume;
    test::TempDir store, trees, packages;
    std::string root, folder;
    VoiceCard card;
};

TEST_F(PowerCutTest, Import) {
    const std::string mail = test::writeAdpcmFolder(trees.path() + "mail/", 1, 2, "Mail");
    test::PackageBuilder package;
    package.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", mail);
    const std::string path = packages.path() + "p.QKX";
    ASSERT_TRUE(package.write(path));
    sweep([&] {
        ASSERT_EQ(MailImporter::instance().importPackage(path, card, *card.folderAt(0), nullptr), 1);
    });
}

// Enough tracks that their voice files and records are synced as one batch (their write-back
// started together, then each synced) before the playlist that names them.
TEST_F(PowerCutTest, ImportOfABatchSyncedTogether) {
    const std::string mail = test::writeAdpcmFolder(trees.path() + "mail/", 1, 12, "Mail");
    test::PackageBuilder package;
    package.addFolder("QX2MAIL/SD_VOICE/SD_VC001/", mail);
    const std::string path = packages.path() + "p.QKX";
    ASSERT_TRUE(package.write(path));
    sweep([&] {
        ASSERT_EQ(MailImporter::instance().importPackage(path, card, *card.folderAt(0), nullptr), 1);
    });
}

TEST_F(PowerCutTest, PasteOfAChainAndATrack) {
    ASSERT_EQ(TrackClipboard::instance().copy(ListSelection(card.folderAt(0), {1, 2}), card,
                                              *card.folderAt(0)),
              1);
    sweep([&] { ASSERT_EQ(TrackClipboard::instance().paste(card, *card.folderAt(0), nullptr), 1); });
}

TEST_F(PowerCutTest, DeleteOfAChainAndATrack) {
    ports.messages.scriptAnswers({IdYes});
    sweep([&] {
        ASSERT_EQ(TrackDeleter::instance().deleteTracks(ListSelection(card.folderAt(0), {0, 1}),
                                                        root, nullptr),
                  1);
    });
}

TEST_F(PowerCutTest, UndoOfADeletion) {
    ports.messages.scriptAnswers({IdYes});
    ASSERT_EQ(TrackDeleter::instance().deleteTracks(ListSelection(card.folderAt(0), {1}), root,
                                                    nullptr),
              1);
    sweep([&] { ASSERT_EQ(UndoStore::instance().undo(&card), UndoStore::kDeletion); });
}

TEST_F(PowerCutTest, Move) {
    sweep([&] { ASSERT_EQ(moveTracks(*card.folderAt(0), root, {2}, 0), 1); });
}

TEST_F(PowerCutTest, Sort) {
    sweep([&] { ASSERT_EQ(sortTracks(*card.folderAt(0), root, SortColumn::Title, false), 1); });
}

TEST_F(PowerCutTest, Retitle) {
    setKanaMode(1);
    sweep([&] {
        ASSERT_EQ(changeTitle(*card.folderAt(0), root, card.folderAt(0)->numberAt(0), "Evening"), 1);
    });
}

// A track added the way the recorder adds one: its voice file is on the card before the
// change, and a cut never takes it away (it stays for repair when the record did not land).
TEST_F(PowerCutTest, ARecordedTrackAdded) {
    VoiceFolder& target = *card.folderAt(0);
    const int mob = target.firstFreeNumber();
    auto voice = test::fixtureAdpcmFile("ADPCM2", 3, 1);
    test::writeFileBytes(voiceFilePath(target.folderPath(), mob), voice);
    TrackInfo info;
    info.codec = CodecType::Adpcm2;
    info.mode = RecordingMode::SP;
    info.headerBytes = 512;
    info.dataBytes = static_cast<int32_t>(voice.size() - 512);
    info.durationMs = 1500;
    info.title1 = "Recorded";
    info.year = 2026, info.month = 12, info.day = 16;
    sweep([&] {
        StoreTransaction change(root, {&target}, StoreTransaction::Stale::Reload);
        ASSERT_TRUE(change.ok());
        ASSERT_EQ(change.addTrack(target, mob, info, TrackKind::Single), 1);
        ASSERT_TRUE(change.commit());
    });
}

}  // namespace
}  // namespace pd

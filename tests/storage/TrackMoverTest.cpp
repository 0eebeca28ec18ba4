#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "storage/StoreTransaction.h"
#include "storage/StoreChecker.h"
#include "storage/TrackMover.h"
#include "storage/VoiceCard.h"
#include "support/FakeProgress.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// A source card with the sample store and an empty destination card.
class TrackMoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        sourcePath = test::writeSampleStore(sourceDir.path());
        source.scan(sourceDir.path());
        ensureVoiceLayout(destinationDir.path());
        destination.scan(destinationDir.path());
    }

    // Copies the track whose first file is mob into the destination's first free number.
    int copy(int mob, ProgressPort* progress = nullptr) {
        TrackHolder from{sourceDir.path(), source.folderAt(0), mob, {}};
        from.folder->readInfo(mob, from.info);
        VoiceFolder* to = destination.folderAt(0);
        TrackHolder into{destinationDir.path(), to, to->firstFreeNumber(), from.info};
        StoreTransaction door(destinationDir.path(), {}, StoreTransaction::Stale::Reload);
        return TrackMover::instance().transferTrack(from, into, progress, progress != nullptr);
    }

    test::ScopedPorts ports;
    test::TempDir sourceDir, destinationDir;
    std::string sourcePath;
    VoiceCard source, destination;
};

TEST_F(TrackMoverTest, OneFileTrackLandsAsKindZero) {
    ASSERT_EQ(copy(1), 1);
    VoiceFolder* to = destination.folderAt(0);
    EXPECT_EQ(to->trackCount(), 1);
    EXPECT_EQ(to->numberAt(0), 1);
    EXPECT_EQ(to->tkm().kindOf(1), 0);
    EXPECT_EQ(to->tkm().link(1), 0);
    EXPECT_EQ(test::readFileBytes(to->folderPath() + "/MOB001.VM1"),
              test::readFileBytes(sourcePath + "/MOB001.VM1"));
    EXPECT_TRUE(checkCard(destinationDir.path()).empty());
}

TEST_F(TrackMoverTest, ChainIsRenumberedInOrder) {
    ASSERT_EQ(copy(5), 1);
    VoiceFolder* to = destination.folderAt(0);
    EXPECT_EQ(to->trackCount(), 1);
    EXPECT_EQ(to->usedCount(), 3);
    const int expected[3][3] = {{1, 1, 2}, {2, 2, 3}, {3, 3, 0}};  // number, kind, link
    for (const auto& e : expected) {
        EXPECT_EQ(to->tkm().kindOf(e[0]), e[1]) << e[0];
        EXPECT_EQ(to->tkm().link(e[0]), e[2]) << e[0];
    }
    EXPECT_EQ(to->partCount(1), 3);
    EXPECT_EQ(test::readFileBytes(to->folderPath() + "/MOB002.VM1"),
              test::readFileBytes(sourcePath + "/MOB009.VM1"));
    EXPECT_TRUE(checkCard(destinationDir.path()).empty()) << checkCard(destinationDir.path())[0];
}

TEST_F(TrackMoverTest, CancelInTheSecondFileRestoresEverything) {
    ASSERT_EQ(copy(1), 1);  // something already in the destination
    std::string folder = destination.folderAt(0)->folderPath();
    auto plmBefore = test::readFileBytes(folder + "/SD_VOICE.PLM");
    auto tkmBefore = test::readFileBytes(folder + "/SD_VOICE.TKM");

    test::FakeProgress progress;
    progress.cancelAtPoll = 2;  // one chunk per small file: the second file's first chunk
    EXPECT_EQ(copy(5, &progress), 0);
    EXPECT_EQ(test::readFileBytes(folder + "/SD_VOICE.PLM"), plmBefore);
    EXPECT_EQ(test::readFileBytes(folder + "/SD_VOICE.TKM"), tkmBefore);
    EXPECT_FALSE(PathExists(folder + "/MOB002.VM1"));
    EXPECT_FALSE(PathExists(folder + "/MOB003.VM1"));
    EXPECT_EQ(destination.folderAt(0)->trackCount(), 1) << "the folder reloaded its files";
    EXPECT_FALSE(PathExists(TrackMover::instance().safetyFolder()));
}

// The safety copy keeps only the records a copy writes: a failure at any file of a chain, into
// a folder whose track file has free records inside it (a deleted track) and a cut tail,
// still gives back both management files byte for byte.
TEST_F(TrackMoverTest, CancelAtEveryFileRestoresAFolderWithHoles) {
    ASSERT_EQ(copy(1), 1);
    ASSERT_EQ(copy(5), 1);  // numbers 2..4
    ASSERT_EQ(copy(1), 1);  // number 5
    VoiceFolder* to = destination.folderAt(0);
    StoreTransaction door(destinationDir.path(), {}, StoreTransaction::Stale::Reload);
    to->deleteTrack(2);  // records 2..4 become free inside the file
    to->deleteTrack(5);  // the tail is cut
    std::string folder = to->folderPath();
    auto plmBefore = test::readFileBytes(folder + "/SD_VOICE.PLM");
    auto tkmBefore = test::readFileBytes(folder + "/SD_VOICE.TKM");
    for (int poll = 1; poll <= 3; ++poll) {
        SCOPED_TRACE("cancelled at file " + std::to_string(poll));
        test::FakeProgress progress;
        progress.cancelAtPoll = poll;
        EXPECT_EQ(copy(5, &progress), 0);
        EXPECT_EQ(test::readFileBytes(folder + "/SD_VOICE.PLM"), plmBefore);
        EXPECT_EQ(test::readFileBytes(folder + "/SD_VOICE.TKM"), tkmBefore);
        for (int n = 2; n <= 5; ++n) EXPECT_FALSE(PathExists(voiceFilePath(folder, n))) << n;
        EXPECT_EQ(to->trackCount(), 1);
        EXPECT_TRUE(checkCard(destinationDir.path()).empty());
    }
    ASSERT_EQ(copy(5), 1);  // and the folder takes the track afterwards
    EXPECT_TRUE(checkCard(destinationDir.path()).empty());
}

TEST_F(TrackMoverTest, UnwritableDestinationFailsAndLeavesNothing) {
    std::string folder = destination.folderAt(0)->folderPath();
    auto plmBefore = test::readFileBytes(folder + "/SD_VOICE.PLM");
    CreateDirectoryPath(folder + "/MOB001.VM1");  // the target name is taken by a folder
    EXPECT_EQ(copy(2), 0);
    EXPECT_EQ(test::readFileBytes(folder + "/SD_VOICE.PLM"), plmBefore);
    EXPECT_EQ(destination.folderAt(0)->trackCount(), 0);
}

TEST_F(TrackMoverTest, ProgressReachesHundredOnlyWithTheLastChunk) {
    // A track of a little over three chunks.
    std::vector<unsigned char> big(3 * TrackMover::kChunkBytes + 100, 0x11);
    test::writeFileBytes(sourcePath + "/MOB001.VM1", big);
    test::FakeProgress progress;
    ASSERT_EQ(copy(1, &progress), 1);
    ASSERT_EQ(progress.percents.size(), 5u);  // the start, then one per chunk
    EXPECT_EQ(progress.percents.front(), 0);
    for (size_t i = 0; i + 1 < progress.percents.size(); ++i) EXPECT_LT(progress.percents[i], 100);
    EXPECT_EQ(progress.percents.back(), 100);
}

}  // namespace
}  // namespace pd

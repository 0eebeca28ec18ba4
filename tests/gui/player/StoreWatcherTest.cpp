// Another program changing the store the player shows: the list follows, but never under a
// playing track, and the player's own later change does not undo the other program's work.
#include <gtest/gtest.h>

#include <QTest>

#include "gui/player/PlayerFixture.h"
#include "operations/TrackOrder.h"

namespace pd {
namespace {

using test::PlayerFixture;

// What another program does: its own reading of the store, one more track at the end.
void AddTrackFromAnotherProgram(const std::string& root, int mob, const std::string& title) {
    VoiceCard card;
    card.scan(root);
    VoiceFolder* folder = card.folderAt(0);
    ASSERT_NE(folder, nullptr);
    TrackInfo info;
    info.codec = CodecType::G726;
    info.mode = RecordingMode::SP;
    info.durationMs = 2000;
    info.title1 = info.title2 = title;
    info.dataBytes = 20 * 404;
    test::writeFileBytes(voiceFilePath(folder->folderPath(), mob), test::fixtureG726File(20, false));
    StoreTransaction change(root, {folder}, StoreTransaction::Stale::Reload);
    ASSERT_EQ(folder->addTrack(mob, info, TrackKind::Single), 1);
}

TEST(StoreWatcher, TheListFollowsAnotherProgramsChangeButNotUnderAPlayingTrack) {
    PlayerFixture f({{"Alpha"}, {"Bravo"}}, {}, {}, 10);
    const std::string root = f.dir().path() + "store/";
    ASSERT_EQ(f.list().rowCount(), 2);

    // Stopped: the new track shows up by itself.
    AddTrackFromAnotherProgram(root, 3, "Charlie");
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.list().rowCount() == 3; }, 5000));

    // Playing: the folder is not read again until the track stops.
    f.select({0});
    f.core().Play(true);
    f.pump();
    ASSERT_EQ(f.core().state(), PlayerCore::Playing);
    AddTrackFromAnotherProgram(root, 4, "Delta");
    QTest::qWait(800);
    EXPECT_EQ(f.list().rowCount(), 3);
    f.core().Stop(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.list().rowCount() == 4; }, 5000));

    // The player's own change after that keeps the other program's tracks.
    VoiceFolder* folder = f.core().currentFolder();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->trackCount(), 4);
    VoiceCard check;
    check.scan(root);
    EXPECT_EQ(check.folderAt(0)->trackCount(), 4);
}

}  // namespace
}  // namespace pd

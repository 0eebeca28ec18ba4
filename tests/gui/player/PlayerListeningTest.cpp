// The player's listening tools: resume where a track was stopped (also after a sort, never for
// a new track in the same number), the heard-to-the-end mark, the speed keys and the panel.
#include <gtest/gtest.h>

#include "PlayerFixture.h"
#include "operations/ResumeStore.h"
#include "operations/TrackOrder.h"

namespace pd {
namespace {

using test::PlayerFixture;

class PlayerListening : public testing::Test {
protected:
    PlayerFixture f{{{"Bravo", 10000, 2024, 1, 1}, {"Alpha", 10000, 2024, 1, 2}}, {}, {}, 10};
    ResumeStore store{f.dir() / "player.resume"};

    void SetUp() override { f.core().SetResumeStore(&store); }
    void TearDown() override { f.core().SetResumeStore(nullptr); }
    void halves(int n) {
        for (int i = 0; i < n; ++i) f.pump();
    }
    // Plays on until more than ms of the track have been heard (the worker may miss a pump
    // on a busy machine, so a count of pumps alone does not tell how far it got).
    void playPast(uint32_t ms) {
        for (int i = 0; i < 400 && f.core().engine().HeardMs() <= ms; ++i) f.pump();
    }
    // Where the play of row started, once the worker has started it (on a busy machine that
    // can take longer than a pump or two).
    uint32_t playRow(int row) {
        const size_t before = f.decoder().startList().size();
        f.select({row});
        f.core().Play(true);
        halves(2);
        for (int i = 0; i < 400 && f.decoder().startList().size() == before; ++i) f.pump();
        return f.decoder().startList().back();
    }
    VoiceFolder& folder() { return *f.core().currentFolder(); }
};

TEST_F(PlayerListening, StoppedTrackResumesTwoSecondsEarlierAfterASortButNotWhenReplaced) {
    EXPECT_EQ(playRow(0), 0u);
    playPast(3500);
    uint32_t heard = f.core().engine().HeardMs();
    ASSERT_GT(heard, 3000u);
    f.core().Stop(true);
    EXPECT_NEAR(double(playRow(0)), heard - 2000.0, 300);
    halves(8);
    heard = f.core().engine().HeardMs();
    f.core().Stop(true);

    // Sorted by title, "Bravo" moves to row 1 and still resumes.
    ASSERT_EQ(sortTracks(folder(), f.dir().path() + "store/", SortColumn::Title, false), 1);
    f.core().FillList();
    EXPECT_NEAR(double(playRow(1)), heard - 2000.0, 300);
    f.core().Stop(true);

    // Another track recorded into the same number starts at 0.
    const int mob = folder().numberAt(1);
    StoreTransaction change(f.dir().path() + "store/", {&folder()}, StoreTransaction::Stale::Reload);
    ASSERT_NE(folder().deleteTrack(mob), 0);
    TrackInfo info;
    info.codec = CodecType::G726;
    info.mode = RecordingMode::SP;
    info.durationMs = 10000;
    info.dataBytes = 100 * 404;
    info.year = 2024, info.month = 3, info.day = 3;
    test::writeFileBytes(voiceFilePath(folder().folderPath(), mob), test::fixtureG726File(100, false));
    ASSERT_EQ(folder().addTrack(mob, info, TrackKind::Single), 1);
    change.commit();
    f.core().FillList();
    EXPECT_EQ(playRow(folder().positionOf(mob)), 0u);
    f.core().Stop(true);

    // Resume switched off: from the start.
    f.core().ListeningCommand(10487);
    EXPECT_EQ(f.core().ListeningCheck(10487), 0);
    EXPECT_EQ(playRow(0), 0u);
}

TEST_F(PlayerListening, TrackHeardToTheEndIsMarkedInTheList) {
    f.select({0});
    f.core().Play(true);
    ASSERT_TRUE(f.playToEnd());
    auto heard = [&](int row) {
        (void)f.list().model()->data(f.list().model()->index(row, 1));  // fills the row
        return f.list().model()->data(f.list().model()->index(row, 1), Qt::ToolTipRole).isValid();
    };
    EXPECT_TRUE(heard(0));
    EXPECT_FALSE(heard(1));
    EXPECT_EQ(playRow(0), 0u);  // heard to the end: from the start next time
}

TEST_F(PlayerListening, SpeedKeysStepWithinTheRangeAndThePanelShowsIt) {
    ASSERT_TRUE(f.core().panel());
    EXPECT_EQ(f.core().panel()->speedText(), "");
    for (int i = 0; i < 30; ++i) f.window().command(10482);  // ] held down
    EXPECT_EQ(f.core().listening().speedTenths, 30);
    EXPECT_EQ(f.core().panel()->speedText(), "3.0x");
    f.window().command(10483);
    EXPECT_EQ(f.core().panel()->speedText(), "2.9x");
    f.window().command(10484);
    EXPECT_EQ(f.core().panel()->speedText(), "");
    for (int i = 0; i < 30; ++i) f.window().command(10483);
    EXPECT_EQ(f.core().listening().speedTenths, 5);
    f.window().command(10485);
    f.window().command(10486);
    EXPECT_TRUE(f.core().listening().skipSilence);
    EXPECT_TRUE(f.core().listening().clearVoice);
}

}  // namespace
}  // namespace pd

// The player controller's transport logic over the real engine with a fake device.
#include <gtest/gtest.h>

#include "gui/player/PanelDisplay.h"
#include "gui/player/PlayerFixture.h"
#include "gui/skin/SkinButton.h"
#include "gui/skin/SkinResources.h"
#include "gui/views/TrackListCtrl.h"

namespace pd::test {
namespace {

// n tracks, each 2000 ms long, titled "Track 1" to "Track n".
std::vector<TrackSpec> Tracks(int n) {
    std::vector<TrackSpec> tracks;
    for (int i = 0; i < n; ++i) tracks.push_back({"Track " + std::to_string(i + 1), 2000});
    return tracks;
}

std::vector<int> Selected(TrackListCtrl& list) {
    return list.selectedRowList();
}

// A play with an empty selection selects every row, starts row 0, which the fixture stores as
// number 1, and opens the decoder once.
TEST(PlayerCore, PlayWithNothingSelectedSelectsEveryRowAndStartsTheFirst) {
    PlayerFixture f(Tracks(3));
    ASSERT_EQ(f.list().rowCount(), 3);
    f.list().deselectAllRows();
    f.core().Play(true);
    EXPECT_EQ(Selected(f.list()), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(f.list().playingRow(), 0);
    EXPECT_EQ(f.core().state(), PlayerCore::Playing);
    EXPECT_EQ(f.core().holder().mob, 1);
    EXPECT_EQ(f.decoder().opens, 1);
    f.core().Stop(true);
    EXPECT_EQ(f.core().state(), PlayerCore::Stopped);
    EXPECT_EQ(f.list().playingRow(), -1);
}

TEST(PlayerCore, EndOfTrackMovesThroughTheSelectedRowsThenStops) {
    PlayerFixture f(Tracks(4));
    f.select({0, 1, 2});
    // The playing row is marked at 1 and Play(false) starts there, so the first end of track moves
    // on to row 2, number 3.
    f.list().setPlayingRow(1);
    f.core().Play(false);
    ASSERT_EQ(f.core().state(), PlayerCore::Playing);
    ASSERT_TRUE(f.playToEnd());
    EXPECT_EQ(f.list().playingRow(), 2);
    EXPECT_EQ(f.core().state(), PlayerCore::Playing);
    EXPECT_EQ(f.core().holder().mob, 3);
    // At the end of the last selected row playback stops instead of wrapping; the selection is
    // kept and the time returns to zeros.
    ASSERT_TRUE(f.playToEnd());
    EXPECT_EQ(f.core().state(), PlayerCore::Stopped);
    EXPECT_EQ(f.list().playingRow(), -1);
    EXPECT_EQ(Selected(f.list()), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(f.core().panel()->currentTimeText(), "00:00:00");
}

// With a single selected row, play ends after it; the one decoder open shows that it was not
// reopened.
TEST(PlayerCore, EndOfTheOnlySelectedTrackStops) {
    PlayerFixture f(Tracks(3));
    f.select({1});
    f.core().Play(true);
    ASSERT_EQ(f.list().playingRow(), 1);
    ASSERT_TRUE(f.playToEnd());
    EXPECT_EQ(f.core().state(), PlayerCore::Stopped);
    EXPECT_EQ(f.list().playingRow(), -1);
    EXPECT_EQ(Selected(f.list()), (std::vector<int>{1}));
    EXPECT_EQ(f.decoder().opens, 1);
}

TEST(PlayerCore, RewindingThroughTheStartContinuesAtTheEndOfThePreviousSelectedRow) {
    PlayerFixture f(Tracks(2));
    f.select({0, 1});
    f.list().setPlayingRow(1);
    f.core().SetRewind(true);
    // The worker starts the decoder, then reads: after the first read its start is known.
    auto startOfPlay = [&](int reads) {
        // Waits up to 500 times 1 ms until the decoder has read more than the given count, so the
        // start it returns belongs to the play that did that read.
        for (int i = 0; i < 500 && f.decoder().reads <= reads; ++i) QTest::qWait(1);
        return f.decoder().starts.back();
    };
    f.core().Play(false);
    // Rewinding a 2000 ms track starts at 2000, its end.
    ASSERT_EQ(startOfPlay(0), 2000u);  // rewinding starts at the end
    ASSERT_TRUE(f.playToEnd());
    // The read count is taken here so the next wait looks for the new play's first read and not
    // the old one.
    int readsBefore = f.decoder().reads;
    EXPECT_EQ(f.list().playingRow(), 0);
    EXPECT_EQ(f.core().state(), PlayerCore::Playing);
    EXPECT_EQ(f.core().holder().mob, 1);
    EXPECT_EQ(f.core().engine().CueMode(), -1);
    // After the start is passed while rewinding, row 0 (number 1) is played, again from its end at
    // 2000.
    EXPECT_EQ(startOfPlay(readsBefore), 2000u);
    // Rewind is switched off before the stop.
    f.core().SetRewind(false);
    f.core().Stop(true);
}

// While stopped, Next and Previous only move a single selection, wrapping from row 2 to 0 and
// back; the panel counts from 1, and the decoder is never opened.
TEST(PlayerCore, NextWhileStoppedMovesTheSelectionWithoutPlayingAndWraps) {
    PlayerFixture f(Tracks(3));
    f.select({1});
    f.core().NextTrack();
    EXPECT_EQ(Selected(f.list()), (std::vector<int>{2}));
    EXPECT_EQ(f.list().playingRow(), -1);
    EXPECT_EQ(f.core().state(), PlayerCore::Stopped);
    EXPECT_EQ(f.core().panel()->trackNumber(), 3);
    f.core().NextTrack();
    EXPECT_EQ(Selected(f.list()), (std::vector<int>{0}));
    f.core().PreviousTrack();
    EXPECT_EQ(Selected(f.list()), (std::vector<int>{2}));
    EXPECT_EQ(f.decoder().opens, 0);
}

// While playing, Next goes to the next selected row and wraps from row 3 to row 1, unlike the end
// of a track, which stops.
TEST(PlayerCore, NextWhilePlayingSeveralSelectedRowsPlaysTheNextSelectedOne) {
    PlayerFixture f(Tracks(5));
    f.select({1, 3});
    f.core().Play(true);
    ASSERT_EQ(f.list().playingRow(), 1);
    f.core().NextTrack();
    EXPECT_EQ(f.list().playingRow(), 3);
    EXPECT_EQ(f.core().state(), PlayerCore::Playing);
    f.core().NextTrack();  // wraps to the first selected row
    EXPECT_EQ(f.list().playingRow(), 1);
    f.core().Stop(true);
}

TEST(PlayerCore, MuteButtonKeepsItsImageDuringAStopFromPause) {
    PlayerFixture f(Tracks(2));
    SkinButton* mute = f.core().button(1035);
    ASSERT_NE(mute, nullptr);
    QPixmap unmuted = SkinBitmap("IDB_S_MUTE_N");
    f.core().Play(true);
    f.core().TogglePause();
    ASSERT_EQ(f.core().state(), PlayerCore::Paused);
    std::vector<bool> sameImage;
    // Each mute switch from the mixer repaints the button and records whether it still shows the
    // unmuted image.
    f.mixer().onMute = [&](bool) {
        // A repaint while the engine holds its temporary mute.
        f.core().UpdateMuteButton();
        sameImage.push_back(SameImage(mute->image(SkinButton::Look::Normal), unmuted));
    };
    f.core().Stop(true);
    // The probe is cleared before sameImage, declared after f, is destroyed, so a later mute
    // switch cannot reach a vector that no longer exists.
    f.mixer().onMute = nullptr;
    EXPECT_EQ(f.core().state(), PlayerCore::Stopped);
    // A stop from pause switches the mute twice, and both times the button keeps the unmuted
    // image; the mixer ends up unmuted.
    ASSERT_EQ(sameImage.size(), 2u);  // muted for the wake-up, unmuted after it
    EXPECT_TRUE(sameImage[0]);
    EXPECT_TRUE(sameImage[1]);
    EXPECT_FALSE(f.mixer().muted);
}

// Enabled buttons and the panel's transport picture follow the state: picture 1 while playing, 2
// while paused and 0 once stopped.
TEST(PlayerCore, ButtonsFollowTheTransportState) {
    PlayerFixture f(Tracks(3));
    f.select({0});
    auto enabled = [&](int id) { return f.core().button(id)->isEnabled(); };
    EXPECT_TRUE(enabled(1005));
    EXPECT_FALSE(enabled(1010));
    EXPECT_FALSE(enabled(1000));
    EXPECT_FALSE(enabled(1020));
    EXPECT_TRUE(enabled(1030));
    f.core().Play(true);
    EXPECT_TRUE(enabled(1010));
    EXPECT_TRUE(enabled(1000));
    EXPECT_TRUE(enabled(1020));
    EXPECT_TRUE(SameImage(f.core().button(1005)->image(SkinButton::Look::Normal),
                          SkinBitmap("IDB_S_PLAY_R")));
    EXPECT_EQ(f.core().panel()->transportPicture(), 1);
    f.core().TogglePause();
    EXPECT_FALSE(enabled(1020));
    EXPECT_EQ(f.core().panel()->transportPicture(), 2);
    // Play while paused resumes rather than starting over.
    f.core().Play(true);  // resumes
    EXPECT_EQ(f.core().state(), PlayerCore::Playing);
    f.core().Stop(true);
    EXPECT_FALSE(enabled(1010));
    EXPECT_EQ(f.core().panel()->transportPicture(), 0);
}

TEST(PlayerCore, PlayTimeFromTheWorkerReachesThePanelOnTheUserInterfaceThread) {
    PlayerFixture f({{"Long", 60000}});
    f.select({0});
    f.core().Play(true);
    PanelDisplay* panel = f.core().panel();
    // Pumps up to 1000 times until both the time and the meter have changed; the checks after the
    // loop fail if that never happens.
    for (int i = 0; i < 1000; ++i) {
        if (panel->currentTimeText() != "00:00:00" && panel->levelSegments() > 0) break;
        f.pump();
    }
    EXPECT_NE(panel->currentTimeText(), "00:00:00");
    EXPECT_GT(panel->levelSegments(), 0);
    f.core().Stop(true);
}

TEST(PlayerCore, SelectionInfoShowsTheTotalOfTheSelectedRows) {
    PlayerFixture f({{"One", 61000}, {"Two", 3000}, {"", 5000}});
    f.select({0, 1});
    f.core().RefreshSelectionInfo(true);
    // The total is the sum of the selected rows, 61 s + 3 s = 64 s, shown as 00:01:04; the title
    // and number come from the first selected row, and the count from all rows.
    EXPECT_EQ(f.core().panel()->totalTimeText(), "00:01:04");
    EXPECT_EQ(f.core().panel()->title(), "One");
    EXPECT_EQ(f.core().panel()->trackNumber(), 1);
    EXPECT_EQ(f.core().panel()->trackCount(), 3);
    f.select({});
    f.core().RefreshSelectionInfo(true);
    // With no selection the total shows dashes and the track number is 0.
    EXPECT_EQ(f.core().panel()->totalTimeText(), "--:--:--");
    EXPECT_EQ(f.core().panel()->trackNumber(), 0);
}

TEST(PlayerCore, SortAndDeleteFromTheListCanBeUndone) {
    PlayerFixture f({{"Banana"}, {"Apple"}, {"Cherry"}});
    auto titles = [&] {
        std::vector<QString> t;
        for (int r = 0; r < f.list().rowCount(); ++r) t.push_back(f.list().cellText(r, ColTitle));
        return t;
    };
    // The sort takes the list column that belongs to the title column.
    f.list().sortByListColumn(f.list().columns()[ColTitle].listColumn);
    ASSERT_EQ(titles(), (std::vector<QString>{"Apple", "Banana", "Cherry"}));
    ASSERT_TRUE(f.core().UndoAvailable());
    f.core().ListCommand(57643);
    // This list command puts the rows back in the order they had before the sort.
    EXPECT_EQ(titles(), (std::vector<QString>{"Banana", "Apple", "Cherry"}));

    f.select({1});
    // The message port is set to answer yes, so any question the command asks does not block the
    // delete.
    f.messages().defaultAnswer = IdYes;
    f.core().ListCommand(10277);
    // Row 1, "Apple" after the undo, is deleted, and the same list command brings it back in its
    // place.
    EXPECT_EQ(titles(), (std::vector<QString>{"Banana", "Cherry"}));
    f.core().ListCommand(57643);
    EXPECT_EQ(titles(), (std::vector<QString>{"Banana", "Apple", "Cherry"}));
}

TEST(PlayerCore, CopyAndPasteAppendTheCopiedTracks) {
    PlayerFixture f({{"One"}, {"Two"}});
    f.select({1});
    // Row 1, "Two", is copied; the paste appends it as row 2 and leaves the clipboard without
    // tracks.
    f.core().ListCommand(57634);
    EXPECT_TRUE(f.core().ClipboardHasTracks());
    f.core().ListCommand(57637);
    EXPECT_FALSE(f.core().ClipboardHasTracks());
    EXPECT_EQ(f.list().rowCount(), 3);
    EXPECT_EQ(f.list().cellText(2, ColTitle), "Two");
}

}  // namespace
}  // namespace pd::test

// The media-player interface over the controller: its transport follows the keys' rules,
// its metadata and volume follow what the window shows, seeking keeps a pause.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "audio/MasterMixer.h"
#include "gui/player/MprisPlayer.h"
#include "gui/player/PlayerFixture.h"
#include "gui/views/TrackListCtrl.h"

namespace pd::test {
namespace {

// Three tracks of 4, 6 and 8 seconds, in milliseconds; the first one's 4000 ms comes back as an
// mpris:length of 4000000, since the interface counts microseconds.
std::vector<TrackSpec> Tracks() {
    return {{"First call", 4000}, {"Second call", 6000}, {"Third call", 8000}};
}

struct Mpris {
    // exported is declared before player, so it is already built when its address is handed to the
    // MprisPlayer constructor.
    explicit Mpris(PlayerFixture& f) : player(new MprisPlayer(&exported, f.core(), f.master())) {}
    QObject exported;
    MprisPlayer* player;
};

TEST(MprisPlayer, VolumeGoesToTheNearestLevelOfTheScaleAndUnmutes) {
    struct Case {
        double volume;
        int level;
    };
    // Volumes map to a level from 0 to 11: 0.04 rounds down to 0, 0.10 gives 1 and 0.55 gives 6,
    // while 1.7 and -0.5 are held to the ends of the scale at 11 and 0.
    const Case cases[] = {{0.0, 0}, {0.04, 0}, {0.10, 1}, {0.5, 5}, {0.55, 6},
                          {0.99, 11}, {1.0, 11}, {1.7, 11}, {-0.5, 0}};
    PlayerFixture f(Tracks());
    Mpris m(f);
    for (const Case& c : cases) {
        // Muting again before every case checks that each setVolume unmutes, not only the first
        // one.
        f.master().SetMute(true);
        m.player->setVolume(c.volume);
        uint32_t percent = 0;
        ASSERT_TRUE(f.master().GetVolumePercent(percent));
        // The expected percent is taken from the mixer's own table for the level, so the test does
        // not depend on the percent values themselves.
        EXPECT_EQ(percent, MasterMixer::PercentForLevel(c.level)) << "volume " << c.volume;
        EXPECT_FALSE(f.master().IsMuted()) << "volume " << c.volume;
        // volume() reads back the stored percent, not the value passed in: 1.7 reads as
        // PercentForLevel(11) / 100.
        EXPECT_DOUBLE_EQ(m.player->volume(), percent / 100.0);
        EXPECT_EQ(f.window().panel()->volumeLevel(), c.level);
    }
}

TEST(MprisPlayer, TransportFollowsTheKeysRules) {
    PlayerFixture f(Tracks());
    Mpris m(f);
    f.list().deselectAllRows();
    // The refresh passes the empty selection on to the controller, which then gives the NoTrack
    // id.
    f.core().RefreshSelectionInfo(true);
    EXPECT_EQ(m.player->playbackStatus(), "Stopped");
    EXPECT_EQ(m.player->metadata().value("mpris:trackid").value<QDBusObjectPath>().path(),
              "/org/mpris/MediaPlayer2/TrackList/NoTrack");
    // Stopped with nothing selected: no pause, no step (the keys are disabled too).
    m.player->Pause();
    // Next while stopped with no selection selects nothing, so the first selected row stays at -1.
    m.player->Next();
    EXPECT_EQ(f.core().state(), PlayerCore::Stopped);
    EXPECT_EQ(f.list().firstSelectedRow(), -1);
    EXPECT_FALSE(m.player->canSeek());

    // Starting from stopped with nothing selected, the metadata that follows shows the first row
    // playing as track 1.
    m.player->PlayPause();
    EXPECT_EQ(m.player->playbackStatus(), "Playing");
    QVariantMap meta = m.player->metadata();
    EXPECT_EQ(meta.value("xesam:title").toString(), "First call");
    EXPECT_EQ(meta.value("mpris:length").toLongLong(), 4000000);
    EXPECT_EQ(meta.value("xesam:trackNumber").toInt(), 1);
    EXPECT_TRUE(m.player->canGoNext());

    // From playing, PlayPause pauses, while Pause on a paused player leaves it paused rather than
    // toggling.
    m.player->PlayPause();
    EXPECT_EQ(m.player->playbackStatus(), "Paused");
    m.player->Pause();
    EXPECT_EQ(m.player->playbackStatus(), "Paused");
    m.player->Play();
    EXPECT_EQ(m.player->playbackStatus(), "Playing");
    m.player->Next();
    EXPECT_EQ(m.player->metadata().value("xesam:title").toString(), "Second call");
    EXPECT_EQ(m.player->metadata().value("xesam:trackNumber").toInt(), 2);
    // Stop also clears the list's playing row.
    m.player->Stop();
    EXPECT_EQ(m.player->playbackStatus(), "Stopped");
    EXPECT_EQ(f.list().playingRow(), -1);
}

TEST(MprisPlayer, SeekingRestartsTheTrackThereAndKeepsAPause) {
    PlayerFixture f(Tracks());
    Mpris m(f);
    QSignalSpy seeked(m.player, &MprisPlayer::Seeked);
    m.player->Play();
    // The play is paused first so that the seek can be checked to keep the pause.
    m.player->Pause();
    // The current track's id is kept because SetPosition acts only when it gets this id.
    QDBusObjectPath id = m.player->metadata().value("mpris:trackid").value<QDBusObjectPath>();
    // Each restart of a track raises playCount, so a seek that took effect shows up as exactly one
    // more.
    unsigned plays = f.core().playCount();

    // Another track's id, or a place outside the track: nothing happens.
    m.player->SetPosition(QDBusObjectPath("/org/tavelle/pocketdeck/track/999"), 1000000);
    // 5000000 µs is 5 s, past the end of the 4 s track, so this call is ignored like the one with
    // the foreign id.
    m.player->SetPosition(id, 5000000);
    EXPECT_EQ(f.core().playCount(), plays);
    EXPECT_EQ(seeked.count(), 0);

    m.player->SetPosition(id, 2000000);
    EXPECT_EQ(f.core().playCount(), plays + 1);
    EXPECT_EQ(m.player->playbackStatus(), "Paused");
    EXPECT_EQ(m.player->metadata().value("xesam:title").toString(), "First call");
    ASSERT_EQ(seeked.count(), 1);
    // Only a lower bound of 1.5 s is checked for the position that Seeked reports.
    EXPECT_GE(seeked.at(0).at(0).toLongLong(), 1500000);

    // Past the end: the next track.
    m.player->Seek(10000000);
    EXPECT_EQ(m.player->metadata().value("xesam:title").toString(), "Second call");
    // The play that the seek started is stopped before the fixture goes away.
    f.core().Stop(true);
}

}  // namespace
}  // namespace pd::test

// The main window: settings at start and end, layout, commands, mixer watch and start-up.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTest>

#include "gui/player/MainDialog.h"
#include "gui/player/PanelDisplay.h"
#include "gui/player/PlayerFixture.h"
#include "gui/player/ProfileSettings.h"
#include "gui/skin/BitmapSlider.h"
#include "gui/skin/SkinButton.h"
#include "gui/skin/SkinResources.h"
#include "gui/views/TrackListCtrl.h"

namespace pd::test {
namespace {

// ApplyStartSettings applies the stored level and mute to the mixer and remembers the system's
// values; SaveEndSettings stores what the user leaves and then puts the system's values back.
TEST(ProfileSettings, VolumeAndMuteRulesAtStartAndEnd) {
    EnsureApp();
    struct Case {
        const char* name;
        bool readable;
        int startPercent;
        bool startMuted;
        int storedLevel;  // -1: absent
        int storedMute;
        int percentAfterStart;
        bool mutedAfterStart;
        int endPercent;  // what the user leaves the mixer at
        int savedLevel;  // -1: left as it was
    } cases[] = {
        {"absent level takes the mixer's", true, 55, false, -1, 0, 55, false, 55, 6},
        {"level 0", true, 40, false, 0, 0, 0, false, 5, 0},
        {"stored mute applied", true, 50, false, 3, 1, 28, true, 28, 3},
        {"system muted keeps its mute", true, 50, true, 3, 0, 28, true, 28, 3},
        {"no mixer", false, 0, false, 4, 0, 0, false, 0, 4},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        QSettings settings(QString::fromStdString(dir / "s.ini"), QSettings::IniFormat);
        if (c.storedLevel >= 0) settings.setValue("Profile/Master Volume", c.storedLevel);
        settings.setValue("Profile/Master Mute", c.storedMute);
        FakeMixer device;
        device.hasVolume = device.hasMute = c.readable;
        MasterMixer mixer(device);
        // The raw mixer range is 0..65535, so 55 percent is 65535 * 55 / 100 = 36044.
        device.raw = 65535LL * c.startPercent / 100;
        device.muted = c.startMuted;
        StartMixerState start = ApplyStartSettings(mixer, settings);
        uint32_t percent = 0;
        if (c.readable) {
            ASSERT_TRUE(mixer.GetVolumePercent(percent));
            EXPECT_EQ(int(percent), c.percentAfterStart) << c.name;
            EXPECT_EQ(device.muted, c.mutedAfterStart) << c.name;
            EXPECT_EQ(start.startVolume, c.startPercent) << c.name;
            mixer.SetVolumePercent(c.endPercent);
        } else {
            // When the mixer cannot be read, the start state records -1 instead of a start volume.
            EXPECT_EQ(start.startVolume, -1);
        }
        // The mute is taken before saving because SaveEndSettings restores the system's own mute,
        // which the checks after it expect.
        bool mutedAtEnd = device.muted;
        SaveEndSettings(mixer, settings, start);
        EXPECT_EQ(settings.value("Profile/Master Volume").toInt(), c.savedLevel) << c.name;
        EXPECT_EQ(settings.value("Profile/Master Mute").toInt(), mutedAtEnd ? 1 : 0) << c.name;
        if (c.readable) {
            ASSERT_TRUE(mixer.GetVolumePercent(percent));
            EXPECT_EQ(int(percent), c.startPercent) << c.name;  // the system's value is back
            EXPECT_EQ(device.muted, c.startMuted) << c.name;
        }
        // The kana mode entry is written in every case, even when no mixer was readable.
        EXPECT_TRUE(settings.contains("Profile/Kana Mode"));
    }
}

TEST(ProfileSettings, PackageTypeIsRegisteredOnlyWhenMissing) {
    EnsureApp();
    TempDir dir;
    QString home = QString::fromStdString(dir / "data");
    // The first call writes the mime package file and returns true; the second finds it there and
    // returns false.
    EXPECT_TRUE(RegisterPackageType(home));
    EXPECT_TRUE(QFile::exists(home + "/mime/packages/pocketdeck-qkx.xml"));
    EXPECT_FALSE(RegisterPackageType(home));
}

// "COL_WIDTH1" as people write it into the settings file by hand, read back as the track
// list's column widths (-1: the column is hidden). Defaults are string 10246.
TEST(ProfileSettings, ColumnWidthsInEveryFormTheFileCanHold) {
    ScopedModule module;
    struct Case {
        const char* line;  // the entry in [Profile]; nullptr: absent
        std::vector<int> widths;
    } cases[] = {
        {nullptr, {40, 160, 66, 112, 62}},
        {"COL_WIDTH1=40,120,60,110,70", {40, 120, 60, 110, 70}},        // read as a list
        {"COL_WIDTH1=\"40,120,60,110,70\"", {40, 120, 60, 110, 70}},  // read as one text
        {"COL_WIDTH1=30, -1, 60, 90, 50", {30, -1, 60, 90, 50}},        // spaces, a hidden column
        {"COL_WIDTH1=\"30,-1\"", {30, -1, -1, -1, -1}},                 // the last one reused
        {"COL_WIDTH1=55", {55, 55, 55, 55, 55}},
        {"COL_WIDTH1=40,x,60,110,70", {40, 0, 60, 110, 70}},  // no number: zero wide, present
        {"COL_WIDTH1=", {40, 160, 66, 112, 62}},
        // Values that are no width text at all are ignored.
        {"COL_WIDTH1=@Rect(1 2 3 4)", {40, 160, 66, 112, 62}},
        {"COL_WIDTH1=@Size(40 120)", {40, 160, 66, 112, 62}},
        {"COL_WIDTH1=40,@Point(1 2),60", {40, 160, 66, 112, 62}},
        {"COL_WIDTH1=@ByteArray(40,120)", {40, 160, 66, 112, 62}},
    };
    for (const Case& c : cases) {
        std::string label = c.line ? c.line : "(absent)";
        TempDir dir;
        std::string path = dir / "s.ini";
        // The Master Volume line comes first, so the [Profile] group exists in every case,
        // including the one with no COL_WIDTH1 entry.
        std::string text = "[Profile]\nMaster Volume=5\n";
        if (c.line) text += std::string(c.line) + "\n";
        writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
        QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
        TrackListCtrl list(nullptr, nullptr, ColumnWidthsSetting(settings));
        std::vector<int> widths;
        // A column with a negative list column is hidden and is recorded as -1 whatever width it
        // carries.
        for (const ColumnEntry& e : list.columns()) widths.push_back(e.listColumn < 0 ? -1 : e.width);
        EXPECT_EQ(widths, c.widths) << label;
        int shown = 0;
        // Only non-negative widths are shown columns; "30,-1" gives 30 followed by four hidden
        // columns, so the model has one column.
        for (int w : c.widths) shown += w >= 0;
        EXPECT_EQ(list.model()->columnCount(), shown) << label;
    }
}

TEST(MainDialog, BuildsTheSkinnedWindowFromItsTemplate) {
    PlayerFixture f({{"One"}, {"Two"}});
    MainDialog& w = f.window();
    EXPECT_TRUE(w.initialised());
    // The window takes the size of the background bitmap.
    EXPECT_EQ(w.size(), SkinBitmap("IDB_S_BACK").size());
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.windowTitle(), "Tavelle Pocketdeck");
    EXPECT_EQ(w.property("QX2_Pocketdeck").toInt(), 1);
    // With no layout given, the fixture window uses style 3 with the panel at (18, 44) and no
    // slider.
    EXPECT_EQ(w.panelStyle(), 3);
    EXPECT_EQ(w.panel()->pos(), QPoint(18, 44));
    EXPECT_EQ(w.slider(), nullptr);
    // Each of these buttons must have its images, and its tool tip must be the string that
    // toolTipId maps its id to.
    for (int id : {1000, 1005, 1010, 1015, 1020, 1025, 1030, 1035, 1040, 1045, 2021, 4002}) {
        SkinButton* b = f.core().button(id);
        ASSERT_NE(b, nullptr) << id;
        EXPECT_TRUE(b->hasImages()) << id;
        EXPECT_EQ(b->toolTip(), SkinString(MainDialog::toolTipId(id))) << id;
    }
    // The edit window's key (4003) answers with string 10458, which names what it opens.
    SkinButton* edit = f.core().button(4003);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(MainDialog::toolTipId(4003), 10458);
    EXPECT_EQ(edit->toolTip(), "Edit tracks");
    EXPECT_EQ(f.core().button(1005)->pos(), QPoint(274, 48));
    EXPECT_FALSE(f.list().isVisible());
    EXPECT_EQ(f.list().rowCount(), 2);
}

TEST(MainDialog, PanelStyleOneHasTheVolumeSliderWhichUnmutes) {
    PlayerFixture f({{"One"}}, "1 47 160");
    MainDialog& w = f.window();
    ASSERT_NE(w.slider(), nullptr);
    // Under the strip's right end, clear of the transport keys above it.
    EXPECT_EQ(w.slider()->geometry(), QRect(383, 192, 40, 20));
    for (SkinButton* b : w.findChildren<SkinButton*>())
        if (b->isVisible()) EXPECT_FALSE(b->geometry().intersects(w.slider()->geometry()));
    EXPECT_EQ(w.panel()->geometry().topLeft(), QPoint(47, 160));
    // A muted mixer is unmuted by moving the slider, and the mute button then shows its normal
    // image.
    f.mixer().muted = true;
    f.core().SliderMoved(9);
    EXPECT_FALSE(f.mixer().muted);
    EXPECT_EQ(f.master().GetVolumeLevel(), 9);
    EXPECT_TRUE(SameImage(f.core().button(1035)->image(SkinButton::Look::Normal),
                          SkinBitmap("IDB_S_MUTE_N")));
}

TEST(MainDialog, MixerWatchFollowsChangesMadeElsewhere) {
    for (const char* layout : {"1 47 160", "3 18 44"}) {
        PlayerFixture f({{"One"}}, layout);
        f.master().SetVolumePercent(MasterMixer::PercentForLevel(9));
        f.mixer().muted = true;
        // watchMixer reads the level and mute that were changed on the mixer directly and carries
        // them to the panel, the slider when the style has one, and the mute button's image.
        f.window().watchMixer();
        EXPECT_EQ(f.core().panel()->volumeLevel(), 9) << layout;
        if (f.window().slider()) EXPECT_EQ(f.window().slider()->GetPos(), 9);
        EXPECT_TRUE(SameImage(f.core().button(1035)->image(SkinButton::Look::Normal),
                              SkinBitmap("IDB_S_MUTE_S")))
            << layout;
    }
}

// A window whose mixer opens after the first paint leaves the mixer alone while it is built
// and shows, applies the start rules once it is open, and still puts the system's values back
// when it closes before the mixer ever opened.
TEST(MainDialog, MixerOpenedLaterIsUntouchedUntilOpenAndRestoredAtEnd) {
    for (bool opens : {true, false}) {
        // With MixerStart::Later the mixer counts as not open until MixerOpened is called.
        PlayerFixture f({{"One"}}, "1 47 160", {}, 2, MainDialog::MixerStart::Later);
        f.mixer().raw = 65535LL * 37 / 100;  // level 4
        f.window().show();
        // Gives the window time to show and paint; not a single volume or mute write may reach the
        // mixer during that time.
        QTest::qWait(20);
        EXPECT_EQ(f.mixer().volumeSets, 0) << opens;
        EXPECT_EQ(f.mixer().muteSets, 0) << opens;
        if (opens) {
            f.window().MixerOpened();
            // A second MixerOpened must not apply the start rules again, so one volume write is
            // the total.
            f.window().MixerOpened();  // once only
            EXPECT_EQ(f.mixer().volumeSets, 1);
            EXPECT_EQ(f.core().panel()->volumeLevel(), 4);
            EXPECT_EQ(f.window().slider()->GetPos(), 4);
            f.master().SetVolumePercent(MasterMixer::PercentForLevel(9));
        }
        f.destroyWindow();
        // Closing saves the level the user left (9) when the mixer had opened, otherwise the level
        // read from the mixer (4); both times the system's 37 percent is set back.
        EXPECT_EQ(f.settings().value("Profile/Master Volume").toInt(), opens ? 9 : 4) << opens;
        uint32_t percent = 0;
        ASSERT_TRUE(f.master().GetVolumePercent(percent));
        EXPECT_EQ(percent, 37u) << opens;  // the system's start value is back
    }
}

TEST(MainDialog, EscapeStopsPlaybackAndEndsTheWindow) {
    PlayerFixture f({{"One"}, {"Two"}});
    f.window().show();
    f.core().Play(true);
    ASSERT_EQ(f.core().state(), PlayerCore::Playing);
    // Escape stops playback, clears the playing row and closes the window as rejected.
    QTest::keyClick(&f.window(), Qt::Key_Escape);
    EXPECT_EQ(f.core().state(), PlayerCore::Stopped);
    EXPECT_EQ(f.list().playingRow(), -1);
    EXPECT_FALSE(f.window().isVisible());
    EXPECT_EQ(f.window().result(), QDialog::Rejected);
}

TEST(MainDialog, TrackEndedEventPostedToTheWindowAdvances) {
    PlayerFixture f({{"One"}, {"Two"}});
    f.select({0, 1});
    f.core().Play(true);
    // Playing the first selected track to its end moves playback on to row 1.
    ASSERT_TRUE(f.playToEnd());
    EXPECT_EQ(f.list().playingRow(), 1);
    // An end that belongs to an earlier play is dropped.
    QCoreApplication::postEvent(&f.window(), new TrackEndedEvent(f.core().playCount() - 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.list().playingRow(), 1);
    EXPECT_EQ(f.core().state(), PlayerCore::Playing);
    f.core().Stop(true);
}

TEST(MainDialog, KanaCommandsDoNothingOutsideLanguageTwo) {
    PlayerFixture f({{"One"}, {"Two"}});
    f.core().Play(true);
    // Commands 10295 and 10296 neither stop playback nor change the kana mode from 1.
    f.window().command(10295);
    f.window().command(10296);
    EXPECT_EQ(f.core().state(), PlayerCore::Playing);
    EXPECT_EQ(kanaMode(), 1);
    f.core().Stop(true);
}

TEST(MainDialog, RefusedCommandLinePackageStillFinishesTheStart) {
    // An argument that is not a usable package shows message 10320, and the start still goes on to
    // load the list and mark the window.
    PlayerFixture f({{"One"}, {"Two"}}, {}, QStringList{"/nowhere/notes.txt"});
    ASSERT_FALSE(f.messages().shown.empty());
    EXPECT_EQ(f.messages().texts().back(), SkinString(10320).toStdString());
    EXPECT_TRUE(f.window().initialised());
    EXPECT_EQ(f.list().rowCount(), 2);
    EXPECT_EQ(f.window().property("QX2_Pocketdeck").toInt(), 1);
}

TEST(MainDialog, TwoArgumentsAreIgnored) {
    // Two arguments are ignored as a whole: no message is shown and the list is loaded as usual.
    PlayerFixture f({{"One"}}, {}, QStringList{"a.QKX", "b.QKX"});
    EXPECT_TRUE(f.messages().shown.empty());
    EXPECT_EQ(f.list().rowCount(), 1);
}

}  // namespace
}  // namespace pd::test

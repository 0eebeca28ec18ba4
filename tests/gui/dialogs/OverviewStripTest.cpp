// The overview strip under the edit window's list: a click moves where playback starts, its
// keys step through the track, screen readers get a time, and its wave is computed from the
// track, kept by the track's identity, never shown for another track in the same number.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QImage>
#include <QTest>

#include "gui/dialogs/CEditDlg.h"
#include "gui/player/PlayerFixture.h"
#include "gui/views/OverviewStrip.h"
#include "operations/OverviewCache.h"
#include "operations/ResumeStore.h"
#include "storage/StoreTransaction.h"
#include "storage/VoiceCard.h"

namespace pd::test {
namespace {

constexpr uint32_t kTrackMs = 40000;

class OverviewStripTest : public ::testing::Test {
protected:
    OverviewStripTest() : fx_({{"Long", kTrackMs}, {"Other", kTrackMs}}, {}, {}, 41) {}
    std::unique_ptr<CEditDlg> open() {
        auto dlg = std::make_unique<CEditDlg>(fx_.core(), &fx_.window());
        dlg->show();
        dlg->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        return dlg;
    }
    // Where the playback worker started the decoder after the latest start (it starts it on
    // its own thread, so this waits for the next one).
    uint32_t nextStart() {
        for (int i = 0; i < 400 && fx_.decoder().startList().size() <= starts_; ++i) fx_.pump();
        auto starts = fx_.decoder().startList();
        if (starts.size() <= starts_) return 0xFFFFFFFFu;
        starts_ = starts.size();
        return starts.back();
    }
    size_t starts_ = 0;
    // Waits until the strip's worker has finished the shown track's envelope.
    bool waitForWave(OverviewStrip* strip) {
        for (int i = 0; i < 500; ++i) {
            strip->refresh();
            if (strip->envelope().complete && !strip->computing()) return true;
            QTest::qWait(10);
        }
        return false;
    }

    PlayerFixture fx_;
};

TEST_F(OverviewStripTest, AClickAtAQuarterStartsPlaybackAtAQuarterOfTheTrack) {
    auto dlg = open();
    fx_.select({0});
    OverviewStrip* strip = dlg->overviewStrip();
    ASSERT_TRUE(strip);
    strip->refresh();
    ASSERT_EQ(strip->durationMs(), kTrackMs);
    // Stopped: the click says where Play starts.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() / 4, strip->height() / 2));
    EXPECT_NEAR(double(strip->value()), kTrackMs / 4.0, 50);
    fx_.core().Play(true);
    ASSERT_EQ(fx_.core().state(), PlayerCore::Playing);
    EXPECT_NEAR(double(nextStart()), kTrackMs / 4.0, 50);
    // Playing: a click jumps there at once.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() * 3 / 4, strip->height() / 2));
    EXPECT_EQ(fx_.core().state(), PlayerCore::Playing);
    EXPECT_NEAR(double(nextStart()), kTrackMs * 3 / 4.0, 50);
    fx_.core().Stop(true);
    // The pick is used once: the next Play starts from the beginning again (no resume
    // points are kept in this fixture).
    fx_.core().Play(true);
    EXPECT_EQ(nextStart(), 0u);
    fx_.core().Stop(true);
}

TEST_F(OverviewStripTest, KeysStepThroughTheTrackAndScreenReadersGetATime) {
    auto dlg = open();
    fx_.select({0});
    OverviewStrip* strip = dlg->overviewStrip();
    strip->refresh();
    strip->setFocus();
    ASSERT_TRUE(strip->hasFocus());
    struct Step {
        Qt::Key key;
        int ms;
    } steps[] = {{Qt::Key_Right, 5000},     {Qt::Key_Right, 10000}, {Qt::Key_Left, 5000},
                 {Qt::Key_PageUp, 35000},   {Qt::Key_PageUp, 40000}, {Qt::Key_PageDown, 10000},
                 {Qt::Key_End, 40000},      {Qt::Key_Right, 40000}, {Qt::Key_Home, 0},
                 {Qt::Key_Left, 0}};
    TrackHolder track;
    ASSERT_TRUE(fx_.core().OverviewTrack(track));
    for (const Step& s : steps) {
        QTest::keyClick(strip, s.key);
        EXPECT_EQ(strip->value(), s.ms) << s.key;
        EXPECT_EQ(fx_.core().OverviewPositionMs(track), uint32_t(s.ms)) << s.key;
    }
    EXPECT_EQ(fx_.core().state(), PlayerCore::Stopped);  // the keys never start playback

    QTest::keyClick(strip, Qt::Key_PageUp);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(strip);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Slider);
    EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(a->text(QAccessible::Value), "0:30 of 0:40");
    ASSERT_TRUE(a->valueInterface());
    EXPECT_EQ(a->valueInterface()->currentValue().toInt(), 30);
    EXPECT_EQ(a->valueInterface()->maximumValue().toInt(), 40);
}

TEST_F(OverviewStripTest, TheWaveIsComputedKeptAndNeverShownForAnotherTrackInTheSameNumber) {
    ResumeStore resume((fx_.dir() / "player.resume"));
    fx_.core().SetResumeStore(&resume);
    {
        auto dlg = open();
        fx_.select({0});
        OverviewStrip* strip = dlg->overviewStrip();
        ASSERT_TRUE(waitForWave(strip));
        EXPECT_FALSE(strip->envelope().empty());
        EXPECT_NEAR(strip->envelope().coveredMs(), kTrackMs, 200);
        const std::string key = strip->trackKey();
        // The finished wave is in the cache beside the resume file, never in the store.
        OverviewCache cache(fx_.dir() / "player.overview");
        PeakEnvelope kept;
        ASSERT_TRUE(cache.Find(key, kept));
        EXPECT_EQ(kept.peaks, strip->envelope().peaks);

        // Another recording takes the same MOB number (its record differs): no old wave.
        VoiceFolder* folder = fx_.core().currentFolder();
        const int mob = folder->numberAt(0);
        {
            StoreTransaction door(cardRootOf(folder->folderPath()), {folder},
                                  StoreTransaction::Stale::Reload);
            folder->setDate(mob, 2026, 1, 2, 3, 4, 5);
        }
        strip->refresh();
        EXPECT_NE(strip->trackKey(), key);
        EXPECT_FALSE(strip->envelope().complete && strip->envelope().peaks == kept.peaks);
        ASSERT_TRUE(waitForWave(strip));
    }
    // Opened again: the wave of a known track shows at once, from the cache.
    auto dlg = open();
    fx_.select({0});
    dlg->overviewStrip()->refresh();
    EXPECT_TRUE(dlg->overviewStrip()->envelope().complete);
    EXPECT_FALSE(dlg->overviewStrip()->computing());
    fx_.core().SetResumeStore(nullptr);
}

TEST_F(OverviewStripTest, ShowsWhereTheListenerStoppedAndWhatWasHeard) {
    ResumeStore resume("");
    fx_.core().SetResumeStore(&resume);
    auto dlg = open();
    fx_.select({0});
    TrackHolder track;
    ASSERT_TRUE(fx_.core().OverviewTrack(track));
    // Stopped at 20 s last time: resuming starts 2 s earlier, and that is the mark.
    resume.RecordStop(ResumeStore::KeyOf(track.folder->folderPath(), track.mob, track.info), 20000,
                      kTrackMs);
    OverviewStrip* strip = dlg->overviewStrip();
    strip->refresh();
    EXPECT_EQ(strip->value(), 18000);  // where Play will start
    const OverviewColours c;
    const RgbaImage& picture = strip->render(1);
    const int mark = OverviewXOf(18000, picture.width, kTrackMs);
    EXPECT_EQ(picture.rgbAt(mark - 5, picture.height - 1), c.heardBar);  // heard up to there
    EXPECT_NE(picture.rgbAt(mark + 20, picture.height - 1), c.heardBar);
    EXPECT_EQ(picture.rgbAt(mark - 2, 0), c.resume);  // the notch at the top
    // The play position covers the line itself; heard to the end, all of it is heard.
    resume.RecordEnded(ResumeStore::KeyOf(track.folder->folderPath(), track.mob, track.info));
    strip->refresh();
    EXPECT_EQ(strip->value(), 0);
    EXPECT_EQ(strip->render(1).rgbAt(picture.width - 5, picture.height - 1), c.heardBar);
    fx_.core().SetResumeStore(nullptr);
}

TEST_F(OverviewStripTest, PaintsCrispAtBothScalesInTheSkinColours) {
    auto dlg = open();
    fx_.select({0});
    OverviewStrip* strip = dlg->overviewStrip();
    ASSERT_TRUE(waitForWave(strip));
    const OverviewColours c;
    for (int scale : {1, 2}) {
        const RgbaImage& picture = strip->render(scale);
        ASSERT_EQ(picture.width, strip->width() * scale);
        ASSERT_EQ(picture.height, strip->height() * scale);
        int wave = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const uint32_t p = picture.rgbAt(x, y);
                ASSERT_TRUE(p == c.background || p == c.wave || p == c.position ||
                            p == c.skipped || p == c.resume || p == c.heardWave)
                    << scale << ": " << x << "," << y;
                wave += p == c.wave;
            }
        EXPECT_GT(wave, picture.width);  // the track's sound is drawn
    }
    QImage grabbed = strip->grab().toImage();
    EXPECT_EQ(grabbed.size(), strip->size() * grabbed.devicePixelRatio());
}

}  // namespace
}  // namespace pd::test

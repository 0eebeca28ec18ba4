// Press-and-hold buttons and the bitmap volume slider.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "gui/player/PanelDisplay.h"
#include "gui/player/PlayerFixture.h"
#include "gui/skin/BitmapSlider.h"
#include "gui/skin/HoldButton.h"

namespace pd::test {
namespace {

// From level 2, a hold of about 1.1 s ends at level 7. From level 8 it stops at 11, which is the
// top. Each case builds its own fixture, so the volume never carries over between cases.
TEST(HoldButton, HoldingVolumeUpRaisesFourLevelsASecondUpToEleven) {
    struct Case {
        int startLevel, expected;
    } cases[] = {{2, 7}, {8, 11}};
    for (const Case& c : cases) {
        PlayerFixture f({{"One"}});
        f.master().SetVolumePercent(MasterMixer::PercentForLevel(c.startLevel));
        auto* up = qobject_cast<HoldButton*>(f.core().button(1045));
        ASSERT_NE(up, nullptr);
        // beginHold and endHold drive the hold directly, without mouse events.
        up->beginHold();
        QTest::qWait(1100);
        up->endHold();
        EXPECT_EQ(f.master().GetVolumeLevel(), c.expected) << "from " << c.startLevel;
        // The panel display must show the same level as the mixer.
        EXPECT_EQ(f.core().panel()->volumeLevel(), c.expected);
    }
}

TEST(HoldButton, KeysHoldAndReleaseLikeTheMouse) {
    PlayerFixture f({{"One"}});
    f.master().SetVolumePercent(MasterMixer::PercentForLevel(5));
    auto* down = qobject_cast<HoldButton*>(f.core().button(1040));
    ASSERT_NE(down, nullptr);
    down->setFocus();
    // Pressing and releasing Space holds and releases the button. A single short press from level
    // 5 lowers the volume by one, to 4.
    QTest::keyPress(down, Qt::Key_Space);
    EXPECT_TRUE(down->held());
    QTest::keyRelease(down, Qt::Key_Space);
    EXPECT_FALSE(down->held());
    EXPECT_EQ(f.master().GetVolumeLevel(), 4);
}

TEST(HoldButton, ReleasingFastForwardRestoresThePlayPictureAndNormalPlay) {
    PlayerFixture f({{"One", 60000}, {"Two", 60000}});
    f.select({0});
    f.core().Play(true);
    auto* ff = qobject_cast<HoldButton*>(f.core().button(1020));
    ASSERT_NE(ff, nullptr);
    // While fast-forward is held, cue mode is 1 and the panel shows picture 4.
    ff->beginHold();
    EXPECT_EQ(f.core().engine().CueMode(), 1);
    EXPECT_EQ(f.core().panel()->transportPicture(), 4);
    // The track changes mid-hold, and releasing the button must still restore cue mode 0 and
    // picture 1.
    f.core().NextTrack();  // the track changes while the button is held
    ff->endHold();
    EXPECT_EQ(f.core().engine().CueMode(), 0);
    EXPECT_EQ(f.core().panel()->transportPicture(), 1);
    f.core().Stop(true);
}

TEST(BitmapSlider, ClickAtTheFarRightOfTheChannelSetsTheMaximum) {
    ScopedModule module;
    ASSERT_TRUE(module.ok());
    QWidget parent;
    // Every slider test uses control id 378 and skin style 2, with an empty channel rectangle and
    // a range of 0 to 11.
    BitmapSlider slider(&parent, 378);
    ASSERT_TRUE(slider.LoadSkin(2));
    slider.SetChannel(QRect(0, 0, 0, 0), false, true);
    slider.SetRange(0, 11);
    slider.SetPos(3);
    parent.show();
    QSignalSpy spy(&slider, &BitmapSlider::scrolled);
    // A click on the rightmost pixel jumps straight to 11. It emits exactly two signals:
    // ThumbPosition carrying 11, then EndScroll.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(slider.width() - 1, 10));
    EXPECT_EQ(slider.GetPos(), 11);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toInt(), BitmapSlider::ThumbPosition);
    EXPECT_EQ(spy[0][1].toInt(), 11);
    EXPECT_EQ(spy[1][0].toInt(), BitmapSlider::EndScroll);
}

TEST(BitmapSlider, RangePositionAndThumbPlacement) {
    ScopedModule module;
    QWidget parent;
    BitmapSlider slider(&parent, 378);
    ASSERT_TRUE(slider.LoadSkin(2));
    slider.SetChannel(QRect(0, 0, 0, 0), false, true);
    slider.SetRange(0, 11);
    // A range of 0 to 11 gives a page size of 2. Out-of-range positions are clamped: 20 becomes 11
    // with the thumb at the right edge, and -3 becomes 0 with the thumb at the left edge.
    EXPECT_EQ(slider.pageSize(), 2);
    slider.SetPos(20);
    EXPECT_EQ(slider.GetPos(), 11);
    EXPECT_EQ(slider.thumbRect().right(), slider.width() - 1);
    slider.SetPos(-3);
    EXPECT_EQ(slider.GetPos(), 0);
    EXPECT_EQ(slider.thumbRect().left(), 0);
    // A range whose minimum equals its maximum disables the slider.
    slider.SetRange(4, 4);
    EXPECT_FALSE(slider.isEnabled());
}

TEST(BitmapSlider, DraggingTheThumbTracksThenReportsThePosition) {
    ScopedModule module;
    QWidget parent;
    BitmapSlider slider(&parent, 378);
    ASSERT_TRUE(slider.LoadSkin(2));
    slider.SetChannel(QRect(0, 0, 0, 0), false, true);
    slider.SetRange(0, 11);
    slider.SetPos(0);
    parent.show();
    QSignalSpy spy(&slider, &BitmapSlider::scrolled);
    QPoint grip = slider.thumbRect().center();
    QTest::mousePress(&slider, Qt::LeftButton, {}, grip);
    ASSERT_TRUE(slider.isDragging());
    // The move event reports the left button as held, so the slider treats it as a drag that
    // started on the thumb.
    QMouseEvent move(QEvent::MouseMove, QPointF(slider.width() / 2, 10),
                     slider.mapToGlobal(QPointF(slider.width() / 2, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&slider, &move);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 2, 10));
    // The signals begin with ThumbTrack while dragging, and end with ThumbPosition followed by
    // EndScroll. The release at mid-width must leave the position strictly between 3 and 8.
    ASSERT_GE(spy.count(), 3);
    EXPECT_EQ(spy.first()[0].toInt(), BitmapSlider::ThumbTrack);
    EXPECT_EQ(spy[spy.count() - 2][0].toInt(), BitmapSlider::ThumbPosition);
    EXPECT_EQ(spy.last()[0].toInt(), BitmapSlider::EndScroll);
    EXPECT_GT(slider.GetPos(), 3);
    EXPECT_LT(slider.GetPos(), 8);
}

TEST(BitmapSlider, WithoutASkinItIgnoresTheMouse) {
    // No skin module is loaded and LoadSkin is never called, so a click at the right edge emits
    // nothing and the position stays at 0.
    EnsureApp();
    QWidget parent;
    BitmapSlider slider(&parent, 378);
    slider.resize(40, 20);
    slider.SetRange(0, 11);
    QSignalSpy spy(&slider, &BitmapSlider::scrolled);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(39, 10));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(slider.GetPos(), 0);
}

}  // namespace
}  // namespace pd::test

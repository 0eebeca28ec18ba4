// The front panel's times, meter and title marquee.
#include <gtest/gtest.h>

#include <QWidget>

#include "gui/UiSupport.h"
#include "gui/player/PanelDisplay.h"

namespace pd::test {
namespace {

// Before any total is known the time shows zeros; with a total of 60, a time of 75 is shown as 60;
// a time of -1, or any time once the total is -1, shows dashes; 3723 s is 1 h 2 min 3 s.
TEST(PanelDisplay, TimeIsClampedToTheTotalShown) {
    ScopedModule module;
    QWidget window;
    // The arguments after the parent are the style and, as the geometry test shows, the top-left
    // position.
    PanelDisplay panel(&window, 3, 0, 0);
    panel.ShowTime(75);
    EXPECT_EQ(panel.currentTimeText(), "00:00:00");  // no total yet
    panel.ShowTitleAndTotal(60, "Title");
    panel.ShowTime(75);
    EXPECT_EQ(panel.currentTimeText(), "00:01:00");
    EXPECT_EQ(panel.totalTimeText(), "00:01:00");
    panel.ShowTime(-1);
    EXPECT_EQ(panel.currentTimeText(), "--:--:--");
    panel.ShowTitleAndTotal(-1, "");
    panel.ShowTime(5);
    EXPECT_EQ(panel.currentTimeText(), "--:--:--");
    panel.ShowTitleAndTotal(3723, "Long");
    EXPECT_EQ(panel.totalTimeText(), "01:02:03");
}

// Full scale gives 45 segments in style 1, 19 in style 2 and 11 in style 3; in style 1 a peak of
// 1000 lights one segment, 1024 lights two and 728 lights none.
TEST(PanelDisplay, LevelMeterSegmentsByStyle) {
    struct Case {
        int style, peak, segments;
    } cases[] = {
        {1, 0, 0},     {1, 1000, 1}, {1, 1024, 2},  {1, 32767, 45}, {1, 728, 0},
        {2, 1024, 1},  {2, 1725, 2}, {2, 32767, 19}, {3, 1023, 0},  {3, 2979, 2},
        {3, 32768, 11},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PanelDisplay::LevelSegments(c.style, c.peak), c.segments)
            << "style " << c.style << " peak " << c.peak;
}

TEST(PanelDisplay, LongTitleScrollsOneCharacterASecondAndStartsOverAfterThreeBlanks) {
    ScopedModule module;
    QWidget window;
    PanelDisplay panel(&window, 3, 0, 0);
    const QString title = "ABCDEFGHIJKLMNOPQRST";  // 20 characters, field of 16
    panel.ShowTitle(title);
    // Ten ticks make one second of the marquee.
    auto second = [&] {
        for (int i = 0; i < 10; ++i) panel.tick();
    };
    EXPECT_EQ(panel.titlePiece(), "ABCDEFGHIJKLMNOP");
    // The title starts to move only in the second second after it changes, so after two seconds
    // the offset is 1.
    second();  // the first second after a change keeps the start
    EXPECT_EQ(panel.titlePiece(), "ABCDEFGHIJKLMNOP");
    second();
    EXPECT_EQ(panel.titlePiece(), "BCDEFGHIJKLMNOPQ");
    // These 19 seconds bring the offset from 1 to 20, past the last of the 20 characters, so three
    // blanks come first and then the start of the title again.
    for (int s = 2; s <= 20; ++s) second();
    EXPECT_EQ(panel.titlePiece(), "   ABCDEFGHIJKLM");
    second();
    second();
    EXPECT_EQ(panel.titlePiece(), " ABCDEFGHIJKLMNO");
    // The cycle is 23 steps long, the 20 characters plus 3 blanks, so offset 23 shows the start
    // once more.
    second();  // after the last character and three blanks it starts over
    EXPECT_EQ(panel.titlePiece(), "ABCDEFGHIJKLMNOP");
    second();
    EXPECT_EQ(panel.titlePiece(), "BCDEFGHIJKLMNOPQ");
}

// Five characters fit in the field, so 50 ticks leave the offset at 0.
TEST(PanelDisplay, ShortTitleStandsStill) {
    ScopedModule module;
    QWidget window;
    PanelDisplay panel(&window, 1, 0, 0);
    panel.ShowTitle("Short");
    for (int i = 0; i < 50; ++i) panel.tick();
    EXPECT_EQ(panel.titlePiece(), "Short");
    EXPECT_EQ(panel.scrollOffset(), 0);
}

// After three ticks with picture 4, style 3 is on frame 3, while style 2 shows picture 0 for it
// instead; moving style 3 to picture 1 sets its frame back to 0.
TEST(PanelDisplay, TransportAnimationRunsOnlyInStyleThreeForCueing) {
    ScopedModule module;
    QWidget window;
    PanelDisplay three(&window, 3, 0, 0), two(&window, 2, 0, 0);
    three.ShowTransportIcon(4);
    two.ShowTransportIcon(4);
    for (int i = 0; i < 3; ++i) {
        three.tick();
        two.tick();
    }
    EXPECT_EQ(three.transportPicture(), 4);
    EXPECT_EQ(three.animationFrame(), 3);
    EXPECT_EQ(two.transportPicture(), 0);
    three.ShowTransportIcon(1);
    three.tick();
    EXPECT_EQ(three.animationFrame(), 0);
}

// The panel is 128×144 at the given position, whatever the window size; the track numbers change
// only the region at 53,7 of 36×9, and the bottom strip from y 100 stays the same.
TEST(PanelDisplay, TakesTheSizeOfItsBackgroundAndDrawsTheTrackNumber) {
    ScopedModule module;
    ASSERT_TRUE(module.ok()) << module.error();
    QWidget window;
    window.resize(471, 249);
    PanelDisplay panel(&window, 3, 18, 44);
    EXPECT_EQ(panel.geometry(), QRect(18, 44, 128, 144));
    panel.ShowTrackNumbers(0, 0);
    QImage hyphens = panel.grab().toImage();
    panel.ShowTrackNumbers(7, 9);
    QImage seven = panel.grab().toImage();
    EXPECT_NE(hyphens.copy(53, 7, 36, 9), seven.copy(53, 7, 36, 9));
    EXPECT_EQ(hyphens.copy(0, 100, 128, 44), seven.copy(0, 100, 128, 44));
}

}  // namespace
}  // namespace pd::test

/*
 * Checks how a SkinButton gets its four looks (normal, pressed, focused, disabled) from an image
 * source, a caption or numbered bitmaps, and how its current look follows hover, press and enabled
 * state. Several helpers are covered alongside it: layout-text parsing, a MyDialog built from a
 * template id, popup menus loaded by id, and BitmapToRegion, which turns the pixels that differ
 * from a key colour into a region. The fixture loads the skin resource module before each test,
 * because the SkinBitmap lookups that the expectations compare against depend on it.
 */
#include "gui/skin/SkinLayout.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "gui/UiSupport.h"
#include "gui/skin/BitmapToRegion.h"
#include "gui/skin/DialogTemplate.h"
#include "gui/skin/MyDialog.h"
#include "gui/skin/SkinButton.h"
#include "gui/skin/SkinResources.h"

namespace pd {
namespace {

using Look = SkinButton::Look;
using test::SameImage;
using test::ScopedModule;

class SkinLayoutTest : public ::testing::Test {
protected:
    // A failed module load stops the test here with the module's own error text, instead of
    // surfacing later as image mismatches.
    void SetUp() override { ASSERT_TRUE(module_.ok()) << module_.error(); }
    ScopedModule module_;
};

// A key with an image source decodes its normal look at once (its size) and each other look
// once, when it is first painted in that look; setImages afterwards replaces the source.
TEST_F(SkinLayoutTest, ImageSourceDecodesEachLookOnceWhenFirstShown) {
    QWidget window;
    window.resize(200, 100);
    auto* button = new SkinButton(&window, 1005);
    std::vector<Look> asked;
    // Each pixmap is 30 plus the look's enum value wide, so its width shows which look was
    // decoded; the checks below show Normal as 30 wide and Pressed as 31.
    button->setImageSource([&](Look look) {
        asked.push_back(look);
        QPixmap p(30 + static_cast<int>(look), 20);
        p.fill(Qt::red);
        return p;
    });
    // Setting the source decodes the normal look at once, before anything is shown.
    EXPECT_EQ(asked, std::vector<Look>{Look::Normal});
    button->sizeToImage();
    EXPECT_EQ(button->size(), QSize(30, 20));
    // With focus allowed, showing the window could paint the Focused look and add it to the list.
    button->setFocusPolicy(Qt::NoFocus);  // shown in its normal look, not focused
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    button->setEnabled(false);
    button->repaint();
    // The second repaint in the disabled look finds Disabled already decoded, so it is asked for
    // only once.
    button->repaint();
    EXPECT_EQ(asked, (std::vector<Look>{Look::Normal, Look::Disabled}));
    // Asking image() for an undecoded look decodes it on demand; the repeated call reuses it, so
    // the list ends with three entries.
    EXPECT_EQ(button->image(Look::Pressed).width(), 31);
    EXPECT_EQ(button->image(Look::Pressed).width(), 31);
    EXPECT_EQ(asked.size(), 3u);
    QPixmap plain(5, 5);
    // After setImages, the old source is no longer called: Focused comes back 5 wide and the count
    // stays at 3.
    button->setImages(plain, plain, plain, plain);
    EXPECT_EQ(button->image(Look::Focused).width(), 5);
    EXPECT_EQ(asked.size(), 3u);
}

TEST_F(SkinLayoutTest, CaptionLayoutLoadsTheNamedImagesAndPlacesTheButton) {
    QWidget window;
    SkinButton button(&window, 1005);
    // The caption is a name followed by x and y; the name selects the bitmaps IDB_S_PLAY_N, _P, _F
    // and _G for the four looks.
    button.setText("PLAY 120 58");
    ASSERT_TRUE(ApplyCaptionLayout(&button));
    EXPECT_TRUE(SameImage(button.image(Look::Normal), SkinBitmap("IDB_S_PLAY_N")));
    EXPECT_TRUE(SameImage(button.image(Look::Pressed), SkinBitmap("IDB_S_PLAY_P")));
    EXPECT_TRUE(SameImage(button.image(Look::Focused), SkinBitmap("IDB_S_PLAY_F")));
    EXPECT_TRUE(SameImage(button.image(Look::Disabled), SkinBitmap("IDB_S_PLAY_G")));
    EXPECT_EQ(button.pos(), QPoint(120, 58));
    EXPECT_EQ(button.size(), SkinBitmap("IDB_S_PLAY_N").size());
}

TEST_F(SkinLayoutTest, CaptionWithoutTwoNumbersLeavesTheButtonAlone) {
    // Each caption lacks a name followed by two numbers: no number, one number, nothing at all,
    // and a non-number between them.
    for (const char* caption : {"PLAY", "PLAY 120", "", "PLAY x 58"}) {
        SkinButton button(nullptr, 1005);
        button.setText(caption);
        button.setGeometry(5, 6, 7, 8);
        // On failure nothing is touched: no images are set and the geometry set just above is
        // kept.
        EXPECT_FALSE(ApplyCaptionLayout(&button)) << caption;
        EXPECT_FALSE(button.hasImages()) << caption;
        EXPECT_EQ(button.geometry(), QRect(5, 6, 7, 8)) << caption;
    }
}

TEST_F(SkinLayoutTest, NumberedImagesFollowTheControlIdAnd2580Takes2570) {
    // For ids 1090 and 2021, the looks use id+3, +4, +1 and +2 for normal, pressed, focused and
    // disabled; 2580 instead counts from 2570, giving 2573, 2574, 2571 and 2572.
    struct Case {
        int id, normal, pressed, focused, disabled;
    } cases[] = {{2580, 2573, 2574, 2571, 2572},
                 {1090, 1093, 1094, 1091, 1092},
                 {2021, 2024, 2025, 2022, 2023}};
    for (const Case& c : cases) {
        SkinButton button(nullptr, c.id);
        ApplyNumberedImages(&button, 19, 11);
        EXPECT_TRUE(SameImage(button.image(Look::Normal), SkinBitmap(c.normal))) << c.id;
        EXPECT_TRUE(SameImage(button.image(Look::Pressed), SkinBitmap(c.pressed))) << c.id;
        EXPECT_TRUE(SameImage(button.image(Look::Focused), SkinBitmap(c.focused))) << c.id;
        EXPECT_TRUE(SameImage(button.image(Look::Disabled), SkinBitmap(c.disabled))) << c.id;
        EXPECT_EQ(button.pos(), QPoint(19, 11));
        EXPECT_EQ(button.size(), SkinBitmap(c.normal).size());
    }
}

TEST_F(SkinLayoutTest, ButtonShowsHoverThroughFocusAndCountsADoubleClickAsTwoPresses) {
    QWidget window;
    window.resize(200, 100);
    auto* other = new QLineEdit(&window);
    other->setGeometry(0, 60, 100, 24);
    auto* button = new SkinButton(&window, 1000);
    button->setText("STOP 10 10");
    ASSERT_TRUE(ApplyCaptionLayout(button));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Focus is moved to the line edit so the button starts in its normal look.
    other->setFocus();

    EXPECT_EQ(button->currentLook(), Look::Normal);
    // Hovering alone gives the button focus, and with it the focused look.
    QTest::mouseMove(button, QPoint(5, 5));
    EXPECT_TRUE(button->hasFocus()) << "the mouse over the button gives it the focus";
    EXPECT_EQ(button->currentLook(), Look::Focused);
    // While the button is down, the pressed look wins over focused; disabled wins once it is
    // disabled.
    button->setDown(true);
    EXPECT_EQ(button->currentLook(), Look::Pressed);
    button->setDown(false);
    button->setEnabled(false);
    EXPECT_EQ(button->currentLook(), Look::Disabled);
    button->setEnabled(true);

    QSignalSpy clicks(button, &QAbstractButton::clicked);
    // What the window system delivers for a double click: press, release, double click, release.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    // The first click gives one press; the double-click event counts as a second press, and the
    // release after it finishes the second click, so two clicked signals result.
    QTest::mouseDClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(SkinLayoutTest, LayoutTextGivesStyleAndPlace) {
    int style = 0, x = 0, y = 0;
    // Three whitespace-separated integers fill style, x and y; with only two the call returns
    // false.
    EXPECT_TRUE(ParseLayoutText("3 18 44", &style, &x, &y));
    EXPECT_EQ(style, 3);
    EXPECT_EQ(x, 18);
    EXPECT_EQ(y, 44);
    EXPECT_FALSE(ParseLayoutText("3 18", &style, &x, &y));
}

TEST_F(SkinLayoutTest, MyDialogHasTheFaceColourAndItsTemplatesControls) {
    MyDialog dialog(110);
    EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(168, 179, 230));
    EXPECT_EQ(dialog.size(), QSize(380, 124));
    // Controls are found by their template id; control() returns nullptr for an id the template
    // lacks.
    EXPECT_NE(dialog.controlAs<QLineEdit>(258), nullptr);
    for (int id : {1, 2, 319}) EXPECT_NE(dialog.controlAs<SkinButton>(id), nullptr) << id;
    EXPECT_EQ(dialog.control(4711), nullptr);
    EXPECT_EQ(dialog.controlAs<SkinButton>(319)->controlId(), 319);

    // An unknown template id still gets the face colour but no controls.
    MyDialog missing(9999);
    EXPECT_EQ(missing.palette().color(QPalette::Window), QColor(168, 179, 230));
    EXPECT_EQ(missing.control(1), nullptr);
}

TEST_F(SkinLayoutTest, PopupMenusCarryTheirCommands) {
    QWidget owner;
    // Each non-separator action carries its command id in data(); the map pairs each id with its
    // enabled state.
    QMenu* menu = LoadPopupMenu(53, 0, &owner);
    ASSERT_NE(menu, nullptr);
    std::map<int, bool> enabled;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) enabled[a->data().toInt()] = a->isEnabled();
    std::map<int, bool> expected = {{10278, false}, {10277, false}, {57634, true},
                                    {57637, true},  {10257, true},  {10258, true},
                                    {10530, false}, {10531, false}, {10532, false}};
    EXPECT_EQ(enabled, expected);
    // Menu 53 with 1 as the second argument, and an unknown menu id, both give nullptr.
    EXPECT_EQ(LoadPopupMenu(53, 1, &owner), nullptr);
    EXPECT_EQ(LoadPopupMenu(4242, 0, &owner), nullptr);
}

TEST(BitmapToRegion, CoversTheRunsThatDifferFromTheKeyColour) {
    test::EnsureApp();
    // 5 x 3, key colour blue: row 0 "KxxKx", row 1 "KKKKK", row 2 "xKKKK".
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    for (QPoint p : {QPoint(1, 0), QPoint(2, 0), QPoint(4, 0), QPoint(0, 2)})
        image.setPixelColor(p, QColor(10, 20, 30));
    QRegion expected;
    expected += QRect(1, 0, 2, 1);
    expected += QRect(4, 0, 1, 1);
    expected += QRect(0, 2, 1, 1);
    // The key colour is given as 0x00BBGGRR, so 0xFF0000 is pure blue; the region covers the
    // non-blue runs: x 1..2 and x 4 on row 0, and x 0 on row 2.
    EXPECT_EQ(BitmapToRegion(image, 0xFF0000), expected) << "0x00BBGGRR: blue in the high byte";
    QRegion darkKey;
    darkKey += QRect(0, 0, 1, 1);
    darkKey += QRect(3, 0, 1, 1);
    darkKey += QRect(0, 1, 5, 1);
    darkKey += QRect(1, 2, 4, 1);
    // With -1, the key is taken from pixel (0, 2), so the region becomes every blue pixel, split
    // into runs per row.
    EXPECT_EQ(BitmapToRegion(image, -1), darkKey)
        << "-1 keys on the bottom row's first pixel (the dark one)";

    QImage black(10, 20, QImage::Format_RGB32);
    black.fill(Qt::black);
    // When every pixel matches the key, the region is empty, and a null image also gives an empty
    // region.
    EXPECT_TRUE(BitmapToRegion(black, 0).isEmpty());
    EXPECT_TRUE(BitmapToRegion(QImage(), 0).isEmpty());
}

TEST_F(SkinLayoutTest, SliderThumbRegionFollowsItsShape) {
    QImage thumb = SkinBitmap(2413).toImage();
    // The thumb is keyed on black, so its black corners fall outside the region.
    QRegion region = BitmapToRegion(thumb, 0);
    EXPECT_FALSE(region.isEmpty());
    EXPECT_FALSE(region.contains(QPoint(0, 0))) << "black corners are outside";
    EXPECT_TRUE(region.contains(QPoint(thumb.width() / 2, thumb.height() / 2)));
}

}  // namespace
}  // namespace pd

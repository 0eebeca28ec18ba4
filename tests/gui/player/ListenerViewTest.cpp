// What listeners see and press around the player: the volume slider's own arrow keys, every
// panel style's controls clear of each other and in reading order, the speed badge, the heard
// mark, the focus after a title edit and the jumps disabled while nothing plays.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QTest>
#include <cmath>

#include "PlayerFixture.h"
#include "gui/player/PanelDisplay.h"
#include "gui/skin/BitmapSlider.h"
#include "gui/skin/SkinButton.h"
#include "gui/skin/SkinResources.h"
#include "gui/views/DriveComboBox.h"
#include "gui/views/TitleEditor.h"
#include "gui/views/TrackListCtrl.h"
#include "gui/views/TrackTitleEdit.h"
#include "operations/ResumeStore.h"

namespace pd {
namespace {

using test::PlayerFixture;

// Computes sRGB relative luminance: each channel is scaled to 0..1 and linearised (a short linear
// part below 0.03928, a 2.4 power curve above), then weighted with green counting most and blue
// least, so white gives 1.0 and black 0.0.
double luminance(const QColor& c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
// Contrast ratio of two colours, lighter over darker, each offset by 0.05; white on black gives
// 1.05 / 0.05 = 21 and equal colours give 1, so the 4.5 used below is a floor between these ends.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Each layout text starts with the panel style digit, which the slider check below reads; the
// MainDialog tests show the two numbers after it as the panel's top-left corner.
const char* const kLayouts[] = {"1 47 152", "2 59 66", "3 18 44"};

// The controls a user can see and press on the main window, and where they are.
QList<QWidget*> visibleControls(QWidget& window) {
    // Only direct children count, and separate windows and hidden widgets are left out, so nested
    // parts of a control are judged with their parent.
    QList<QWidget*> controls;
    for (QObject* child : window.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && w->isVisible()) controls.append(w);
    }
    return controls;
}

TEST(ListenerView, EveryControlOfEveryPanelStyleStandsClearAndTakesItsOwnClicks) {
    for (const char* layout : kLayouts) {
        SCOPED_TRACE(layout);
        PlayerFixture f({{"One"}, {"Two"}}, layout);
        f.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window()));
        const QList<QWidget*> controls = visibleControls(f.window());
        // A floor on the count keeps the overlap checks from passing vacuously on a window that
        // failed to build its controls.
        ASSERT_GE(controls.size(), 12);
        for (int i = 0; i < controls.size(); ++i) {
            const QRect r = controls[i]->geometry();
            EXPECT_TRUE(f.window().rect().contains(r)) << controls[i]->objectName().toStdString();
            for (int j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(r.intersects(controls[j]->geometry()))
                    << controls[i]->objectName().toStdString() << " over "
                    << controls[j]->objectName().toStdString();
            // A click at the middle of a control lands on it (or a part of it).
            QWidget* hit = f.window().childAt(r.center());
            // childAt may return an inner widget of a compound control, so a descendant of the
            // control counts as a hit too.
            EXPECT_TRUE(hit == controls[i] || controls[i]->isAncestorOf(hit))
                << controls[i]->objectName().toStdString();
        }
        // The layout text's own control is gone; the slider is there in style 1 only.
        EXPECT_EQ(f.window().findChild<QWidget*>("control4001", Qt::FindDirectChildrenOnly),
                  f.window().panel());
        // The slider exists exactly when the layout's first character is '1'.
        EXPECT_EQ(f.window().slider() != nullptr, layout[0] == '1');
    }
}

TEST(ListenerView, TabGoesInReadingOrder) {
    for (const char* layout : kLayouts) {
        SCOPED_TRACE(layout);
        PlayerFixture f({{"One"}}, layout);
        f.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window()));
        // Only enabled controls that accept Tab focus can be reached by Tab, so only those are put
        // in the expected order.
        QList<QWidget*> controls;
        for (QWidget* w : visibleControls(f.window()))
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) controls.append(w);
        ASSERT_GE(controls.size(), 8);
        QWidget* first = controls.front();
        // Picks the top-left control: one at least 20 px higher wins outright, and one within 20
        // px of the current pick's row wins if it lies further left; a control at y=100 beats one
        // at y=120, while y=110 against y=100 is the same row and x decides.
        for (QWidget* w : controls)
            if (w->y() < first->y() - 19 || (std::abs(w->y() - first->y()) < 20 && w->x() < first->x()))
                first = w;
        first->setFocus(Qt::TabFocusReason);
        QList<QWidget*> visited{first};
        // Tab is pressed one time fewer than there are controls, so with no repeats each focusable
        // control is visited once, starting from the one chosen above.
        for (int i = 1; i < controls.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.append(QApplication::focusWidget());
        }
        // Each next control is further down by a row, or in the same row further right.
        for (int i = 1; i < visited.size(); ++i) {
            const QWidget *a = visited[i - 1], *b = visited[i];
            ASSERT_TRUE(a && b);
            // The 20 px tolerance matches the row test used to choose the first control.
            const bool sameRow = std::abs(b->y() - a->y()) < 20;
            EXPECT_TRUE(sameRow ? b->x() > a->x() : b->y() > a->y())
                << a->objectName().toStdString() << " then " << b->objectName().toStdString();
        }
    }
}

TEST(ListenerView, FocusedVolumeSliderOwnsTheArrowsElsewhereTheyJump) {
    // Style 1 is used because only that panel style has a volume slider.
    PlayerFixture f({{"One", 20000}}, "1 47 152", {}, 20);
    f.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window()));
    BitmapSlider* slider = f.window().slider();
    ASSERT_NE(slider, nullptr);
    f.select({0});
    // Playback must be running, otherwise the arrow keys on the panel would have nothing to jump
    // in and the jumping cases could not be told apart from the others.
    f.core().Play(true);
    for (int i = 0; i < 4; ++i) f.pump();
    f.core().SliderMoved(5);
    // Both the core and the widget are set to 5 so that the expected volumes 6 and 5 below have a
    // known starting point.
    slider->SetPos(5);

    struct Case {
        QWidget* focus;
        Qt::Key key;
        int volumeAfter;
        bool jumps;
    };
    // With the slider focused, Right and Up raise the volume by one and Left lowers it, with no
    // jump; with the panel focused the arrows jump in the track and leave the volume at 6.
    const Case cases[] = {
        {slider, Qt::Key_Right, 6, false},
        {slider, Qt::Key_Left, 5, false},
        {slider, Qt::Key_Up, 6, false},
        {f.window().panel(), Qt::Key_Right, 6, true},
        {f.window().panel(), Qt::Key_Left, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus->objectName().toStdString() + " " + std::to_string(c.key));
        c.focus->setFocus(Qt::TabFocusReason);
        // A jump shows up as a new seek or a new start on the decoder, so their combined count is
        // taken before the key and compared after it.
        const size_t seeks = f.decoder().seekList().size() + f.decoder().startList().size();
        QTest::keyClick(c.focus, c.key);
        // The worker applies a jump at its next wake-up: a busy machine may need more pumps.
        auto jumped = [&] {
            return f.decoder().seekList().size() + f.decoder().startList().size() > seeks;
        };
        // At least three pumps are always run so that a jump that should not happen gets its
        // chance to appear; when a jump is expected, up to forty pumps are run until it is seen.
        for (int i = 0; i < 3 || (c.jumps && !jumped() && i < 40); ++i) f.pump();
        EXPECT_EQ(slider->GetPos(), c.volumeAfter);
        EXPECT_EQ(f.master().GetVolumeLevel(), c.volumeAfter);
        EXPECT_EQ(jumped(), c.jumps);
    }
}

TEST(ListenerView, JumpsAreOfferedOnlyWhileATrackPlays) {
    PlayerFixture f({{"One", 20000}}, {}, {}, 20);
    // ListeningCheck answers -2 for both jump commands before anything plays, -1 while a track
    // plays, and -2 again once playback stops.
    for (int id : {10480, 10481}) EXPECT_EQ(f.core().ListeningCheck(id), -2) << id;
    f.select({0});
    f.core().Play(true);
    for (int id : {10480, 10481}) EXPECT_EQ(f.core().ListeningCheck(id), -1) << id;
    f.core().Stop(true);
    EXPECT_EQ(f.core().ListeningCheck(10480), -2);
}

TEST(ListenerView, SpeedBadgeIsReadableCoversNothingAndIsDescribed) {
    test::ScopedModule module;
    for (int style : {1, 2, 3}) {
        SCOPED_TRACE(style);
        QWidget window;
        PanelDisplay panel(&window, style, 0, 0);
        panel.ShowTrackNumbers(1, 4);
        panel.ShowTitleAndTotal(75, "Morning call from the office");
        // Before any speed is shown, the badge has no area and the description carries no speed
        // text.
        EXPECT_TRUE(panel.speedBadgeRect().isEmpty());
        EXPECT_EQ(panel.accessibleDescription().contains("x."), false);
        // Speed 15 reads as 1.5x in the description checked at the end.
        panel.ShowSpeed(15);
        const QRect badge = panel.speedBadgeRect();
        ASSERT_FALSE(badge.isEmpty());
        EXPECT_TRUE(panel.rect().contains(badge));
        // The badge must not touch any of the panel's text fields.
        for (const QRect& field : panel.fieldRects())
            EXPECT_FALSE(badge.intersects(field)) << "badge " << badge.x() << "," << badge.y()
                                                  << " field " << field.x() << "," << field.y();
        EXPECT_GE(contrast(PanelDisplay::speedBadgeText(), PanelDisplay::speedBadgePlate()), 4.5);
        // As drawn: the plate is under the text, whatever the panel's artwork there.
        const QImage shot = panel.grab().toImage();
        // A pixel just inside the bottom-left corner is taken to lie outside the text, so it must
        // be the plate colour itself.
        EXPECT_EQ(QColor(shot.pixel(badge.left() + 1, badge.bottom() - 1)),
                  PanelDisplay::speedBadgePlate());
        int light = 0;
        // Counts the badge's inner pixels that stand out from the plate at 4.5:1 or more; more
        // than ten means text was actually drawn on the plate.
        for (int y = badge.top() + 1; y < badge.bottom(); ++y)
            for (int x = badge.left() + 1; x < badge.right(); ++x)
                light += contrast(QColor(shot.pixel(x, y)), PanelDisplay::speedBadgePlate()) >= 4.5;
        EXPECT_GT(light, 10) << "the text is drawn";
        EXPECT_TRUE(panel.accessibleDescription().contains("1.5x"))
            << panel.accessibleDescription().toStdString();
    }
}

TEST(ListenerView, HeardMarkKeepsItsContrastAndIsDrawnAndAnnounced) {
    struct Case {
        int row;
        bool selected;
    };
    // Rows 0 and 1 each appear unselected and selected, so both alternating row backgrounds and
    // the selection background are checked.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{0, true}, Case{1, true}}) {
        const QColor back = TrackListCtrl::RowBackground(c.row, c.selected);
        EXPECT_GE(contrast(TrackListCtrl::TextPen(true, false), back), 4.5) << c.row << c.selected;
        EXPECT_GE(contrast(TrackListCtrl::kHeardColour, back), 4.5) << c.row << c.selected;
        // The heard text pen must differ from the unheard one, so a heard row is not told apart by
        // the mark alone.
        EXPECT_NE(TrackListCtrl::TextPen(true, false), TrackListCtrl::TextPen(false, false));
    }

    PlayerFixture f({{"Alpha"}, {"Bravo"}, {"Charlie"}});
    TrackListCtrl& list = f.list();
    ResumeStore heard("");
    f.core().SetResumeStore(&heard);
    VoiceFolder* folder = f.core().currentFolder();
    TrackInfo info;
    folder->readInfo(folder->numberAt(1), info);
    // Marks the track shown in row 1 as heard, under the same key the list uses to look it up.
    heard.RecordEnded(ResumeStore::KeyOf(folder->folderPath(), folder->numberAt(1), info));
    list.RefreshHeardMarks();
    list.resize(390, 120);
    list.show();
    // Row 1 is left unselected so that its background is the plain one that markPixels compares
    // against.
    list.setRowSelected(1, false);
    const QImage shot = list.viewport()->grab().toImage();
    auto markPixels = [&](int row) {
        const QRect rowRect = list.visualRect(list.model()->index(row, 0));
        const QRect mark = TrackListCtrl::HeardMarkRect(
            QRect(0, rowRect.top(), list.columnWidth(0), rowRect.height()));
        int n = 0;
        for (int y = mark.top(); y <= mark.bottom(); ++y)
            for (int x = mark.left(); x <= mark.right(); ++x)
                n += contrast(QColor(shot.pixel(x, y)), TrackListCtrl::RowBackground(row, false)) > 3;
        return n;
    };
    EXPECT_GT(markPixels(1), 6) << "the check mark is drawn";
    EXPECT_EQ(markPixels(0), 0);
    EXPECT_EQ(markPixels(2), 0);

    // String 10470 is the heard tip; it ends the accessible text of the heard row's first column
    // and is the whole accessible description of its second column.
    const QString tip = SkinString(10470);
    const QVariant said = list.model()->data(list.model()->index(1, 0), Qt::AccessibleTextRole);
    EXPECT_TRUE(said.toString().endsWith(tip)) << said.toString().toStdString();
    EXPECT_EQ(list.model()->data(list.model()->index(1, 1), Qt::AccessibleDescriptionRole).toString(),
              tip);
    EXPECT_FALSE(list.model()
                     ->data(list.model()->index(0, 0), Qt::AccessibleTextRole)
                     .toString()
                     .contains(tip));
    // heard is destroyed before the fixture, so the core's pointer to it is cleared here first.
    f.core().SetResumeStore(nullptr);
}

TEST(ListenerView, AfterATitleEditTheFocusIsBackOnTheRow) {
    struct Case {
        const char* how;
        std::function<void(TitleEditor&)> end;
    };
    PlayerFixture f({{"Alpha"}, {"Bravo"}, {"Charlie"}});
    f.window().show();
    TrackListCtrl& list = f.list();
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window()));
    QWidget* elsewhere = f.core().button(1000);
    const Case cases[] = {
        {"Enter", [](TitleEditor& e) { QTest::keyClick(e.editBox(), Qt::Key_Return); }},
        {"Escape", [](TitleEditor& e) { QTest::keyClick(e.editBox(), Qt::Key_Escape); }},
        {"click outside", [&](TitleEditor&) { QTest::mouseClick(elsewhere, Qt::LeftButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        f.select({1});
        // The hook runs once the editor has opened: it types a character so the edit is not empty,
        // then ends the edit in the way the case names.
        TitleEditor::setStartHook([&](TitleEditor& e) {
            QTest::keyClicks(e.editBox(), "x");
            c.end(e);
        });
        EditSelectedTitle(list, f.core());
        // The hook is cleared right away so that no later title edit runs it.
        TitleEditor::setStartHook({});
        // Lets the focus change that follows the closed editor be delivered before focus is
        // checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), &list);
        EXPECT_EQ(list.currentIndex().row(), 1);
    }
}

TEST(ListenerView, TheChosenDriveIsLegible) {
    EXPECT_GE(contrast(DriveComboBox::selectionText(), DriveComboBox::selectionBackground()), 4.5);
}

}  // namespace
}  // namespace pd

// The edit window: Enter on its keys, the commands it passes on or leaves alone, handing the
// track list back and forth, the edit keys' states and the KanaMode radios.
#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTest>

#include "base/Language.h"
#include "gui/dialogs/CEditDlg.h"
#include "gui/player/PlayerFixture.h"
#include "gui/skin/SkinButton.h"
#include "operations/TrackClipboard.h"
#include "operations/TrackSelection.h"
#include "operations/UndoStore.h"

namespace pd::test {
namespace {

// Every test works on the same three tracks; TearDown puts back an empty clipboard, language code
// 1 and kana mode 1, which the tests below change and which otherwise carry into the next test.
class CEditDlgTest : public ::testing::Test {
protected:
    CEditDlgTest() : fx_({{"Alpha"}, {"Bravo"}, {"Charlie"}}) {}
    void TearDown() override {
        TrackClipboard::instance().reset();
        setLanguageCode(1);
        setKanaMode(1);
    }

    // Opens the window modeless (as exec() would show it) with its commands recorded.
    std::unique_ptr<CEditDlg> open() {
        auto dlg = std::make_unique<CEditDlg>(fx_.core(), &fx_.window());
        dlg->setCommandSink([this](int id) { commands_.push_back(id); });
        dlg->show();
        dlg->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        return dlg;
    }
    // Plays a track by making it the only selected row first; the ASSERT_EQ here ends only this
    // helper when it fails, so the calling test goes on.
    void play(int row) {
        fx_.select({row});
        fx_.core().Play(true);
        ASSERT_EQ(fx_.core().state(), PlayerCore::Playing);
    }

    PlayerFixture fx_;
    std::vector<int> commands_;
};

TEST_F(CEditDlgTest, EnterPressesTheFocusedKeyAndElsewhereOnlyStops) {
    // Copy one track first so the clipboard is not empty and the paste key starts enabled; copy
    // returns the number of tracks copied.
    VoiceFolder* folder = fx_.core().currentFolder();
    ASSERT_EQ(TrackClipboard::instance().copy(ListSelection(folder, {0}), *fx_.core().currentCard(),
                                              *folder),
              1);
    auto dlg = open();
    play(0);
    SkinButton* paste = dlg->button(CEditDlg::kPaste);
    ASSERT_TRUE(paste && paste->isEnabled());
    paste->setFocus();
    // Enter on a focused key presses it: only the paste command (57637) is passed on, and playback
    // keeps running.
    QTest::keyClick(paste, Qt::Key_Return);
    EXPECT_EQ(commands_, std::vector<int>{57637});
    EXPECT_EQ(fx_.core().state(), PlayerCore::Playing);

    fx_.list().setFocus();
    // Enter with the list focused passes no command (commands_ still holds just the paste) and
    // stops playback.
    QTest::keyClick(&fx_.list(), Qt::Key_Return);
    EXPECT_EQ(commands_, std::vector<int>{57637});
    EXPECT_EQ(fx_.core().state(), PlayerCore::Stopped);
    EXPECT_TRUE(dlg->isVisible());  // Enter never closes the window
}

TEST_F(CEditDlgTest, PasteWithEmptyClipboardAndDeleteWithoutSelectionDoNothing) {
    auto dlg = open();
    play(1);
    // Leaves playback running with nothing selected; updateEditButtons then brings the keys up to
    // date with that.
    fx_.list().deselectAllRows();
    dlg->updateEditButtons();
    std::vector<bool> before;
    for (int id : {CEditDlg::kCopy, CEditDlg::kPaste, CEditDlg::kDelete, CEditDlg::kUndo})
        before.push_back(dlg->button(id)->isEnabled());
    fx_.list().setFocus();
    // Ctrl+V with an empty clipboard, the Delete key and the delete command must all pass nothing
    // on and leave the player playing.
    QTest::keyClick(dlg.get(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(dlg.get(), Qt::Key_Delete);
    dlg->command(CEditDlg::kDelete);
    EXPECT_TRUE(commands_.empty());
    EXPECT_EQ(fx_.core().state(), PlayerCore::Playing);
    std::vector<bool> after;
    for (int id : {CEditDlg::kCopy, CEditDlg::kPaste, CEditDlg::kDelete, CEditDlg::kUndo})
        after.push_back(dlg->button(id)->isEnabled());
    EXPECT_EQ(after, before);
    EXPECT_EQ(after, (std::vector<bool>{false, false, false, false}));

    // With a selection the same keys pass copy and delete on, and the keys follow it.
    fx_.list().setRowSelected(2, true);
    EXPECT_TRUE(dlg->button(CEditDlg::kCopy)->isEnabled());
    EXPECT_TRUE(dlg->button(CEditDlg::kDelete)->isEnabled());
    QTest::keyClick(dlg.get(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(dlg.get(), Qt::Key_Delete);
    QTest::keyClick(dlg.get(), Qt::Key_Z, Qt::ControlModifier);
    // One command per key, in key order: copy 57634, delete 10264, undo 57643.
    EXPECT_EQ(commands_, (std::vector<int>{57634, 10264, 57643}));
}

TEST_F(CEditDlgTest, TheListsOwnCommandsUpdateTheKeysAndKeypadEnterStops) {
    auto dlg = open();
    fx_.select({0});
    ASSERT_FALSE(dlg->button(CEditDlg::kPaste)->isEnabled());
    // Copy from the list's menu: the selection does not change, paste becomes possible.
    fx_.list().command(57634);
    EXPECT_TRUE(dlg->button(CEditDlg::kPaste)->isEnabled());

    play(1);
    fx_.list().setFocus();
    // Keypad Enter arrives as Key_Enter with KeypadModifier, not as Key_Return, so it is checked
    // on its own; it stops playback too.
    QTest::keyClick(&fx_.list(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(fx_.core().state(), PlayerCore::Stopped);
}

TEST_F(CEditDlgTest, ClosingHandsTheListBackHiddenAndReopeningShowsTheSameRows) {
    // The list widget is the same object across both windows; only its parent changes.
    TrackListCtrl* list = &fx_.list();
    {
        auto dlg = open();
        EXPECT_EQ(list->parentWidget(), dlg.get());
        // Shorter than the full 130 pixels: the overview strip sits under it.
        EXPECT_EQ(list->geometry(), QRect(5, 51, 461, 102));
        EXPECT_TRUE(list->isVisible());
        fx_.select({1, 2});
        // Escape rejects the window; the list then goes back to the main window and stays hidden
        // there.
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(dlg->result(), QDialog::Rejected);
        EXPECT_EQ(list->parentWidget(), &fx_.window());
        EXPECT_TRUE(list->isHidden());
    }
    auto again = open();
    EXPECT_EQ(list->parentWidget(), again.get());
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->rowCount(), 3);
    // The rows selected in the first window are still selected when it reopens.
    EXPECT_EQ(list->selectedRowList(), (std::vector<int>{1, 2}));
}

TEST_F(CEditDlgTest, KanaRadiosOnlyForLanguageTwo) {
    {
        // Kana mode 0 with language 1: the radios stay hidden at their template place, and Ctrl+K
        // does not switch the mode.
        setKanaMode(0);
        auto dlg = open();
        QRadioButton* on = dlg->radio(CEditDlg::kKanaOn);
        ASSERT_NE(on, nullptr);
        QPoint templatePlace = on->pos();
        QTest::keyClick(dlg.get(), Qt::Key_K, Qt::ControlModifier);
        EXPECT_EQ(kanaMode(), 0);
        EXPECT_EQ(on->pos(), templatePlace);
        EXPECT_FALSE(on->isVisible());
        dlg->reject();
    }
    // With language 2 the radios show, moved into the group box, and follow kana mode 1.
    setLanguageCode(2);
    setKanaMode(1);
    fx_.select({0, 2});
    auto dlg = open();
    QRadioButton* on = dlg->radio(CEditDlg::kKanaOn);
    QRadioButton* off = dlg->radio(CEditDlg::kKanaOff);
    EXPECT_TRUE(on->isVisible());
    EXPECT_EQ(on->pos(), QPoint(48, 211));
    EXPECT_EQ(off->pos(), QPoint(181, 211));
    EXPECT_EQ(dlg->control(CEditDlg::kGroup)->geometry(), QRect(14, 190, 285, 48));
    EXPECT_TRUE(on->isChecked());
    EXPECT_FALSE(off->isChecked());
    play(0);
    fx_.select({0, 2});
    // Clicks 8 pixels in and halfway down the button, on its indicator, rather than at its centre.
    QTest::mouseClick(off, Qt::LeftButton, {}, QPoint(8, off->height() / 2));  // its indicator
    EXPECT_EQ(kanaMode(), 0);
    EXPECT_FALSE(on->isChecked());
    EXPECT_TRUE(off->isChecked());
    EXPECT_EQ(fx_.list().selectedRowList(), (std::vector<int>{0, 2}));
    EXPECT_EQ(fx_.core().state(), PlayerCore::Playing);  // switching does not stop
    // Ctrl+K switches kana mode back to 1 and checks the first radio again.
    QTest::keyClick(dlg.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(kanaMode(), 1);
    EXPECT_TRUE(on->isChecked());
}

}  // namespace
}  // namespace pd::test

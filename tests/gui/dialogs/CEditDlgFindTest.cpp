// Finding in the edit window: the search field filters the list by titles and dates, keeps
// positions and numbers, lets every command act on the shown and selected tracks only, turns
// off sorting and dragging rows, and the player's Next / Previous keep to the shown tracks.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include "gui/dialogs/CEditDlg.h"
#include "gui/player/PlayerFixture.h"
#include "gui/skin/SkinButton.h"
#include "gui/skin/SkinResources.h"
#include "operations/TrackClipboard.h"
#include "operations/UndoStore.h"

namespace pd::test {
namespace {

class CEditDlgFindTest : public ::testing::Test {
protected:
    CEditDlgFindTest()
        : fx_({{"Morning call", 2000, 2025, 3, 14, 14, 30},
               {"Dentist", 2000, 2025, 4, 2, 9, 5},
               {"Morning walk", 2000, 2024, 12, 31, 23, 59},
               {"Grandma", 2000, 2025, 3, 1, 8, 0}}) {}
    void TearDown() override {
        fx_.list().setFilterText({});
        TrackClipboard::instance().reset();
        UndoStore::instance().clear();  // the sort below leaves one
    }
    std::unique_ptr<CEditDlg> open() {
        auto dlg = std::make_unique<CEditDlg>(fx_.core(), &fx_.window());
        dlg->setCommandSink([this](int id) { commands_.push_back(id); });
        dlg->show();
        dlg->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        return dlg;
    }
    std::vector<int> shown() {
        std::vector<int> rows;
        for (int r = 0; r < fx_.list().rowCount(); ++r)
            if (fx_.list().isRowShown(r)) rows.push_back(r);
        return rows;
    }
    std::vector<QString> numbers() {
        std::vector<QString> out;
        for (int r = 0; r < fx_.list().rowCount(); ++r) out.push_back(fx_.list().cellText(r, ColNumber));
        return out;
    }

    PlayerFixture fx_;
    std::vector<int> commands_;
};

TEST_F(CEditDlgFindTest, TypingFiltersAndOnlyShownTracksAreActedOn) {
    auto dlg = open();
    QLineEdit* field = dlg->findField();
    ASSERT_TRUE(field);
    const std::vector<QString> before = numbers();
    struct Case {
        QString text;
        std::vector<int> rows;
        bool copyAndDelete;  // enabled after select all
    } cases[] = {
        {"morning", {0, 2}, true},       // a title, any case
        {"ＭＯＲＮＩＮＧ ＣＡＬＬ", {0}, true},  // full-width words, each must match
        {"2025-03", {0, 3}, true},       // a month
        {"14:30", {0}, true},            // a time
        {"31/12/2024", {2}, true},       // the date as the list shows it
        {"nobody", {}, false},           // no match: nothing can be selected or copied
        {"", {0, 1, 2, 3}, true},        // cleared: the whole list again
    };
    for (const Case& c : cases) {
        field->setFocus();
        field->setText(c.text);  // typed letter by letter in the test below
        EXPECT_EQ(shown(), c.rows) << c.text.toStdString();
        EXPECT_EQ(numbers(), before) << "positions never change";
        dlg->command(10257);  // select all
        EXPECT_EQ(fx_.list().selectedRowList(), c.rows) << c.text.toStdString();
        EXPECT_EQ(dlg->button(CEditDlg::kCopy)->isEnabled(), c.copyAndDelete);
        EXPECT_EQ(dlg->button(CEditDlg::kDelete)->isEnabled(), c.copyAndDelete);
        EXPECT_EQ(fx_.list().commandEnabled(10277), c.copyAndDelete);
        EXPECT_EQ(fx_.list().commandEnabled(57634), c.copyAndDelete);
        const bool filtered = !c.text.isEmpty();
        // Sorting and dragging rows need the whole list.
        EXPECT_EQ(fx_.list().header()->sectionsClickable(), !filtered);
        EXPECT_EQ(fx_.list().dragEnabled(), !filtered);
        EXPECT_EQ(fx_.list().header()->toolTip().isEmpty(), !filtered);
        fx_.list().deselectAllRows();
    }
}

TEST_F(CEditDlgFindTest, HiddenRowsLoseTheirSelectionAndASortDoesNothingWhileFiltered) {
    auto dlg = open();
    fx_.select({0, 1, 2});
    dlg->findField()->setText("morning");
    EXPECT_EQ(fx_.list().selectedRowList(), (std::vector<int>{0, 2}));
    fx_.list().invertSelection();
    EXPECT_TRUE(fx_.list().selectedRowList().empty());  // row 1 and 3 stay out of it
    dlg->command(CEditDlg::kDelete);
    EXPECT_TRUE(commands_.empty());
    fx_.select({2});
    dlg->command(CEditDlg::kCopy);
    EXPECT_EQ(commands_, std::vector<int>{57634});

    fx_.list().sortByListColumn(1);
    EXPECT_EQ(fx_.list().cellText(0, ColTitle), "Morning call");
    EXPECT_EQ(fx_.list().cellText(1, ColTitle), "Dentist");
    dlg->findField()->clear();
    fx_.list().sortByListColumn(1);
    EXPECT_EQ(fx_.list().cellText(0, ColTitle), "Dentist");
}

TEST_F(CEditDlgFindTest, CtrlFFocusesTheFieldAndEscapeClearsItBeforeClosing) {
    auto dlg = open();
    fx_.list().setFocus();
    QTest::keyClick(dlg.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(dlg->findField()->hasFocus());
    QTest::keyClicks(dlg->findField(), "dentist");
    EXPECT_EQ(shown(), std::vector<int>{1});
    // Editing keys stay in the field: Delete there deletes a character, not tracks.
    QTest::keyClick(dlg->findField(), Qt::Key_Delete);
    QTest::keyClick(dlg->findField(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(commands_.empty());
    QTest::keyClick(dlg->findField(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->findField()->text().isEmpty());
    EXPECT_EQ(shown(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(dlg->isVisible());
    QTest::keyClick(dlg->findField(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(CEditDlgFindTest, EnterGoesToTheFirstShownTrackAndTheFilterOutlivesTheWindow) {
    {
        auto dlg = open();
        QTest::keyClicks(dlg->findField(), "grandma");
        QTest::keyClick(dlg->findField(), Qt::Key_Return);
        EXPECT_TRUE(fx_.list().hasFocus());
        EXPECT_EQ(fx_.list().selectedRowList(), std::vector<int>{3});
        EXPECT_EQ(fx_.core().state(), PlayerCore::Stopped);
        dlg->reject();
    }
    auto again = open();
    EXPECT_EQ(again->findField()->text(), "grandma");
    EXPECT_EQ(shown(), std::vector<int>{3});
}

TEST_F(CEditDlgFindTest, NextAndPreviousKeepToTheShownTracks) {
    fx_.list().setFilterText("morning");
    fx_.select({0});
    struct Step {
        bool next;
        int row;
    } steps[] = {{true, 2}, {true, 0}, {false, 2}, {false, 0}};
    for (const Step& s : steps) {
        if (s.next)
            fx_.core().NextTrack();
        else
            fx_.core().PreviousTrack();
        EXPECT_EQ(fx_.list().selectedRowList(), std::vector<int>{s.row});
    }
    // Playing with nothing selected starts at the first shown track.
    fx_.list().setFilterText("grandma");
    fx_.list().deselectAllRows();
    fx_.core().Play(true);
    EXPECT_EQ(fx_.list().playingRow(), 3);
    fx_.core().Stop(true);
}

}  // namespace
}  // namespace pd::test

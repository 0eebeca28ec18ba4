/*
 * Tests the modal progress dialog. While shown, it disables its owner window; on close or
 * destruction it restores the owner's earlier enabled state. It also formats percent and count
 * texts from the ranges it is given, reports a cancel from the button, Escape or the frame once
 * per poll, and drops input meant for other windows while it processes events. create(true) shows
 * both bars, and create(false) hides the item bar and count text. The last suite checks overall
 * mode, where the percent follows the item count.
 */
#include "gui/dialogs/ProgressDialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "gui/UiSupport.h"
#include "gui/skin/SkinButton.h"

namespace pd {
namespace {

using test::ScopedModule;

class ProgressDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.ok()) << module_.error();
        owner_.resize(300, 200);
        owner_.show();
    }

    ScopedModule module_;
    QWidget owner_;
};

TEST_F(ProgressDialogTest, OwnerIsDisabledWhileShownAndTheDialogIsBuiltFromItsTemplate) {
    auto* ownerChild = new QLineEdit(&owner_);
    {
        // A child widget is enough: the dialog takes the child's top-level window as its owner.
        ProgressDialog dialog(ownerChild);  // any widget of the owner window
        EXPECT_EQ(dialog.owner(), &owner_);
        ASSERT_TRUE(dialog.create(true));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(owner_.isEnabled());
        EXPECT_TRUE(dialog.isEnabled());
        EXPECT_TRUE(dialog.cancelButton()->isEnabled());
        EXPECT_TRUE(dialog.itemBar()->isVisible());
        EXPECT_TRUE(dialog.cancelButton()->hasImages());
        EXPECT_EQ(dialog.cancelButton()->pos(),
                  QPoint(dialog.width() / 2 - 40, dialog.height() - 31));
        dialog.setTitle("Paste");
        dialog.setMessage("Copying track 3");
        EXPECT_EQ(dialog.windowTitle(), "Paste");
        EXPECT_EQ(dialog.messageText()->text(), "Copying track 3");
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(owner_.isEnabled());

        // Shown again; destroying it without close() enables the owner as well.
        dialog.create(false);
        EXPECT_FALSE(owner_.isEnabled());
    }
    EXPECT_TRUE(owner_.isEnabled());

    // An owner that was disabled already stays disabled after close.
    owner_.setEnabled(false);
    ProgressDialog dialog(&owner_);
    dialog.create(true);
    dialog.close();
    EXPECT_FALSE(owner_.isEnabled());
}

TEST_F(ProgressDialogTest, PercentModeTextsAndBars) {
    ProgressDialog dialog(&owner_);
    dialog.create(true);
    dialog.setPercentRange(0, 100);
    dialog.setItemRange(0, 10);
    EXPECT_EQ(dialog.percentText()->text(), "0%");
    EXPECT_EQ(dialog.countText()->text(), "0/10");

    struct Case {
        int value;
        const char* text;
    } cases[] = {{45, "45%"}, {99, "99%"}, {100, "100%"}, {0, "0%"}};
    for (const Case& c : cases) {
        dialog.setPercent(c.value);
        EXPECT_EQ(dialog.percentText()->text(), c.text) << c.value;
        EXPECT_EQ(dialog.percentBar()->value(), c.value);
    }
    // A range that does not start at 0.
    dialog.setPercentRange(50, 150);
    dialog.setPercent(75);
    EXPECT_EQ(dialog.percentText()->text(), "25%");

    dialog.setItem(3);
    EXPECT_EQ(dialog.countText()->text(), "3/10");
    EXPECT_EQ(dialog.itemBar()->value(), 3);
    dialog.close();
}

TEST_F(ProgressDialogTest, ItemModeHidesTheItemBarAndDerivesPercentFromTheValue) {
    ProgressDialog dialog(&owner_);
    dialog.create(false);
    EXPECT_FALSE(dialog.itemBar()->isVisible());
    EXPECT_FALSE(dialog.countText()->isVisible());
    // The bar keeps the raw value 1 of 0..4, while the text shows 1 / 4 as 25%.
    dialog.setPercentRange(0, 4);
    dialog.setPercent(1);
    EXPECT_EQ(dialog.percentBar()->minimum(), 0);
    EXPECT_EQ(dialog.percentBar()->maximum(), 4);
    EXPECT_EQ(dialog.percentBar()->value(), 1);
    EXPECT_EQ(dialog.percentText()->text(), "25%");
    dialog.setPercent(4);
    EXPECT_EQ(dialog.percentText()->text(), "100%");
    dialog.close();

    // Percent mode again on the same object shows both bars.
    dialog.create(true);
    EXPECT_TRUE(dialog.itemBar()->isVisible());
    EXPECT_TRUE(dialog.countText()->isVisible());
    dialog.close();
}

TEST_F(ProgressDialogTest, CancelByButtonEscapeOrFrameIsReportedOncePerPoll) {
    ProgressDialog dialog(&owner_);
    dialog.create(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(dialog.cancelled());

    // Two presses before the operation polls: one cancellation.
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.cancelled());
    EXPECT_FALSE(dialog.cancelled());

    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.cancelled());

    // Closing the window from its frame is a cancel request too; the window stays.
    static_cast<QWidget&>(dialog).close();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.cancelled());
    EXPECT_FALSE(dialog.cancelled());

    // A press that reaches the dialog through the event queue is handled by the next poll.
    QPoint centre = dialog.cancelButton()->rect().center();
    // Posted events wait in the queue, so this cancel is seen only because cancelled() processes
    // pending events before it answers.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            dialog.cancelButton(),
            new QMouseEvent(
                type, centre, dialog.cancelButton()->mapToGlobal(centre), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
    EXPECT_TRUE(dialog.cancelled());
    dialog.close();
}

TEST_F(ProgressDialogTest, InputToOtherWindowsIsDroppedWhileEventsAreProcessed) {
    QWidget other;
    auto* button = new QPushButton("Start", &other);
    auto* edit = new QLineEdit(&other);
    edit->move(0, 40);
    other.show();
    QSignalSpy clicks(button, &QAbstractButton::clicked);

    ProgressDialog dialog(&owner_);
    dialog.create(true);
    QPoint centre = button->rect().center();
    // The click and key press are queued for another window. setPercent processes events and drops
    // them, so no click is counted and the edit stays empty.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            button,
            new QMouseEvent(type, centre, button->mapToGlobal(centre), Qt::LeftButton,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                            Qt::NoModifier));
    QCoreApplication::postEvent(edit,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
    dialog.setPercent(10);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(edit->text(), "");
    dialog.close();

    // Once the operation is over the window takes input again.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

}  // namespace
}  // namespace pd

namespace pd {
namespace {

TEST(ProgressDialogOverall, AnImportsBarCountsTheTracksNotTheCurrentOne) {
    // No fixture runs here, so the test makes the application and loads the module itself.
    test::EnsureApp();
    test::ScopedModule module;
    QWidget owner;
    ProgressDialog dialog(&owner);
    dialog.setOverallPercent(true);
    dialog.create(true);
    dialog.setPercentRange(0, 100);
    dialog.setItemRange(0, 150);
    struct Step {
        int item, percent;
        const char* shown;
    } steps[] = {
        {0, 0, "0%"}, {0, 100, "0%"}, {6, 0, "4%"}, {6, 100, "4%"},
        {75, 50, "50%"}, {149, 100, "100%"}, {150, 0, "100%"},
    };
    for (const Step& s : steps) {
        dialog.setItem(s.item);
        dialog.setPercent(s.percent);
        EXPECT_EQ(dialog.percentText()->text(), s.shown) << s.item << " " << s.percent;
        EXPECT_EQ(dialog.countText()->text(), QString("%1/150").arg(s.item));
    }
    // Starting the next track never moves the bar back.
    dialog.setPercent(0);
    EXPECT_EQ(dialog.percentText()->text(), "100%");
    dialog.close();
}

}  // namespace
}  // namespace pd

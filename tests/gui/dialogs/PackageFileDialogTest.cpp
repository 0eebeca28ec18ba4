/*
 * Tests the dialog that asks for a package path and the folder browser it opens: which paths OK
 * accepts or refuses and with which message, how Browse seeds the browser and takes its pick back,
 * how Enter and mouse hover move focus, and how the browser chooses its root from a fallback path
 * or from a list of mounted volumes. Each test gets a fresh temporary tree from SetUp. Any step
 * that needs the browser open goes through WhenBrowserOpens, because the browser's exec() blocks
 * the test until a queued callback ends it.
 */
#include "gui/dialogs/PackageFileDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "base/MessagePort.h"
#include "gui/UiSupport.h"
#include "gui/dialogs/FolderBrowseDialog.h"
#include "gui/skin/SkinButton.h"
#include "gui/views/FolderTreeCtrl.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// Runs action on the browse dialog once it is open (inside its exec()).
void WhenBrowserOpens(std::function<void(FolderBrowseDialog*)> action) {
    // A zero-delay single shot runs from the event loop, so it fires inside the browser's exec().
    // If the active modal widget is not yet the browser, the callback queues itself again and
    // waits for the next pass.
    QTimer::singleShot(0, [action] {
        auto* browser = qobject_cast<FolderBrowseDialog*>(QApplication::activeModalWidget());
        if (!browser) {
            WhenBrowserOpens(action);
            return;
        }
        action(browser);
    });
}

class PackageDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.ok()) << module_.error();
        root_ = QString::fromStdString(dir_.path());
        // The tree is mail/sub, home/inbox and an empty mail/Voice.qkx. OK accepts that file as an
        // existing package although it holds no bytes.
        ASSERT_TRUE(QDir().mkpath(root_ + "mail/sub"));
        ASSERT_TRUE(QDir().mkpath(root_ + "home/inbox"));
        QFile f(root_ + "mail/Voice.qkx");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Message 10012 gets a %1 form so the test can check the refusal text with the missing
        // path filled in. Strings that are not set show as "MSG" plus their number, as 10220 does
        // below.
        ports_.strings.set(10012, "Missing: %1");
    }

    static void showActive(QWidget& w) {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    test::ScopedModule module_;
    test::ScopedPorts ports_;
    test::TempDir dir_;
    QString root_;
};

TEST_F(PackageDialogsTest, OkAcceptsAnExistingPackageAsTypedAndRefusesOtherPaths) {
    PackageFileDialog dialog;
    // OK sits 180 pixels and Cancel 90 pixels from the right edge, both 31 above the bottom.
    // Browse shares Cancel's x.
    EXPECT_EQ(dialog.okButton()->pos(), QPoint(dialog.width() - 180, dialog.height() - 31));
    EXPECT_EQ(dialog.cancelButton()->pos(), QPoint(dialog.width() - 90, dialog.height() - 31));
    EXPECT_EQ(dialog.browseButton()->x(), dialog.width() - 90);
    EXPECT_TRUE(dialog.okButton()->hasImages());

    // A folder, then a missing package: messages 10220 and 10012; the dialog stays open.
    dialog.show();
    // A folder is refused with 10220 and a plain Ok box.
    dialog.pathField()->setText(root_ + "mail");
    dialog.okButton()->click();
    // A path that does not exist is refused with 10012, filled with the path exactly as typed.
    dialog.pathField()->setText(root_ + "mail/gone.QKX");
    dialog.okButton()->click();
    ASSERT_EQ(ports_.messages.shown.size(), 2u);
    EXPECT_EQ(ports_.messages.shown[0].text, "MSG10220");
    EXPECT_EQ(ports_.messages.shown[0].flags, box::Ok);
    EXPECT_EQ(ports_.messages.shown[1].text, ("Missing: " + root_ + "mail/gone.QKX").toStdString());
    EXPECT_TRUE(dialog.isVisible());
    // After refusals the dialog stays open with no package path.
    EXPECT_TRUE(dialog.packagePath().isEmpty());

    // An existing package with a lower-case extension, returned exactly as typed.
    QString typed = root_ + "mail//Voice.qkx";
    dialog.pathField()->setText(typed);
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.packagePath(), typed);
    EXPECT_EQ(ports_.messages.shown.size(), 2u);
}

TEST_F(PackageDialogsTest, BrowseStartsFromThePackagePathAndAPickedFolderIsRefusedOnOk) {
    QString previous = root_ + "mail/Voice.qkx";
    PackageFileDialog dialog(previous);
    EXPECT_EQ(dialog.pathField()->text(), previous);
    dialog.show();
    // The browser is still expected to open at previous, not at this typed path, which does not
    // exist.
    dialog.pathField()->setText(root_ + "typed/elsewhere.QKX");

    bool opened = false;
    WhenBrowserOpens([&](FolderBrowseDialog* browser) {
        opened = true;
        EXPECT_EQ(browser->chosenPath(), previous);
        EXPECT_EQ(browser->pathField()->text(), previous);
        FolderTreeCtrl* tree = browser->folderTree();
        // The tree lists files too, so its current item can be the package file itself.
        EXPECT_TRUE(tree->showFiles());
        EXPECT_EQ(tree->pathOfItem(tree->currentItem()), previous);
        // Selecting a folder in the tree writes it into the browser's field at once.
        EXPECT_TRUE(tree->selectPath(root_ + "mail/sub"));
        EXPECT_EQ(browser->pathField()->text(), root_ + "mail/sub");
        browser->okButton()->click();
    });
    dialog.browseButton()->click();
    ASSERT_TRUE(opened);
    // The picked folder replaces both the package path and the field text, even though it is not a
    // package.
    EXPECT_EQ(dialog.packagePath(), root_ + "mail/sub");
    EXPECT_EQ(dialog.pathField()->text(), root_ + "mail/sub");

    // A cancelled browse changes nothing.
    WhenBrowserOpens([](FolderBrowseDialog* browser) {
        // Selecting the root and then cancelling leaves the earlier pick in place.
        browser->folderTree()->selectPath(browser->folderTree()->rootPath());
        browser->cancelButton()->click();
    });
    dialog.browseButton()->click();
    EXPECT_EQ(dialog.packagePath(), root_ + "mail/sub");

    // The folder picked by browsing is checked on OK like typed text, refused with 10220, and the
    // dialog stays open.
    dialog.okButton()->click();
    ASSERT_EQ(ports_.messages.texts(), std::vector<std::string>({"MSG10220"}));
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(PackageDialogsTest, EnterPressesAFocusedButtonAndDoesNothingInThePathField) {
    PackageFileDialog dialog(root_ + "mail/Voice.qkx");
    showActive(dialog);
    dialog.pathField()->setFocus();
    // Neither Return nor Enter in the path field accepts the dialog or shows a message.
    QTest::keyClick(dialog.pathField(), Qt::Key_Return);
    QTest::keyClick(dialog.pathField(), Qt::Key_Enter);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(ports_.messages.shown.empty());

    bool opened = false;
    WhenBrowserOpens([&](FolderBrowseDialog* browser) {
        opened = true;
        browser->reject();
    });
    dialog.browseButton()->setFocus();
    // Return on the focused Browse button presses it and opens the browser.
    QTest::keyClick(dialog.browseButton(), Qt::Key_Return);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(PackageDialogsTest, MouseOverAButtonGivesItTheFocusAndTheFaceTakesItBack) {
    PackageFileDialog dialog(root_ + "mail/Voice.qkx");
    showActive(dialog);
    QTest::mouseMove(dialog.browseButton(), QPoint(5, 5));
    EXPECT_TRUE(dialog.browseButton()->hasFocus());
    QTest::mouseMove(dialog.browseButton(), QPoint(9, 7));  // still over it
    EXPECT_TRUE(dialog.browseButton()->hasFocus());
    // Leaving the button for the dialog's body hands focus back to the dialog widget itself.
    QTest::mouseMove(&dialog, QPoint(5, dialog.height() - 5));
    EXPECT_FALSE(dialog.browseButton()->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), &dialog);
}

TEST_F(PackageDialogsTest, BrowserOpensAtTheDefaultWhenTheStartPathIsGone) {
    QString fallback = root_ + "home/";
    // The start path is gone, so the tree is rooted at the fallback. The top item and chosenPath
    // drop the trailing separator, while the field keeps it.
    FolderBrowseDialog browser(root_ + "gone/Old.QKX", fallback);
    FolderTreeCtrl* tree = browser.folderTree();
    EXPECT_EQ(tree->rootPath(), fallback);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), root_ + "home");
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_EQ(browser.pathField()->text(), fallback);
    EXPECT_EQ(browser.chosenPath(), root_ + "home");
}

// The tree reports a new selection to the browser only while the import that opened it runs.
TEST_F(PackageDialogsTest, TheTreeReportsItsSelectionOnlyWhileTheImportRuns) {
    bool importRunning = false;
    FolderBrowseDialog browser(root_ + "mail/Voice.qkx", root_ + "home/");
    // While the gate returns false, a tree selection leaves chosenPath and the field untouched.
    browser.setReportGate([&] { return importRunning; });
    FolderTreeCtrl* tree = browser.folderTree();
    ASSERT_TRUE(tree->selectPath(root_ + "mail/sub"));
    EXPECT_EQ(browser.chosenPath(), root_ + "mail/Voice.qkx");
    EXPECT_EQ(browser.pathField()->text(), root_ + "mail/Voice.qkx");
    importRunning = true;
    ASSERT_TRUE(tree->selectPath(root_ + "mail"));
    EXPECT_EQ(browser.chosenPath(), root_ + "mail");
    EXPECT_EQ(browser.pathField()->text(), root_ + "mail");
}

TEST_F(PackageDialogsTest, PickingAVolumeRootsTheTreeThereAndReturnsItsPathWithoutSeparator) {
    ASSERT_TRUE(QDir().mkpath(root_ + "card/SD_VOICE"));
    std::vector<MountedVolume> mounts = {
        {"/", "", "ext4", false, 100000000000},
        {root_ + "mail", "MAIL", "ext4", false, 100000000},
        {root_ + "card", "CARD", "vfat", true, 2000000000},
    };
    // The injected lister replaces the real mount table with these three volumes.
    FolderBrowseDialog browser(root_ + "mail/Voice.qkx", root_ + "home/", nullptr,
                               [&] { return mounts; });
    DriveComboBox* drives = browser.driveList();
    // Rooted at the volume holding the start path, which the drive list shows.
    EXPECT_EQ(browser.folderTree()->rootPath(), root_ + "mail/");
    EXPECT_EQ(drives->currentPath(), root_ + "mail/");
    EXPECT_EQ(browser.pathField()->text(), root_ + "mail/Voice.qkx");

    int card = drives->entryHolding(root_ + "card");
    ASSERT_GE(card, 0);
    drives->setCurrentIndex(card);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // test emits it to act like a pick.
    emit drives->activated(card);
    EXPECT_EQ(browser.folderTree()->rootPath(), root_ + "card/");
    // The field shows the volume path without its separator, and OK accepts that path.
    EXPECT_EQ(browser.pathField()->text(), root_ + "card");
    browser.okButton()->click();
    EXPECT_EQ(browser.result(), QDialog::Accepted);
    EXPECT_EQ(browser.chosenPath(), root_ + "card");
}

}  // namespace
}  // namespace pd

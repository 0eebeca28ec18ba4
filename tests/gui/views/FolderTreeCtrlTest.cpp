#include "gui/views/FolderTreeCtrl.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "gui/UiSupport.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

// Makes folders (names ending in '/') and empty files below root.
void makeEntries(const std::string& root, std::initializer_list<const char*> entries) {
    for (const char* e : entries) {
        QString path = QString::fromStdString(root) + e;
        if (path.endsWith('/')) {
            ASSERT_TRUE(QDir().mkpath(path)) << e;
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << e;
        }
    }
}

QStringList childNames(const QTreeWidgetItem* item) {
    QStringList names;
    for (int i = 0; i < item->childCount(); ++i) names << item->child(i)->text(0);
    return names;
}

QTreeWidgetItem* childNamed(const QTreeWidgetItem* item, const QString& name) {
    for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->text(0) == name) return item->child(i);
    return nullptr;
}

bool hasExpandButton(const QTreeWidgetItem* item) {
    return item->childCount() == 1 && FolderTreeCtrl::IsPlaceholder(item->child(0));
}

class FolderTreeCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureApp();
        makeEntries(dir_.path(), {"Zeta/inner/", "alpha/", "Beta/.hidden/", "notes/",
                                  "notes/readme.txt", "ABC/", "abc/", "pack.qkx", "LOUD.QKX",
                                  "Mixed.Qkx", "backup.qkx.bak", "notes.txt", "QKX"});
        root_ = QString::fromStdString(dir_.path());
        rootNoSlash_ = root_.chopped(1);
    }

    test::TempDir dir_;
    QString root_, rootNoSlash_;
};

TEST_F(FolderTreeCtrlTest, ListsFoldersThenPackagesSortedIgnoringCaseWithExpandButtons) {
    FolderTreeCtrl tree;
    tree.setShowFiles(true);
    tree.setRoot(root_);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree.topLevelItem(0);
    EXPECT_EQ(top->text(0), rootNoSlash_);
    EXPECT_EQ(tree.pathOfItem(top), rootNoSlash_);
    EXPECT_EQ(tree.currentItem(), top);  // the root is selected

    // Folders first, then packages (any case of the extension, nothing else), each sorted
    // ignoring case; ABC and abc sort as equal, so either may come first.
    QStringList names = childNames(top);
    ASSERT_EQ(names.size(), 9) << names.join(",").toStdString();
    EXPECT_EQ(names[0].toUpper(), "ABC");
    EXPECT_EQ(names[1].toUpper(), "ABC");
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(names.mid(2),
              QStringList({"alpha", "Beta", "notes", "Zeta", "LOUD.QKX", "Mixed.Qkx", "pack.qkx"}));
    EXPECT_EQ(tree.pathOfItem(childNamed(top, "Zeta")), root_ + "Zeta");

    // Expand buttons: a sub-folder (a hidden one too) or, with files shown, any visible file.
    EXPECT_TRUE(hasExpandButton(childNamed(top, "Zeta")));
    EXPECT_TRUE(hasExpandButton(childNamed(top, "Beta")));
    EXPECT_TRUE(hasExpandButton(childNamed(top, "notes")));
    EXPECT_EQ(childNamed(top, "alpha")->childCount(), 0);
    EXPECT_EQ(childNamed(top, "pack.qkx")->childCount(), 0);

    QTreeWidgetItem* beta = childNamed(top, "Beta");
    beta->setExpanded(true);
    EXPECT_EQ(childNames(beta), QStringList({".hidden"}));
    QTreeWidgetItem* notes = childNamed(top, "notes");
    notes->setExpanded(true);
    EXPECT_EQ(notes->childCount(), 0);  // the text file gave the button, but is not listed

    // Without files: no packages, and a folder holding only a file has no expand button.
    FolderTreeCtrl folders;
    folders.setRoot(root_);
    QTreeWidgetItem* top2 = folders.topLevelItem(0);
    EXPECT_EQ(childNames(top2).mid(2), QStringList({"alpha", "Beta", "notes", "Zeta"}));
    EXPECT_EQ(childNamed(top2, "notes")->childCount(), 0);
}

TEST_F(FolderTreeCtrlTest, ExpansionReadsTheDiskAgainAndSelectPathWalksDownAfresh) {
    FolderTreeCtrl tree;
    tree.setShowFiles(true);
    tree.setRoot(root_);
    QTreeWidgetItem* zeta = childNamed(tree.topLevelItem(0), "Zeta");
    ASSERT_TRUE(hasExpandButton(zeta));  // not read until expanded

    zeta->setExpanded(true);
    EXPECT_EQ(childNames(zeta), QStringList({"inner"}));
    makeEntries(dir_.path(), {"Zeta/later/", "Zeta/Early/"});
    EXPECT_EQ(childNames(zeta), QStringList({"inner"}));
    zeta->setExpanded(false);
    EXPECT_TRUE(hasExpandButton(zeta));
    zeta->setExpanded(true);
    EXPECT_EQ(childNames(zeta), QStringList({"Early", "inner", "later"}));

    // Selecting a path re-reads every folder on the way, even one that is open.
    makeEntries(dir_.path(), {"Zeta/inner/deep/", "Zeta/inner/deep/x.QKX"});
    QSignalSpy reports(&tree, &FolderTreeCtrl::caretPathChanged);
    EXPECT_TRUE(tree.selectPath(root_ + "Zeta/inner/deep/x.QKX"));
    EXPECT_EQ(tree.pathOfItem(tree.currentItem()), root_ + "Zeta/inner/deep/x.QKX");
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().at(0).toString(), root_ + "Zeta/inner/deep/x.QKX");

    makeEntries(dir_.path(), {"Zeta/newest/"});
    EXPECT_TRUE(tree.selectPath(root_ + "Zeta/newest/"));
    EXPECT_EQ(tree.pathOfItem(tree.currentItem()), root_ + "Zeta/newest");
    // A name in another case is found when no name matches exactly.
    EXPECT_TRUE(tree.selectPath(root_ + "zeta/INNER"));
    EXPECT_EQ(tree.pathOfItem(tree.currentItem()), root_ + "Zeta/inner");

    // Collapsing a folder above the caret moves the caret to that folder.
    tree.currentItem()->parent()->setExpanded(false);
    EXPECT_EQ(tree.pathOfItem(tree.currentItem()), root_ + "Zeta");

    // Missing items and paths outside the root select nothing.
    EXPECT_FALSE(tree.selectPath(root_ + "Zeta/missing"));
    EXPECT_FALSE(tree.selectPath("/elsewhere/Zeta"));
    EXPECT_FALSE(tree.selectPath(rootNoSlash_ + "x/Zeta"));
}

TEST_F(FolderTreeCtrlTest, FileSystemRootAndMissingRoot) {
    FolderTreeCtrl tree;
    tree.setRoot("/");
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "/");
    ASSERT_TRUE(tree.selectPath(root_ + "Zeta"));
    EXPECT_EQ(tree.pathOfItem(tree.currentItem()), root_ + "Zeta");

    tree.setRoot(root_ + "gone/");
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_FALSE(tree.selectPath(root_ + "gone"));
}

}  // namespace
}  // namespace pd

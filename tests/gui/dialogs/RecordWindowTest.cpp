// The record window as the other dialogs look and as screen readers meet it: the face colour,
// a name for every control, the level in dB (never -1), a title field wide enough.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "gui/dialogs/RecordDialog.h"
#include "gui/dialogs/RecordDialogLook.h"
#include "gui/player/PlayerFixture.h"
#include "gui/skin/MyDialog.h"

namespace pd::test {
namespace {

TEST(RecordWindow, LooksLikeTheOtherDialogsAndNamesEveryControl) {
    PlayerFixture f({{"One"}});
    RecordDialog dialog(f.core(), false, &f.window());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.palette().color(QPalette::Window), MyDialog::kFaceColor);
    EXPECT_TRUE(dialog.autoFillBackground());

    const QList<QWidget*> named{dialog.codecBox(), dialog.titleEdit(), dialog.elapsedLabel(),
                                dialog.levelMeter()};
    QStringList names;
    for (QWidget* w : named) {
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
        names << w->accessibleName();
    }
    names.removeDuplicates();
    EXPECT_EQ(names.size(), named.size()) << "every control has a name of its own";
    // The codec box is named for what it is, not by the codec it shows.
    EXPECT_NE(dialog.codecBox()->accessibleName(), dialog.codecBox()->currentText());

    // A level bar never started reads silence, not -1; the value follows in dB.
    EXPECT_EQ(dialog.levelMeter()->value(), 0);
    EXPECT_EQ(dialog.levelValue()->text(), "-60 dB");
    dialog.levelMeter()->setValue(32767 / 4);
    EXPECT_EQ(dialog.levelValue()->text(), "-12 dB");
    EXPECT_EQ(dialog.levelMeter()->accessibleDescription(), "-12 dB");

    // Room for a title: the default (a date and time) and then some, nothing cut or overlapping.
    QLineEdit* title = dialog.titleEdit();
    EXPECT_GE(title->width(), title->fontMetrics().averageCharWidth() * kRecordTitleChars);
    EXPECT_GT(title->width(), title->fontMetrics().horizontalAdvance(title->text()) + 20);
    const QList<QWidget*> all = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < all.size(); ++i) {
        if (!all[i]->isVisible()) continue;
        EXPECT_TRUE(dialog.rect().contains(all[i]->geometry()));
        for (int j = i + 1; j < all.size(); ++j)
            if (all[j]->isVisible())
                EXPECT_FALSE(all[i]->geometry().intersects(all[j]->geometry()))
                    << all[i]->metaObject()->className() << " / " << all[j]->metaObject()->className();
    }

    // For the manual: the window as the user sees it.
    if (const char* shots = std::getenv("PD_SHOT_DIR"))
        dialog.grab().save(QString(shots) + "/record-window.png");
}

TEST(RecordWindow, LevelInDbAtTheEnds) {
    ScopedModule module;
    struct Case {
        int peak;
        const char* text;
    } cases[] = {{0, "-60 dB"}, {1, "-60 dB"}, {32767, "0 dB"}, {40000, "0 dB"}, {3277, "-20 dB"}};
    for (const Case& c : cases) EXPECT_EQ(LevelInDb(c.peak), c.text) << c.peak;
}

}  // namespace
}  // namespace pd::test

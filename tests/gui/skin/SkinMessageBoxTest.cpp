/*
 * Exercises SkinMessageBox, which is built from a message text and a type word that combines box::
 * flags for the button set, the icon and the default button. The tests cover text alignment
 * (centred when one line fits, top-left otherwise) and button placement measured from the right
 * and bottom edges. They also check the answers given by Escape, Enter, Tab and mouse clicks, the
 * choice of icon bitmap, and SkinMessagePort showing core messages modally. A last test runs
 * without a resource module to check the fallback of plain text buttons. Key tests call showActive
 * first, since keys reach the focus widget only in the active window.
 */
#include "gui/skin/SkinMessageBox.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimer>

#include "base/MessagePort.h"
#include "gui/UiSupport.h"
#include "gui/skin/SkinButton.h"
#include "gui/skin/SkinMessagePort.h"
#include "gui/skin/SkinResources.h"

namespace pd {
namespace {

using test::ScopedModule;

class SkinMessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module_.ok()) << module_.error(); }

    // Shows the box and waits until it is the active window, so that focus and keys work.
    static void showActive(SkinMessageBox& box) {
        box.show();
        box.activateWindow();
        // Without waiting for activation, the key clicks sent afterwards could be lost and
        // focusWidget() could be null.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    }

    ScopedModule module_;
};

TEST_F(SkinMessageBoxTest, FittingOneLineIsCentredAndALineFeedOrLongTextGoesTopLeft) {
    SkinMessageBox oneLine("The card is write-protected.", box::Ok);
    // A single line that fits the text control is centred.
    EXPECT_EQ(oneLine.textLabel()->alignment(), Qt::AlignCenter);
    EXPECT_EQ(oneLine.textLabel()->text(), "The card is write-protected.");

    SkinMessageBox withLineFeed("The card is write-protected.\nTry another card.", box::Ok);
    EXPECT_EQ(withLineFeed.textLabel()->alignment(), Qt::AlignLeft | Qt::AlignTop);

    QString wide =
        QString("This sentence is far too wide for the text control of the box ").repeated(2);
    SkinMessageBox tooWide(wide, box::Ok);
    EXPECT_EQ(tooWide.textLabel()->alignment(), Qt::AlignLeft | Qt::AlignTop);
    // Text that is too wide is word-wrapped and placed top-left, the same as text containing a
    // line feed.
    EXPECT_TRUE(tooWide.textLabel()->wordWrap());
}

TEST_F(SkinMessageBoxTest, ShowsTheButtonsOfEachTypeAtTheirPlaces) {
    struct Case {
        unsigned type;
        std::vector<int> answers;
        // Each entry is the distance from the box's right edge to that button's left edge, listed
        // in the order of answers; for OkCancel, Ok sits at w - 184 and Cancel at w - 92, so
        // buttons step by 92.
        std::vector<int> fromRight;  // 0: centred (client width / 2 - 41)
    } cases[] = {
        {box::Ok, {IdOk}, {0}},
        {box::OkCancel, {IdOk, IdCancel}, {184, 92}},
        {box::AbortRetryIgnore, {IdAbort, IdRetry, IdIgnore}, {276, 184, 92}},
        {box::YesNoCancel, {IdYes, IdNo, IdCancel}, {276, 184, 92}},
        {box::YesNo, {IdYes, IdNo}, {184, 92}},
        {box::RetryCancel, {IdRetry, IdCancel}, {184, 92}},
    };
    for (const Case& c : cases) {
        SkinMessageBox mb("Message", c.type | box::IconQuestion);
        mb.show();
        const int w = mb.width(), h = mb.height();
        // Every answer from IdOk to IdNo has a button whatever the type; the ones the type does
        // not use must be hidden.
        for (int answer = IdOk; answer <= IdNo; ++answer) {
            auto it = std::find(c.answers.begin(), c.answers.end(), answer);
            SkinButton* b = mb.button(answer);
            ASSERT_NE(b, nullptr);
            if (it == c.answers.end()) {
                EXPECT_FALSE(b->isVisible()) << "type " << c.type << " answer " << answer;
                continue;
            }
            int from = c.fromRight[static_cast<size_t>(it - c.answers.begin())];
            EXPECT_TRUE(b->isVisible()) << "type " << c.type << " answer " << answer;
            // All buttons sit 36 pixels above the bottom edge; a lone Ok is centred at w / 2 - 41.
            EXPECT_EQ(b->pos(), QPoint(from == 0 ? w / 2 - 41 : w - from, h - 36))
                << "type " << c.type << " answer " << answer;
            EXPECT_TRUE(b->hasImages()) << "type " << c.type << " answer " << answer;
            EXPECT_EQ(b->size(), b->image(SkinButton::Look::Normal).size());
        }
    }
}

TEST_F(SkinMessageBoxTest, EscapeAnswersOkNoOrCancelByType) {
    struct Case {
        unsigned type;
        int expected;
    } cases[] = {{box::Ok, IdOk},
                 {box::OkCancel, IdCancel},
                 {box::AbortRetryIgnore, IdCancel},
                 {box::YesNoCancel, IdCancel},
                 {box::YesNo, IdNo},
                 {box::RetryCancel, IdCancel}};
    for (const Case& c : cases) {
        SkinMessageBox mb("Message", c.type);
        showActive(mb);
        // Escape answers IdOk for Ok alone and IdNo for YesNo; every other type answers IdCancel,
        // even AbortRetryIgnore, which shows no Cancel button.
        QTest::keyClick(&mb, Qt::Key_Escape);
        EXPECT_EQ(mb.result(), c.expected) << "type " << c.type;
    }
}

TEST_F(SkinMessageBoxTest, EnterPressesTheFocusedButtonAndDefaultButton2StartsOnNo) {
    SkinMessageBox plain("Delete?", box::YesNo | box::IconQuestion);
    showActive(plain);
    // Without a default-button flag, the first button of the type gets the focus.
    EXPECT_EQ(QApplication::focusWidget(), plain.button(IdYes));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(plain.result(), IdYes);

    SkinMessageBox second("Delete?", box::YesNo | box::IconQuestion | box::DefaultButton2);
    showActive(second);
    EXPECT_EQ(QApplication::focusWidget(), second.button(IdNo));
    // The keypad Enter key presses the focused button just as Return does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    EXPECT_EQ(second.result(), IdNo);

    SkinMessageBox ari("Disk error", box::AbortRetryIgnore | box::IconError);
    showActive(ari);
    // Tab moves focus from Abort to the next button, Retry.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ari.button(IdRetry));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(ari.result(), IdRetry);

    SkinMessageBox clicked("Disk error", box::AbortRetryIgnore | box::IconError);
    showActive(clicked);
    QTest::mouseClick(clicked.button(IdIgnore), Qt::LeftButton);
    EXPECT_EQ(clicked.result(), IdIgnore);
}

TEST_F(SkinMessageBoxTest, IconFollowsTheIconBits) {
    struct Case {
        unsigned icon;
        int bitmap;
    } cases[] = {{box::IconError, 2153},
                 {box::IconQuestion, 2152},
                 {box::IconWarning, 2154},
                 {box::IconInformation, 2151},
                 {0, 2154},
                 {0x50, 2154}};
    for (const Case& c : cases) {
        // Button bits are ignored when picking the icon; no icon bits, or the unlisted value 0x50,
        // both fall back to bitmap 2154.
        EXPECT_EQ(SkinMessageBox::iconBitmapFor(c.icon | box::OkCancel), c.bitmap) << c.icon;
        SkinMessageBox mb("Message", c.icon);
        EXPECT_TRUE(test::SameImage(mb.iconLabel()->pixmap(), SkinBitmap(c.bitmap))) << c.icon;
    }
}

TEST_F(SkinMessageBoxTest, TheMessagePortShowsCoreMessagesInTheBox) {
    SkinMessagePort port;
    QString shownText;
    // The box runs modally inside showMessage, so the check runs from a zero-delay timer once the
    // loop is running; it reads the text and presses Escape, which for YesNo answers IdNo.
    QTimer::singleShot(0, [&] {
        auto* mb = qobject_cast<SkinMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(mb, nullptr);
        shownText = mb->textLabel()->text();
        QTest::keyClick(mb, Qt::Key_Escape);
    });
    // The non-ASCII text must reach the box's label unchanged.
    EXPECT_EQ(port.showMessage("Überschreiben?", box::YesNo | box::IconQuestion), IdNo);
    EXPECT_EQ(shownText, QString::fromUtf8("Überschreiben?"));
}

TEST(SkinMessageBoxWithoutModule, StillShowsTheTextAndPlainButtons) {
    test::EnsureApp();
    // With no module installed, the box still shows its text and plain buttons labelled with text,
    // at the same centred place.
    installResourceModule(nullptr);
    SkinMessageBox mb(QString::fromUtf8(kResourceModuleMissing), box::Ok | box::IconError);
    mb.show();
    EXPECT_EQ(mb.textLabel()->text(), "Can't load resource DLL.(QX2_PocketdeckRes.DLL)");
    SkinButton* ok = mb.button(IdOk);
    EXPECT_TRUE(ok->isVisible());
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(ok->pos(), QPoint(mb.width() / 2 - 41, mb.height() - 36));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(mb.result(), IdOk);
}

}  // namespace
}  // namespace pd

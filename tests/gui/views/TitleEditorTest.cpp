// The in-place title editor: its byte limit, the keys and clicks that end it, and what an
// accepted edit stores (with the undo point) or refuses.
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "base/Language.h"
#include "gui/player/PlayerFixture.h"
#include "gui/views/TitleEditor.h"
#include "operations/UndoStore.h"
#include "storage/StoreTransaction.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace pd::test {
namespace {

// Text as an input method commits it.
void commitText(QWidget* box, const QString& text) {
    // An input-method commit event delivers the text the way composed input arrives, not as key
    // presses.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(box, &event);
}

class TitleEditorTest : public ::testing::Test {
protected:
    // Two tracks are written and scanned, giving folder 0 to edit; the window holds a second
    // button for clicks outside the editor, and the undo store is emptied so each test starts with
    // no undo point.
    void SetUp() override {
        EnsureApp();
        root_ = dir_.path() + "store/";
        WriteTracks(root_, {{"First"}, {"Second"}});
        card_.scan(root_);
        folder_ = card_.folderAt(0);
        ASSERT_NE(folder_, nullptr);
        window_.resize(300, 120);
        other_ = new QPushButton("other", &window_);
        other_->setGeometry(10, 60, 80, 24);
        QObject::connect(other_, &QPushButton::clicked, [this] { ++otherClicks_; });
        window_.show();
        window_.activateWindow();
        // Keys, clicks and focus changes in the edits need the window to be active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        UndoStore::instance().clear();
    }
    // The start hook is static, so it is cleared here to keep it from running in later tests.
    void TearDown() override { TitleEditor::setStartHook({}); }

    // Runs one edit of track 1 with the given actions inside the editor's loop.
    int edit(std::function<void(TitleEditor&)> actions) {
        // EditTitle blocks in its own loop; the hook runs the actions inside that loop once the
        // editor has started, and the result is 1 when a title was stored and 0 otherwise.
        TitleEditor::setStartHook(std::move(actions));
        TitleEditor editor(&window_, QRect(10, 10, 200, 20));
        return editor.EditTitle(*folder_, root_, 1);
    }
    TrackInfo info(int mob) {
        TrackInfo i;
        folder_->readInfo(mob, i);
        return i;
    }

    bool app_ = (EnsureApp(), true);  // before any widget member
    ScopedPorts ports_;
    TempDir dir_;
    std::string root_;
    VoiceCard card_;
    VoiceFolder* folder_ = nullptr;
    QWidget window_;
    QPushButton* other_ = nullptr;
    int otherClicks_ = 0;
};

TEST_F(TitleEditorTest, TypingStopsAtTheLimitThatTheOtherTitleLeaves) {
    struct Case {
        size_t otherTitle;
        int limit;
    } cases[] = {{80, 170}, {0, 200}, {30, 200}};
    for (const Case& c : cases) {
        {
            // The transaction is scoped so it ends before the edit starts.
            StoreTransaction door(cardRootOf(folder_->folderPath()), {}, StoreTransaction::Stale::Reload);
            folder_->setTitle(1, std::string(c.otherTitle, 'o'), 0);  // title2, the other one
        }
        int shownLimit = 0;
        int stored = edit([&](TitleEditor& e) {
            shownLimit = e.limit();
            e.editBox()->clear();
            // Typing 260 characters passes every limit; input stops at the limit, so exactly limit
            // bytes of x are stored.
            QTest::keyClicks(e.editBox(), QString(260, 'x'));
            QTest::keyClick(e.editBox(), Qt::Key_Return);
        });
        EXPECT_EQ(stored, 1) << c.otherTitle;
        EXPECT_EQ(shownLimit, c.limit) << c.otherTitle;
        EXPECT_EQ(info(1).title1, std::string(static_cast<size_t>(c.limit), 'x')) << c.otherTitle;
    }

    // A paste past the limit keeps what fits, in place, and the text after the cursor.
    {
        StoreTransaction door(cardRootOf(folder_->folderPath()), {}, StoreTransaction::Stale::Reload);
        // Title1 is emptied and title2 set to 80 bytes, so the limit is 170.
        folder_->setTitle(1, "", 1);
        folder_->setTitle(1, std::string(80, 'o'), 0);
    }
    edit([](TitleEditor& e) {
        e.editBox()->setText(QString(160, 'a') + "zz");
        e.editBox()->setCursorPosition(160);
        // The 162 characters already present leave room for 8, so only 8 of the 30 inserted
        // characters land at cursor 160, ahead of "zz": 160 + 8 + 2 = 170.
        e.editBox()->insert(QString(30, 'p'));
        QTest::keyClick(e.editBox(), Qt::Key_Return);
    });
    EXPECT_EQ(info(1).title1, std::string(160, 'a') + std::string(8, 'p') + "zz");
}

TEST_F(TitleEditorTest, EnterStoresEvenUnchangedTextWithAnUndoPointEscapeStoresNothing) {
    UndoStore& undo = UndoStore::instance();
    // Return stores the text even when unchanged and records a title undo point.
    EXPECT_EQ(edit([](TitleEditor& e) { QTest::keyClick(e.editBox(), Qt::Key_Return); }), 1);
    EXPECT_EQ(info(1).title1, "First");
    EXPECT_EQ(undo.kind(), UndoStore::kTitle);

    // A changed title, then Escape on a later edit: the first change's undo point stays.
    edit([](TitleEditor& e) {
        e.editBox()->selectAll();
        QTest::keyClicks(e.editBox(), "Renamed");
        QTest::keyClick(e.editBox(), Qt::Key_Return);
    });
    ASSERT_EQ(info(1).title1, "Renamed");
    // Escape returns 0 and stores nothing, leaving the rename's undo point in place, so undoing
    // restores "First".
    int cancelled = edit([](TitleEditor& e) {
        QTest::keyClicks(e.editBox(), "zzz");
        QTest::keyClick(e.editBox(), Qt::Key_Escape);
    });
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(info(1).title1, "Renamed");
    EXPECT_EQ(undo.kind(), UndoStore::kTitle);
    EXPECT_EQ(undo.undo(&card_), UndoStore::kTitle);
    EXPECT_EQ(info(1).title1, "First");
}

TEST_F(TitleEditorTest, TabNeitherEndsTheEditNorMovesTheFocus) {
    EXPECT_EQ(edit([](TitleEditor& e) {
                  e.editBox()->selectAll();
                  QTest::keyClicks(e.editBox(), "Tabbed");
                  // The edit box keeps Tab and Backtab to itself, so focus stays and the typed "!"
                  // still lands.
                  QTest::keyClick(e.editBox(), Qt::Key_Tab);
                  QTest::keyClick(e.editBox(), Qt::Key_Backtab, Qt::ShiftModifier);
                  QTest::keyClicks(e.editBox(), "!");
                  QTest::keyClick(e.editBox(), Qt::Key_Return);
              }),
              1);
    EXPECT_EQ(info(1).title1, "Tabbed!");
}

TEST_F(TitleEditorTest, AClickOutsideAcceptsAndStillReachesItsTargetFocusLossCancels) {
    int stored = edit([this](TitleEditor& e) {
        e.editBox()->selectAll();
        QTest::keyClicks(e.editBox(), "Clicked away");
        // A click on another widget ends the edit as accepted and is still delivered to that
        // widget, so the counter reaches 1.
        QTest::mouseClick(other_, Qt::LeftButton);
    });
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(info(1).title1, "Clicked away");
    EXPECT_EQ(otherClicks_, 1);

    stored = edit([this](TitleEditor& e) {
        QTest::keyClicks(e.editBox(), "lost");
        // Focus taken for an active-window reason cancels the edit instead of storing it.
        other_->setFocus(Qt::ActiveWindowFocusReason);  // another window took the keyboard
    });
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(info(1).title1, "Clicked away");
}

TEST_F(TitleEditorTest, DoubleByteReadingUnderLanguageTwoIsRefusedWith10038) {
    // Under language 2 with kana mode 1, a double-byte entry is refused with one message, no store
    // and no undo point; with kana mode 0 the same entry is accepted and lands in title2.
    setLanguageCode(2);
    setKanaMode(1);
    UndoStore::instance().clear();
    int stored = edit([](TitleEditor& e) {
        e.editBox()->selectAll();
        commitText(e.editBox(), QString::fromUtf8("\xe3\x81\x82"));  // a kana
        QTest::keyClick(e.editBox(), Qt::Key_Return);
    });
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(info(1).title1, "First");
    EXPECT_FALSE(UndoStore::instance().available());
    // Exactly one message is shown, and its text is "MSG10038".
    ASSERT_EQ(ports_.messages.texts().size(), 1u);
    EXPECT_EQ(ports_.messages.texts()[0], "MSG10038");

    // Title 2 takes double-byte text.
    setKanaMode(0);
    stored = edit([](TitleEditor& e) {
        e.editBox()->selectAll();
        commitText(e.editBox(), QString::fromUtf8("\xe3\x81\x82"));
        QTest::keyClick(e.editBox(), Qt::Key_Return);
    });
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(info(1).title2, "\x82\xa0");  // CP932
}

}  // namespace
}  // namespace pd::test

// What the keys say after each action, one step after another over one player: which keys
// are enabled, where the keyboard focus stands, and whether the list offers "Edit title".
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <functional>

#include "base/Language.h"
#include "gui/dialogs/CEditDlg.h"
#include "gui/player/PlayerFixture.h"
#include "gui/skin/SkinButton.h"
#include "gui/views/TrackListCtrl.h"
#include "operations/UndoStore.h"
#include "storage/StoreTransaction.h"
#include "storage/TrackTypes.h"

namespace pd::test {
namespace {

constexpr int kStop = 1000, kPlay = 1005, kPause = 1010, kPrevious = 1025, kNext = 1030,
              kMute = 1035;
constexpr int kNoTitleMob = 5;  // the G.726 track that only has its second title (form 2)

class KeyStatesTest : public ::testing::Test {
protected:
    KeyStatesTest() : fx_({{"Track 1"}, {"Track 2"}, {"Track 3"}, {"Track 4"}}) {
        // A track written with the second title only, as a recorder with readings writes it.
        setLanguageCode(2);
        TrackInfo info;
        info.codec = CodecType::G726;
        info.mode = RecordingMode::SP;
        info.durationMs = 2000;
        info.dataBytes = 20 * 404;
        info.titleForm = 2;
        info.title2 = "Yomi";
        {
            VoiceFolder* folder = fx_.core().currentFolder();
            StoreTransaction door(cardRootOf(folder->folderPath()), {}, StoreTransaction::Stale::Reload);
            folder->addTrack(kNoTitleMob, info, TrackKind::Single);
        }
        setLanguageCode(1);
        fx_.core().ReloadList();
    }
    void TearDown() override {
        dlg_.reset();
        UndoStore::instance().clear();
        setLanguageCode(1);
        setKanaMode(1);
    }

    void showMainWindow() {
        fx_.window().show();
        fx_.window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fx_.window()));
    }
    void openEditWindow() {
        dlg_ = std::make_unique<CEditDlg>(fx_.core(), &fx_.window());
        dlg_->show();
        dlg_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg_.get()));
    }
    SkinButton* key(int id) {
        if (dlg_)
            if (SkinButton* b = dlg_->button(id)) return b;
        return fx_.core().button(id);
    }
    int focusedKey() {
        auto* b = qobject_cast<SkinButton*>(fx_.window().focusWidget());
        return b ? b->controlId() : 0;
    }
    int rowOf(int mob) {
        TrackListCtrl& list = fx_.list();
        for (int r = 0; r < list.rowCount(); ++r)
            if (list.rowFolder(r) && list.rowFolder(r)->numberAt(r) == mob) return r;
        return -1;
    }
    void clickHeader(int listColumn) {
        QHeaderView* header = fx_.list().header();
        QPoint at(header->sectionViewportPosition(listColumn) + 8, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    void pauseOnTheKey(int focusId) {
        if (fx_.core().state() == PlayerCore::Stopped) fx_.core().Play(true);
        ASSERT_EQ(fx_.core().state(), PlayerCore::Playing);
        key(focusId)->setFocus();
        fx_.core().TogglePause();
        ASSERT_EQ(fx_.core().state(), PlayerCore::Paused);
    }

    PlayerFixture fx_;
    std::unique_ptr<CEditDlg> dlg_;
};

TEST_F(KeyStatesTest, AfterEachAction) {
    struct Step {
        const char* action;
        std::function<void()> run;
        int state;                             // transport state after the step
        int focus;                             // key holding the focus; 0: not looked at
        std::vector<std::pair<int, bool>> keys;  // key id, enabled
        int editTitle;                          // "Edit title" in the list's menu; -1: not looked at
    };
    std::vector<Step> steps = {
        {"pause three selected rows from the pause key",
         [&] {
             fx_.select({0, 1, 2});
             pauseOnTheKey(kPause);
         },
         PlayerCore::Paused, kPause,
         {{kPlay, true}, {kPause, true}, {kStop, true}, {kNext, true}, {kPrevious, true}}, -1},
        // The stop inside Next disables pause and stop for a moment; the focus stays on the
        // pause key, which is enabled again once the next track plays.
        {"next while paused", [&] { fx_.core().NextTrack(); }, PlayerCore::Playing, kPause,
         {{kPause, true}, {kStop, true}, {kNext, true}}, -1},
        {"previous while paused",
         [&] {
             pauseOnTheKey(kPause);
             fx_.core().PreviousTrack();
         },
         PlayerCore::Playing, kPause, {{kPause, true}, {kPrevious, true}}, -1},
        {"next clicked while paused keeps the focus on next",
         [&] {
             pauseOnTheKey(kNext);
             QTest::mouseClick(key(kNext), Qt::LeftButton);
         },
         PlayerCore::Playing, kNext, {{kNext, true}}, -1},
        {"next while paused with one row selected",
         [&] {
             fx_.core().Stop(true);
             fx_.select({1});
             pauseOnTheKey(kPause);
             fx_.core().NextTrack();
         },
         PlayerCore::Playing, kPause, {{kPause, true}}, -1},
        // A key that stays disabled gives the focus away for good.
        {"stop from the focused pause key",
         [&] {
             key(kPause)->setFocus();
             fx_.core().Stop(true);
         },
         PlayerCore::Stopped, kMute, {{kPause, false}, {kStop, false}, {kPlay, true}}, -1},

        {"edit window opened on one selected row",
         [&] {
             fx_.select({0});
             openEditWindow();
         },
         PlayerCore::Stopped, 0,
         {{CEditDlg::kCopy, true}, {CEditDlg::kDelete, true}, {CEditDlg::kUndo, false}}, 1},
        // A sort clears the selection and can be undone: the undo key says so at once.
        {"header sort by title", [&] { clickHeader(1); }, PlayerCore::Stopped, 0,
         {{CEditDlg::kCopy, false}, {CEditDlg::kDelete, false}, {CEditDlg::kUndo, true}}, -1},
        {"header sort by title again (descending)", [&] { clickHeader(1); }, PlayerCore::Stopped,
         0, {{CEditDlg::kUndo, true}}, -1},
        {"number header (no sort)",
         [&] {
             dlg_->command(CEditDlg::kUndo);
             clickHeader(0);
         },
         PlayerCore::Stopped, 0, {{CEditDlg::kUndo, false}}, -1},
        {"undo after a sort",
         [&] {
             clickHeader(2);
             dlg_->command(CEditDlg::kUndo);
         },
         PlayerCore::Stopped, 0, {{CEditDlg::kUndo, false}}, -1},

        // "Edit title" for the track that has only its second title, by language and kana mode.
        {"readings shown (kana mode 1): second-title-only track",
         [&] {
             setLanguageCode(2);
             setKanaMode(1);
             fx_.select({rowOf(kNoTitleMob)});
         },
         PlayerCore::Stopped, 0, {}, 0},
        {"titles shown (Ctrl+J): the same track", [&] { QTest::keyClick(dlg_.get(), Qt::Key_J, Qt::ControlModifier); },
         PlayerCore::Stopped, 0, {}, 1},
        {"readings shown again (Ctrl+K)",
         [&] { QTest::keyClick(dlg_.get(), Qt::Key_K, Qt::ControlModifier); },
         PlayerCore::Stopped, 0, {}, 0},
        {"readings shown: a track with both titles",
         [&] { fx_.select({rowOf(2)}); }, PlayerCore::Stopped, 0, {}, 1},
        {"other language: second-title-only track",
         [&] {
             setLanguageCode(1);
             fx_.select({rowOf(kNoTitleMob)});
         },
         PlayerCore::Stopped, 0, {}, 1},
        {"two rows selected", [&] { fx_.select({0, 1}); }, PlayerCore::Stopped, 0, {}, 0},
    };

    showMainWindow();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        step.run();
        QCoreApplication::processEvents();
        EXPECT_EQ(fx_.core().state(), step.state);
        if (step.focus != 0) EXPECT_EQ(focusedKey(), step.focus);
        for (const auto& [id, enabled] : step.keys) {
            ASSERT_NE(key(id), nullptr) << id;
            EXPECT_EQ(key(id)->isEnabled(), enabled) << "key " << id;
        }
        if (step.editTitle != -1)
            EXPECT_EQ(fx_.list().commandEnabled(10278), step.editTitle == 1);
    }
}

}  // namespace
}  // namespace pd::test

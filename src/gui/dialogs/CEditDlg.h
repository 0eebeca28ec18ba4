#pragma once
#include <QPixmap>
#include <functional>

#include "gui/skin/MyDialog.h"

class QLineEdit;
class QRadioButton;

namespace pd {

class OverviewStrip;
class PlayerControl;
class SkinButton;
class TrackListCtrl;

// The edit window (template 6000, run modally from the main window's command 6004): the
// player's track list at a usable size with the copy (1090), paste (1130), delete (1110) and
// undo (1115) keys, the close key (2021) and, for LanguageCode 2, the radios 6001 / 6002 that
// switch KanaMode (title1 / title2 shown). It keeps no track data: every command goes to the
// player controller.
//
// The list is taken over while the window is open: its drop target is revoked, the list
// becomes a child of this window at (5, 51, 461 x 130), shown, and the drop target is
// registered again; closing hands it back to the main window hidden, refreshes the panel's
// selection display and stops playback. Reopening shows the same rows and selection.
//
// Commands (buttons, accelerator table 2, the list):
//   1090 / Ctrl+C   copy the selection            1115 / Ctrl+Z, Alt+Backspace   undo
//   1130 / Ctrl+V   paste, only when the track clipboard holds tracks
//   1110 / Delete   delete, only with a selection (otherwise playback goes on)
//   F2              in-place title edit            Ctrl+A   select all
//   6001 / Ctrl+K, 6002 / Ctrl+J   KanaMode 1 / 0, only for LanguageCode 2 (no stop)
//   Enter that reaches the window stops playback; the window stays open. Escape closes.
// Enter on a focused key presses it as Space does; the context-menu key opens the list's
// menu at its first selected row. Moving the mouse over the window takes the focus from the
// keys. The edit keys' enabled state follows the selection, the clipboard, the delete check
// (card writable, a row selected) and the undo point; it is updated after every command and
// whenever the list's selection or rows change.
//
// Finding (CEditDlgFind.cpp): a search field in the header bar (Ctrl+F focuses it, Escape
// clears it, Enter goes to the list) filters the list as it is typed (TrackListCtrl's
// filter: titles and dates; positions and numbers stay). The filter stays on the list after
// the window closes, so the main window's Next and Previous keep to the shown tracks, and the
// field shows it again when the window opens. The list is 102 pixels high so that the
// overview strip of the current track (OverviewStrip) fits under it, at (5, 156, 461 x 28).
// Contract: user-interface thread; the controller, its list and the main window outlive it.
class CEditDlg : public MyDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 6000;
    static constexpr int kCopy = 1090, kPaste = 1130, kDelete = 1110, kUndo = 1115, kClose = 2021;
    static constexpr int kGroup = 608, kKanaOn = 6001, kKanaOff = 6002;

    explicit CEditDlg(PlayerControl& core, QWidget* parent = nullptr);
    ~CEditDlg() override;

    // Runs one command of the window (button ids and accelerator commands).
    void command(int id);
    void updateEditButtons();

    // Where copy (57634), paste (57637), delete (10264) and undo (57643) go: the controller's
    // ListCommand unless replaced (tests observe them here).
    using CommandSink = std::function<void(int)>;
    void setCommandSink(CommandSink sink) { sink_ = std::move(sink); }

    SkinButton* button(int id) const;
    QLineEdit* findField() const { return find_; }
    OverviewStrip* overviewStrip() const { return strip_; }
    QRadioButton* radio(int id) const;
    // The tool tip string of a control id (0: none).
    static int toolTipId(int controlId);

public slots:
    // Enter reaching the window: stop playback, stay open.
    void accept() override;
    // Escape and the close key: hand the list back and end.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpButtons();
    void setUpAccelerators();
    void takeOverList();
    void giveBackList();
    void switchKanaMode(int mode);
    bool openListMenuByKey();

    // ---- Finding and the overview strip (CEditDlgFind.cpp) ----
    void setUpFind();
    // The search field's own keys (Escape clears, Enter goes to the list); true: consumed.
    bool findFieldKey(QObject* watched, QEvent* event);
    void findTextChanged(const QString& text);

    PlayerControl& core_;
    TrackListCtrl* list_ = nullptr;
    CommandSink sink_;
    QPixmap frame_[13];
    bool closed_ = false;
    QLineEdit* find_ = nullptr;
    OverviewStrip* strip_ = nullptr;
};

}  // namespace pd

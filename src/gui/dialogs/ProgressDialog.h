#pragma once
#include <QPointer>
#include <QString>
#include <vector>

#include "base/ProgressPort.h"
#include "gui/skin/MyDialog.h"

class QLabel;
class QProgressBar;

namespace pd {

class SkinButton;

// The progress window of the long track operations (paste, import, delete, the copy of one
// track), built from dialog template 109: message line 338, percent bar 313 with its text
// 340, item bar 312 with its count text 339, and the skinned cancel button 2.
//
// It is the GUI's ProgressPort. The caller constructs it over the window that started the
// operation (the owner) and hands it to the operation, which calls create() ... close():
//   ProgressDialog progress(ownerWidget);
//   clipboard.paste(card, folder, &progress);
// create() shows it modeless and disables the owner (unless the owner was disabled
// already, in which case close() leaves it disabled). Percent mode shows both bars; item mode
// hides the item bar and its count and derives the percent bar's position from the value
// (ProgressText::itemModePosition with item range 0..1 and offset 0, i.e. the value itself).
//
// Every update and every cancelled() poll processes the pending events, so the window
// repaints and its cancel button works while the operation runs on the user-interface thread.
// While it does so, mouse, key, wheel, drag-and-drop and window-close input meant for any
// other window is dropped (not queued): the user cannot start a second operation or close a
// window mid-operation. Modal boxes and popups opened from inside that processing still get
// their input.
//
// Cancel (button 2, Escape, or closing the window) only raises a flag; the window stays open.
// cancelled() returns the flag and clears it, so presses between two polls count once.
// Destroying the object closes the window first.
// Contract: user-interface thread only; texts are UTF-8. The owner must outlive the dialog
// or be destroyed with it (it is the dialog's Qt parent).
class ProgressDialog : public MyDialog, public ProgressPort {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 109;
    static constexpr int kPercentBar = 313;
    static constexpr int kPercentText = 340;
    static constexpr int kItemBar = 312;
    static constexpr int kCountText = 339;
    static constexpr int kMessageText = 338;
    static constexpr int kCancelButton = 2;

    // owner: any widget of the window to disable while the dialog is shown (nullptr: none).
    explicit ProgressDialog(QWidget* owner = nullptr);
    ~ProgressDialog() override;

    // ProgressPort. create() hides QWidget::create and close() hides QWidget::close: through
    // a ProgressDialog or a ProgressPort these are the operation's calls.
    bool create(bool percentMode) override;
    void close() override;
    void setTitle(const std::string& text) override;
    void setMessage(const std::string& text) override;
    void setPercentRange(int min, int max) override;
    void setItemRange(int min, int max) override;
    void setPercent(int value) override;
    void setItem(int value) override;
    bool cancelled() override;

    // For batches of tracks (imports): in percent mode the percent bar and its text then show
    // the whole batch, the tracks done (the item value) plus the part of the current one, and
    // never go back within one run, rather than the current track alone. Off by default.
    void setOverallPercent(bool on) { overall_ = on; }

    // For the window and its tests.
    QWidget* owner() const { return owner_; }
    bool percentMode() const { return percentMode_; }
    QProgressBar* percentBar() const { return percentBar_; }
    QProgressBar* itemBar() const { return itemBar_; }
    QLabel* percentText() const { return percentText_; }
    QLabel* countText() const { return countText_; }
    QLabel* messageText() const { return messageText_; }
    SkinButton* cancelButton() const { return cancel_; }

public slots:
    // The dialog's cancel command: raises the cancel flag only.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The percent bar's position over the whole batch (overall mode).
    int overallPosition();
    void buildMissingControls();
    void placeCancelButton();
    // Processes the pending events, dropping user input to other windows.
    void processEvents();
    // True for a window that existed at create() and for its widgets.
    bool isBlockedTarget(QObject* target) const;
    void showPercentText(int position);
    void showCountText(int item);
    static void setTextIfChanged(QLabel* label, const QString& text);

    QPointer<QWidget> owner_;
    bool ownerDisabled_ = false;
    int percentMin_ = 0, percentMax_ = 100;
    int itemMin_ = 0, itemMax_ = 100;
    bool cancelRequested_ = false;
    bool percentMode_ = true;
    int itemOffset_ = 0;
    bool overall_ = false;
    int lastPercent_ = 0, lastItem_ = 0, overallShown_ = 0;
    int filterDepth_ = 0;
    std::vector<QPointer<QWidget>> blockedWindows_;

    QProgressBar* percentBar_ = nullptr;
    QProgressBar* itemBar_ = nullptr;
    QLabel* percentText_ = nullptr;
    QLabel* countText_ = nullptr;
    QLabel* messageText_ = nullptr;
    SkinButton* cancel_ = nullptr;
};

}  // namespace pd

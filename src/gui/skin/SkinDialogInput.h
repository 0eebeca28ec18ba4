#pragma once
#include <QObject>

class QDialog;

namespace pd {

// The keyboard and mouse rules of the package dialogs, installed on a dialog and on every
// widget it holds when installed:
// - Enter (key press and release, main or keypad) on a focused SkinButton acts as Space, so
//   it presses that button; Enter anywhere else is swallowed: it neither presses OK nor
//   reaches the focused control.
// - The mouse moving over the dialog's face while a SkinButton has the focus gives the focus
//   to the dialog itself, so the button loses its hover look (buttons take the focus when the
//   mouse moves over them).
// The object is a child of the dialog and lives as long as it.
// Contract: user-interface thread; install after the dialog's controls exist.
class SkinDialogInput : public QObject {
    Q_OBJECT
public:
    static SkinDialogInput* install(QDialog* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SkinDialogInput(QDialog* dialog);
    QDialog* dialog_;
};

}  // namespace pd

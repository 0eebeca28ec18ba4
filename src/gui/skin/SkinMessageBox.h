#pragma once
#include <QString>

#include "gui/skin/MyDialog.h"

class QLabel;

namespace pd {

class SkinButton;

// The program's message box (template 116): the text in control 356, the icon in 357 (an
// image chosen by the icon bits) and the buttons of the button bits drawn from the module's
// bitmaps. flags are the box flags of app/MessagePort.h. exec() returns the Answer of the
// button pressed.
// Text: left-aligned from the top when it holds a line feed or is wider than control 356,
// otherwise centred both ways. Keys: Enter presses the focused button (as Space does);
// Escape answers OK in an OK box, No in a Yes/No box and Cancel in boxes with Cancel (Abort/
// Retry/Ignore included). A Yes/No box with DefaultButton2 starts with the focus on No.
// Contract: user-interface thread; modal.
class SkinMessageBox : public MyDialog {
    Q_OBJECT
public:
    static constexpr int kTextControl = 356;
    static constexpr int kIconControl = 357;

    SkinMessageBox(const QString& text, unsigned flags, QWidget* parent = nullptr);

    // The bitmap number of the icon for the icon bits of flags.
    static int iconBitmapFor(unsigned flags);
    // The answer of Escape, or 0 when Escape is ignored.
    static int escapeAnswerFor(unsigned flags);

    SkinButton* button(int answer) const;
    QLabel* textLabel() const { return text_; }
    QLabel* iconLabel() const { return icon_; }
    unsigned flags() const { return flags_; }

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildMissingControls();
    void layoutText(const QString& text);
    void placeButtons();

    unsigned flags_;
    QLabel* text_ = nullptr;
    QLabel* icon_ = nullptr;
    SkinButton* buttons_[8] = {};
    SkinButton* firstFocus_ = nullptr;
};

// Shows a message through SkinMessageBox and returns the answer.
int ShowMessageBox(const QString& text, unsigned flags, QWidget* parent = nullptr);

}  // namespace pd

#pragma once
#include <QAbstractButton>
#include <QPixmap>
#include <functional>

namespace pd {

// A bitmap button with four images: normal, pressed, focused (also the hover look) and
// disabled. The mouse moving over it gives it the keyboard focus, so the focused image is
// the hover image; the window under it takes the focus back when the mouse leaves. A
// double click counts as a second press. Without images it draws a plain key with its text,
// so it still works when the resource module lacks a bitmap.
// Keyboard: Space, Enter and Return press it; while the focus came from the keyboard (Tab,
// not the mouse) a focus mark is drawn over the image. The dialogs' standard keys (control
// ids 1-7 and 319) are named for screen readers by their id.
// Contract: user-interface thread. The button keeps its dialog control id (controlId).
class SkinButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { Normal, Pressed, Focused, Disabled };

    explicit SkinButton(QWidget* parent = nullptr, int controlId = 0);

    void setImages(const QPixmap& normal, const QPixmap& pressed, const QPixmap& focused,
                   const QPixmap& disabled);
    // The images from a source that decodes them: the normal image at once (it gives the
    // size), each other look when it is first shown or asked for, so that a window with
    // many keys starts without decoding looks it may never show. The source is called on
    // this thread, at most once per look.
    void setImageSource(std::function<QPixmap(Look)> source);
    const QPixmap& image(Look look) const;
    bool hasImages() const { return !images_[0].isNull(); }
    // Resizes the button to its normal image (nothing when there is none).
    void sizeToImage();

    int controlId() const { return controlId_; }

    // The look that the button shows now.
    Look currentLook() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool keyboardFocus() const { return keyboardFocus_ && hasFocus(); }

private:
    mutable QPixmap images_[4];
    mutable bool decoded_[4] = {true, true, true, true};
    std::function<QPixmap(Look)> source_;
    int controlId_ = 0;
    bool keyboardFocus_ = false;
};

}  // namespace pd

/*
 * Paints a bitmap key in one of four looks, chosen in the order disabled, pressed, focused,
 * normal, and draws a plain rounded key with its text when the chosen look has no image. Images
 * are either given at once or decoded lazily through a source, one call per look. Focus stands for
 * hover: a mouse move over the key takes the focus, and only focus that came another way shows the
 * focus mark.
 */
#include "gui/skin/SkinButton.h"

#include "gui/skin/SkinAccessibility.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace pd {

SkinButton::SkinButton(QWidget* parent, int controlId)
    : QAbstractButton(parent), controlId_(controlId) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Mouse tracking delivers moves without a button held, which is what hands the key the focus;
    // hover events are off since the focused look serves as hover.
    setAttribute(Qt::WA_Hover, false);
    if (int name = StandardKeyNameId(controlId)) SetAccessibleText(this, name);
}

void SkinButton::setImages(const QPixmap& normal, const QPixmap& pressed, const QPixmap& focused,
                           const QPixmap& disabled) {
    images_[0] = normal;
    images_[1] = pressed;
    images_[2] = focused;
    images_[3] = disabled;
    source_ = nullptr;
    for (bool& d : decoded_) d = true;
    update();
}

void SkinButton::setImageSource(std::function<QPixmap(Look)> source) {
    source_ = std::move(source);
    for (int i = 0; i < 4; ++i) {
        images_[i] = QPixmap();
        // With no source each look is marked decoded, so image() never calls an empty function and
        // returns null images.
        decoded_[i] = !source_;
    }
    // Decoded now because hasImages, sizeHint and sizeToImage read images_[0] directly.
    image(Look::Normal);
    update();
}

const QPixmap& SkinButton::image(Look look) const {
    const int i = static_cast<int>(look);
    if (!decoded_[i]) {
        // Marked before the call, so a source returning a null image is still called only once for
        // that look.
        decoded_[i] = true;
        images_[i] = source_(look);
    }
    return images_[i];
}

void SkinButton::sizeToImage() {
    // deviceIndependentSize divides by the pixmap's device pixel ratio: a 164 by 48 image at ratio
    // 2 gives an 82 by 24 button.
    if (hasImages()) resize(images_[0].deviceIndependentSize().toSize());
}

SkinButton::Look SkinButton::currentLook() const {
    if (!isEnabled()) return Look::Disabled;
    if (isDown()) return Look::Pressed;
    if (hasFocus()) return Look::Focused;
    return Look::Normal;
}

QSize SkinButton::sizeHint() const {
    return hasImages() ? images_[0].deviceIndependentSize().toSize() : QSize(82, 24);
}

void SkinButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPixmap& shown = image(currentLook());
    if (!shown.isNull()) {
        p.drawPixmap(0, 0, shown);
        if (keyboardFocus()) DrawFocusMark(p, rect());
        return;
    }
    // Plain key for a missing image.
    Look look = currentLook();
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = look == Look::Pressed    ? QColor(176, 186, 232)
                  : look == Look::Disabled ? QColor(204, 209, 234)
                                           : QColor(240, 242, 252);
    p.setPen(look == Look::Focused ? QColor(214, 141, 20) : QColor(88, 104, 186));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.setPen(look == Look::Disabled ? QColor(146, 155, 196) : QColor(39, 59, 82));
    p.drawText(rect(), Qt::AlignCenter, text());
    if (keyboardFocus()) DrawFocusMark(p, rect());
}

void SkinButton::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier is masked out so keypad Enter counts; any other modifier leaves the key
    // to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled() &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        animateClick();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SkinButton::focusInEvent(QFocusEvent* event) {
    // Focus taken by a mouse move uses MouseFocusReason, so hovering never shows the mark; Tab and
    // other reasons do.
    keyboardFocus_ = event->reason() != Qt::MouseFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void SkinButton::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void SkinButton::mouseMoveEvent(QMouseEvent* event) {
    if (!hasFocus() && isEnabled()) setFocus(Qt::MouseFocusReason);
    QAbstractButton::mouseMoveEvent(event);
    // A move over the button stays with it: the window under it would otherwise take the
    // focus back at once and the hover look would never show.
    event->accept();
}

void SkinButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click presses the button again.
    QAbstractButton::mousePressEvent(event);
}

}  // namespace pd

/*
 * Draws a slider from skin bitmaps and turns mouse, key and focus input into a position and
 * scrolled() notifications. SetChannel sizes the widget and fixes the channel rectangle;
 * thumbOffsetFor and positionAt then map positions to pixels along it and back. SetPos is where
 * the position changes, resetting the lit selection and the hover look, and paintEvent reads all
 * this state back to draw channel, lit part, thumb and focus mark.
 */
#include "gui/skin/BitmapSlider.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "gui/skin/BitmapToRegion.h"
#include "gui/skin/SkinAccessibility.h"
#include "gui/skin/SkinResources.h"

namespace pd {

BitmapSlider::BitmapSlider(QWidget* parent, int controlId, bool vertical)
    : QWidget(parent), controlId_(controlId), vertical_(vertical) {
    setObjectName(QString("control%1").arg(controlId));
    // Mouse tracking brings moves without a button, so the hover look can follow the cursor.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    InstallSkinAccessibility();
}

void BitmapSlider::StepTo(int position) {
    // Notifies 4 and 8 even when the clamp leaves the position unchanged (Home at the minimum);
    // screen readers hear only real changes.
    if (!isEnabled()) return;
    int before = pos_;
    SetPos(std::clamp(position, min_, max_));
    emit scrolled(ThumbPosition, pos_);
    emit scrolled(EndScroll, pos_);
    if (pos_ != before) {
        QAccessibleValueChangeEvent change(this, pos_);
        QAccessible::updateAccessibility(&change);
    }
}

bool BitmapSlider::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override turns these keys into key presses for keyPressEvent instead of
        // window shortcuts; with Ctrl, Alt or Shift held the shortcuts still get them.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            switch (key->key()) {
                case Qt::Key_Left:
                case Qt::Key_Right:
                case Qt::Key_Up:
                case Qt::Key_Down:
                case Qt::Key_PageUp:
                case Qt::Key_PageDown:
                case Qt::Key_Home:
                case Qt::Key_End: event->accept(); return true;
                default: break;
            }
        }
    }
    return QWidget::event(event);
}

void BitmapSlider::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        // With range 0..100 and page 20, Page Down from 50 goes to 30 and Page Up from 90 stops at
        // 100.
        case Qt::Key_Down: StepTo(pos_ - 1); break;
        case Qt::Key_Right:
        case Qt::Key_Up: StepTo(pos_ + 1); break;
        case Qt::Key_PageDown: StepTo(pos_ - page_); break;
        case Qt::Key_PageUp: StepTo(pos_ + page_); break;
        case Qt::Key_Home: StepTo(min_); break;
        case Qt::Key_End: StepTo(max_); break;
        default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void BitmapSlider::focusInEvent(QFocusEvent* event) {
    keyboardFocus_ = event->reason() != Qt::MouseFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void BitmapSlider::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    update();
    QWidget::focusOutEvent(event);
}

bool BitmapSlider::LoadSkin(int variant) {
    skinned_ = false;
    if (variant != 2) return false;
    // All bitmaps load into locals and are stored only when every one exists, so a failed load
    // keeps the old pixmaps while skinned_ stays false.
    QPixmap mask = SkinBitmap(3049);
    QPixmap thumbs[4] = {SkinBitmap(2413), SkinBitmap(2414), SkinBitmap(2411), SkinBitmap(2412)};
    QPixmap channel = SkinBitmap(4006), lit = SkinBitmap(4004);
    if (mask.isNull() || channel.isNull() || lit.isNull()) return false;
    for (const QPixmap& t : thumbs)
        if (t.isNull()) return false;
    mask_ = mask;
    for (int i = 0; i < 4; ++i) thumbs_[i] = thumbs[i];
    channelImage_ = channel;
    litImage_ = lit;
    // Only the normal thumb gives the grab shape; its black pixels cannot be grabbed.
    thumbRegion_ = BitmapToRegion(thumbs_[0].toImage(), 0x000000);
    skinned_ = true;
    updateChannel();
    update();
    return true;
}

void BitmapSlider::SetRange(int minimum, int maximum, bool redraw) {
    min_ = minimum;
    max_ = maximum;
    // An empty range disables the slider, blocking StepTo and presses; the page is a fifth of the
    // span, 20 for 0..100.
    setEnabled(minimum != maximum);
    page_ = (maximum - minimum) / 5;
    pos_ = std::clamp(pos_, std::min(min_, max_), std::max(min_, max_));
    if (redraw) update();
}

void BitmapSlider::SetChannel(const QRect& margins, bool midThumb, bool clickToPosition,
                              int reserved) {
    margins_ = margins;
    midThumb_ = midThumb;
    clickToPosition_ = clickToPosition;
    reserved_ = reserved;
    if (!channelImage_.isNull()) {
        QSize c = channelImage_.size(), t = thumbs_[0].size();
        // Resizing comes before updateChannel, which derives the channel from the new width and
        // height.
        if (vertical_)
            resize(std::max(c.width(), t.width()), c.height());
        else
            resize(c.width(), std::max(c.height(), t.height()));
    }
    updateChannel();
    update();
}

// A 100-pixel-wide slider with margins (5, 2, 7, 3) gets a channel 88 wide starting at x 5.
void BitmapSlider::updateChannel() {
    // margins_ carries (left, top, right, bottom) as x, y, width, height.
    channel_ = QRect(margins_.x(), margins_.y(), width() - margins_.x() - margins_.width(),
                     height() - margins_.y() - margins_.height());
}

int BitmapSlider::thumbOffsetFor(int position) const {
    int range = max_ - min_;
    int thumb = vertical_ ? thumbs_[0].height() : thumbs_[0].width();
    int lo = vertical_ ? channel_.top() : channel_.left();
    int hi = vertical_ ? channel_.top() + channel_.height() : channel_.left() + channel_.width();
    if (range == 0) return lo;
    // The thumb's leading edge runs from lo at min_ to hi - thumb at max_. Channel 5..93, thumb
    // 13, range 0..100, position 50: 5 + 75 * 50 / 100 = 42.
    return lo + (hi - thumb - lo) * (position - min_) / range;
}

QRect BitmapSlider::thumbRect() const {
    QSize t = thumbs_[0].size();
    int offset = thumbOffsetFor(pos_);
    return vertical_ ? QRect(0, offset, t.width(), t.height())
                     : QRect(offset, 0, t.width(), t.height());
}

int BitmapSlider::positionAt(int coordinate) const {
    int thumb = vertical_ ? thumbs_[0].height() : thumbs_[0].width();
    int left = (vertical_ ? channel_.top() : channel_.left()) + thumb / 2;
    int right = (vertical_ ? channel_.top() + channel_.height() : channel_.left() + channel_.width()) -
                thumb / 2;
    if (right <= left) return min_;
    double range = max_ - min_;
    // Inverse of thumbOffsetFor between the thumb centres, rounded to nearest: centres 11 and 87,
    // range 0..100, coordinate 49 gives 100 / 76 * 38 + 0.5 = 50.5, truncated to 50.
    int p = static_cast<int>(std::trunc(range / (right - left) * (coordinate - left) + min_ + 0.5));
    return std::clamp(p, min_, max_);
}

void BitmapSlider::SetPos(int position) {
    int old = pos_;
    pos_ = std::clamp(position, std::min(min_, max_), std::max(min_, max_));
    // Each move makes the lit part run from the channel start to the thumb again, so a different
    // selection must be set after SetPos.
    selStart_ = 0;
    selEnd_ = pos_;
    if (old != pos_) update();
    // The thumb may have moved under a still cursor, so hover is worked out again.
    if (!dragging_) hover_ = underMouse() && overThumb(mapFromGlobal(QCursor::pos()));
}

void BitmapSlider::SetSelection(int start, int end, bool redraw) {
    selStart_ = start;
    selEnd_ = end;
    if (redraw) update();
}

bool BitmapSlider::overThumb(const QPoint& p) const {
    if (!skinned_) return false;
    QRect t = thumbRect();
    return thumbRegion_.contains(p - t.topLeft());
}

void BitmapSlider::paintEvent(QPaintEvent*) {
    if (!skinned_) return;
    QPainter p(this);
    p.drawPixmap(0, 0, channelImage_);
    int range = max_ - min_;
    int start = selStart_ == 0 ? (vertical_ ? channel_.top() : channel_.left())
                               : thumbOffsetFor(selStart_);
    int end;
    // A selection reaching max_ is scaled across the lit bitmap so all of it shows (range 0..100,
    // lit width 90, channel left 5: end 95); otherwise it ends at the thumb's leading edge, or its
    // middle with midThumb_.
    if (selEnd_ == max_ && range != 0) {
        int litLength = vertical_ ? litImage_.height() : litImage_.width();
        end = (selEnd_ - min_) * litLength / range + (vertical_ ? channel_.top() : channel_.left());
    } else {
        end = thumbOffsetFor(selEnd_) +
              (midThumb_ ? (vertical_ ? thumbs_[0].height() : thumbs_[0].width()) / 2 : 0);
    }
    if (end > start) {
        QRect lit = vertical_ ? QRect(0, start, litImage_.width(), end - start)
                              : QRect(start, 0, end - start, litImage_.height());
        p.drawPixmap(lit.topLeft(), litImage_, lit);
    }
    int look = !isEnabled() ? 3 : dragging_ ? 1 : hover_ ? 2 : 0;
    p.drawPixmap(thumbRect().topLeft(), thumbs_[look]);
    if (keyboardFocus_ && hasFocus()) DrawFocusMark(p, rect());
}

void BitmapSlider::mousePressEvent(QMouseEvent* event) {
    if (!skinned_ || !isEnabled() || event->button() != Qt::LeftButton) return;
    QPoint pt = event->position().toPoint();
    // Set before the checks below, so a press that moves nothing still gets end scroll on release.
    pressed_ = true;
    if (overThumb(pt)) {
        dragging_ = true;
        update();
        return;
    }
    int thumb = vertical_ ? thumbs_[0].height() : thumbs_[0].width();
    int coord = along(pt);
    int lo = (vertical_ ? channel_.top() : channel_.left()) + thumb / 2;
    int hi = (vertical_ ? channel_.top() + channel_.height() : channel_.left() + channel_.width()) -
             thumb / 2;
    int cross = vertical_ ? pt.x() : pt.y();
    // Only presses 0 to 20 pixels across the slider move the thumb.
    if (cross < 0 || cross > 20) return;
    if (clickToPosition_) {
        // Clamping to the span between thumb centres sends clicks near either end to exactly min_
        // or max_.
        coord = std::clamp(coord, lo, hi);
        SetPos(positionAt(coord));
        emit scrolled(ThumbPosition, pos_);
    } else {
        // Page mode moves one page toward the click, judged against the thumb's leading edge.
        bool before = coord < thumbOffsetFor(pos_);
        SetPos(pos_ + (before ? -page_ : page_));
        emit scrolled(before ? PageLeft : PageRight, pos_);
    }
}

void BitmapSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!skinned_) return;
    QPoint pt = event->position().toPoint();
    if (dragging_) {
        int p = positionAt(along(pt));
        if (p != pos_) {
            SetPos(p);
            emit scrolled(ThumbTrack, pos_);
        }
        return;
    }
    bool h = overThumb(pt);
    if (h != hover_) {
        hover_ = h;
        update();
    }
}

void BitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
    // pressed_ keeps a release whose press this slider ignored from notifying.
    if (!skinned_ || event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (dragging_) {
        dragging_ = false;
        update();
        emit scrolled(ThumbPosition, pos_);
    }
    emit scrolled(EndScroll, pos_);
}

void BitmapSlider::leaveEvent(QEvent*) {
    if (hover_ && !dragging_) {
        hover_ = false;
        update();
    }
}

}  // namespace pd

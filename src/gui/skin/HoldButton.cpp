/*
 * Turns left-button, Enter and Space presses into a hold that calls the action once on press, on
 * each 250 ms timer tick and once on release; held_ stops mouse and keys from beginning or ending
 * a hold twice.
 */
#include "gui/skin/HoldButton.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace pd {

HoldButton::HoldButton(QWidget* parent, int controlId) : SkinButton(parent, controlId) {
    repeat_.setInterval(kRepeatMs);
    connect(&repeat_, &QTimer::timeout, this, &HoldButton::repeatOnce);
}

void HoldButton::beginHold() {
    if (held_ || !isEnabled()) return;
    held_ = true;
    setDown(true);
    // The press runs before the timer starts, so the first repeat comes one interval later.
    perform(Phase::Press);
    repeat_.start();
}

void HoldButton::repeatOnce() {
    if (held_) perform(Phase::Repeat);
}

void HoldButton::endHold() {
    if (!held_) return;
    repeat_.stop();
    held_ = false;
    setDown(false);
    perform(Phase::Release);
}

void HoldButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        beginHold();
        event->accept();
    }
}

void HoldButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        endHold();
        event->accept();
    }
}

void HoldButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click arrives only as this event, so it holds again.
    mousePressEvent(event);
}

void HoldButton::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        // Auto-repeat is ignored since the timer repeats, but still accepted so the base class
        // never sees it.
        if (!event->isAutoRepeat()) beginHold();
        event->accept();
        return;
    }
    SkinButton::keyPressEvent(event);
}

void HoldButton::keyReleaseEvent(QKeyEvent* event) {
    int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        if (!event->isAutoRepeat()) endHold();
        event->accept();
        return;
    }
    SkinButton::keyReleaseEvent(event);
}

}  // namespace pd

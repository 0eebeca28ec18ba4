/*
 * Builds replacement input events from other input and delivers them synchronously with
 * QApplication::sendEvent, so the target has handled them before these functions return.
 */
#include "gui/skin/SyntheticInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace pd {

void SendAsSpace(QObject* target, const QKeyEvent& key) {
    QKeyEvent space(key.type(), Qt::Key_Space, key.modifiers(), " ", key.isAutoRepeat());
    QApplication::sendEvent(target, &space);
}

void SendRightClick(QWidget* target, const QPointF& at) {
    QPointF global = target->mapToGlobal(at);
    // The press reports the right button as held and the release reports no button held, as a real
    // click does.
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

}  // namespace pd

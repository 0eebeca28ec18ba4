#pragma once
#include <QPointF>

class QKeyEvent;
class QObject;
class QWidget;

namespace pd {

// Input the windows make up from other input.
// Contract: user-interface thread; the events are delivered at once (sendEvent).

// Sends target a Space key event of the same type (press or release), modifiers and
// auto-repeat as key: Enter on a focused button presses it as Space does.
void SendAsSpace(QObject* target, const QKeyEvent& key);

// Sends target a right-button press and release at at (target coordinates): the context-menu
// key opens the same menu as a right click there.
void SendRightClick(QWidget* target, const QPointF& at);

}  // namespace pd

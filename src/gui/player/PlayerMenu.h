#pragma once
#include <QPoint>

class QWidget;

namespace pd {

// Shows the player's context menu (menu 6003, its first popup) at a screen position and
// returns the command chosen, 0 when none. With the Japanese texts the two title-display
// items carry a check mark on the one in force.
// Contract: user-interface thread; modal until the menu closes.
int RunPlayerMenu(QWidget* parent, const QPoint& globalPos);

}  // namespace pd

#pragma once
#include <QPoint>
#include <functional>

class QWidget;

namespace pd {

// Shows the player's context menu (menu 6003, its first popup) at a screen position and
// returns the command chosen, 0 when none. With the Japanese texts the two title-display
// items carry a check mark on the one in force.
// Contract: user-interface thread; modal until the menu closes.
// checkState(id) answers -1 for an item without a check mark, else 0 or 1 (the listening
// toggles), or kItemDisabled for a command that would do nothing now (shown disabled).
constexpr int kItemDisabled = -2;
int RunPlayerMenu(QWidget* parent, const QPoint& globalPos,
                  const std::function<int(int)>& checkState = {});

}  // namespace pd

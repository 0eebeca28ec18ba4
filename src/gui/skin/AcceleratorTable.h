#pragma once
#include <QKeySequence>
#include <functional>
#include <vector>

class QWidget;

namespace pd {

// Accelerator table 2: the keys of the player window and the edit window and the command each
// one sends. Both windows install all of them; a window consumes the keys it has no use for.
struct Accelerator {
    QKeySequence key;
    int command;
};
const std::vector<Accelerator>& AcceleratorTable2();

// Installs the table on a window as window shortcuts; each key calls onCommand with its
// command (the window ignores the commands it has no use for, and so consumes their keys).
// The shortcuts are children of window.
void InstallAcceleratorTable2(QWidget* window, const std::function<void(int)>& onCommand);

}  // namespace pd

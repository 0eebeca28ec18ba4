#pragma once
#include <QKeySequence>
#include <vector>

namespace pd {

// Accelerator table 2: the keys of the player window and the edit window and the command each
// one sends. Both windows install all of them; a window consumes the keys it has no use for.
struct Accelerator {
    QKeySequence key;
    int command;
};
const std::vector<Accelerator>& AcceleratorTable2();

}  // namespace pd

#pragma once
#include <functional>

namespace pd {

// The short waits that only pace a progress window: 100 ms after each transferred track and
// 200 ms before the deletion's window closes. The core does not sleep by itself: the GUI
// installs a hook that keeps processing its events for that long, the CLI and the tests
// install none, so their batches run without pauses (tests may install a recorder).
// Contract: user-interface thread only.
using PauseHook = std::function<void(int milliseconds)>;
void setPauseHook(PauseHook hook);  // an empty hook: no pauses
void pauseForDisplay(int milliseconds);

}  // namespace pd

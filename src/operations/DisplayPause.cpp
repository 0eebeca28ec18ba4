/*
 * Keeps one process-wide pause hook, created on first use, and calls it only when a hook is set.
 */
#include "operations/DisplayPause.h"

namespace pd {
namespace {
PauseHook& hook() {
    static PauseHook installed;
    return installed;
}
}  // namespace

void setPauseHook(PauseHook h) {
    hook() = std::move(h);
}
void pauseForDisplay(int milliseconds) {
    if (hook()) hook()(milliseconds);
}

}  // namespace pd

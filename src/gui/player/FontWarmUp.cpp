/*
 * Runs fontconfig's FcInit on one background thread kept in a function-local static, and joins
 * that thread on request.
 */
#include "gui/player/FontWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <thread>

namespace pd {

namespace {
std::thread& loader() {
    static std::thread thread;
    return thread;
}
}  // namespace

void StartFontWarmUp() {
    // Only an unstarted or already joined thread is replaced, since assigning over a joinable
    // std::thread calls std::terminate.
    if (!loader().joinable()) loader() = std::thread([] { FcInit(); });
}

void WaitForFontWarmUp() {
    if (loader().joinable()) loader().join();
}

}  // namespace pd

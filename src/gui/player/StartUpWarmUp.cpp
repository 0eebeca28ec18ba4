/*
 * Runs two pieces of start-up work, fontconfig's FcInit and opening Qt's session-bus connection,
 * each on its own thread held in a function-local static. startOnce only creates a thread when its
 * slot holds no joinable one, and waitFor joins only a joinable one, so each start and wait pair
 * runs the work once and a repeated wait does nothing.
 */
#include "gui/player/StartUpWarmUp.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QString>

#include <fontconfig/fontconfig.h>

#include <thread>
#include <utility>

namespace pd {

namespace {

std::thread& fontLoader() {
    static std::thread thread;
    return thread;
}

std::thread& busConnector() {
    static std::thread thread;
    return thread;
}

template <class Work>
void startOnce(std::thread& thread, Work work) {
    if (!thread.joinable()) thread = std::thread(std::move(work));
}

void waitFor(std::thread& thread) {
    if (thread.joinable()) thread.join();
}

}  // namespace

void StartFontWarmUp() {
    startOnce(fontLoader(), [] { FcInit(); });
}

void WaitForFontWarmUp() {
    waitFor(fontLoader());
}

bool SessionBusExpected() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + "/bus").exists();
}

void StartSessionBusWarmUp() {
    startOnce(busConnector(), [] { QDBusConnection::sessionBus(); });
}

void WaitForSessionBusWarmUp() {
    waitFor(busConnector());
}

}  // namespace pd

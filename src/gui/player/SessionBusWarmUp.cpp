/*
 * Opens Qt's shared session-bus connection on one background thread and later joins it. The thread
 * object lives in a function-local static, so start and wait share it, and a second start before
 * the wait does nothing.
 */
#include "gui/player/SessionBusWarmUp.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QString>

#include <thread>

namespace pd {

namespace {
std::thread& connector() {
    static std::thread thread;
    return thread;
}
}  // namespace

bool SessionBusExpected() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + "/bus").exists();
}

void StartSessionBusWarmUp() {
    if (!connector().joinable())
        connector() = std::thread([] { QDBusConnection::sessionBus(); });
}

void WaitForSessionBusWarmUp() {
    if (connector().joinable()) connector().join();
}

}  // namespace pd

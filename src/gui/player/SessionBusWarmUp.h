#pragma once

namespace pd {

// Whether the desktop has a session bus: its address is given, or the user's runtime folder
// holds its socket. Without either, connecting would start a bus through the X server
// (dbus-launch) for a bus that nothing on the desktop listens to.
bool SessionBusExpected();

// Connects the process to the session bus on a thread of its own while the window is built.
// The first widget that names itself to screen readers makes Qt's accessibility bridge
// connect to that bus, and the user-interface thread waits for the connection (several
// milliseconds of every start); made ahead, the bridge finds it open. The connection is
// Qt's one shared session-bus connection, the one the player's media controls use later.
//
// StartSessionBusWarmUp() in main once the application object is made, and only when
// SessionBusExpected(); WaitForSessionBusWarmUp() before main returns (a second wait, or one
// without a start, does nothing). Threads: both on the main thread.
// Failure: nothing to report; without a bus the connection stays closed, as it would anyway.
void StartSessionBusWarmUp();
void WaitForSessionBusWarmUp();

}  // namespace pd

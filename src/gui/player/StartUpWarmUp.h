#pragma once

namespace pd {

// Work that the window's start would otherwise wait for on the user-interface thread, begun
// on threads of its own as soon as the application object is made (not before: making it may
// change the environment that both read).
//
// Threads: every function on the main thread. Each Wait... joins its thread; a second wait,
// or one without a start, does nothing. main waits for both before it returns.
// Failure: nothing to report; what failed here is done (and reported) by Qt itself later.

// Loads the system's font configuration (fontconfig's configuration files and font caches,
// about ten milliseconds of a start), so that the first text the window measures finds it
// loaded. WaitForFontWarmUp() before the window first measures text, so the configuration is
// never loaded twice. Nothing else in the program may change the environment meanwhile.
void StartFontWarmUp();
void WaitForFontWarmUp();

// Whether the desktop has a session bus: its address is given, or the user's runtime folder
// holds its socket. Without either, connecting would start a bus through the X server
// (dbus-launch) for a bus that nothing on the desktop listens to.
bool SessionBusExpected();

// Connects Qt's one shared session-bus connection (the one the player's media controls use
// later). The first widget that names itself to screen readers makes Qt's accessibility
// bridge connect to that bus, and the user-interface thread waits for the connection
// (several milliseconds of every start); made ahead, the bridge finds it open. Start it only
// when SessionBusExpected(); without a bus the connection stays closed, as it would anyway.
void StartSessionBusWarmUp();
void WaitForSessionBusWarmUp();

}  // namespace pd

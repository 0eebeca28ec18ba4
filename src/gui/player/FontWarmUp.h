#pragma once

namespace pd {

// Loads the system's font configuration (fontconfig's configuration files and font caches,
// about ten milliseconds of a start) on a thread of its own while the program starts, so that
// the first text the window measures finds it loaded instead of loading it on the
// user-interface thread before the first paint.
//
// StartFontWarmUp() in main once the application object is made (making it may change the
// environment, which fontconfig reads); WaitForFontWarmUp() before the window first measures
// text, and before main returns (a second wait does nothing), so the configuration is never
// loaded twice. Threads: both on the main thread; nothing else in the program may change the
// environment while the thread runs.
// Failure: nothing to report; when fontconfig fails here, Qt loads (and reports) it itself.
void StartFontWarmUp();
void WaitForFontWarmUp();

}  // namespace pd

#pragma once

namespace pd {

// Loads the system's font configuration (fontconfig's configuration files and font caches,
// about ten milliseconds of a start) on a thread of its own while the program starts, so that
// the first text the window measures finds it loaded instead of loading it on the
// user-interface thread before the first paint.
//
// StartFontWarmUp() at the start of main, before the application object; WaitForFontWarmUp()
// before the window first measures text, and before main returns (a second wait does
// nothing), so the configuration is never loaded twice. Threads: both on the main thread.
// Failure: nothing to report; when fontconfig fails here, Qt loads (and reports) it itself.
void StartFontWarmUp();
void WaitForFontWarmUp();

}  // namespace pd

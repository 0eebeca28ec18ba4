#pragma once

namespace pd {

// Stops the ALSA library from printing its own error messages on standard error (missing
// cards, unreachable sound servers): our layers report failures themselves. Thread-safe and
// idempotent; every ALSA backend calls it before its first ALSA call.
void SilenceAlsaErrors();

}  // namespace pd

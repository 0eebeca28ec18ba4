/*
 * Installs a do-nothing ALSA error handler once per process; call_once makes concurrent first
 * calls install it a single time.
 */
#include "platform/sound/AlsaQuiet.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace pd {

namespace {
void quietHandler(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void SilenceAlsaErrors() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(quietHandler); });
}

}  // namespace pd

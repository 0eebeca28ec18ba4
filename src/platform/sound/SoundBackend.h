#pragma once
#include <memory>
#include <string>

#include "platform/sound/SoundCapture.h"
#include "platform/sound/SoundOutput.h"

namespace pd {

// Which way sound leaves and enters the program.
//   Server: straight to the desktop's sound server (PulseAudio, or PipeWire's PulseAudio
//           service) through libpulse: PulseSoundOutput, the Pulse capture and mixer.
//   Alsa:   through ALSA ("default", which desktops route to their server by a plug-in).
enum class SoundBackend { Server, Alsa };

// The environment variable that chooses: "pulse" (or "server"), "alsa"; anything else, or
// unset, is "auto".
constexpr const char* kSoundBackendEnv = "POCKETDECK_SOUND";

// The choice for a setting ("pulse", "server", "alsa", "auto" or ""): a setting other than
// "auto"/"" wins over the environment; "auto" is the server when one answers now (connecting
// the shared connection, at most about two seconds), else ALSA. Decided once per process for
// "auto" and cached; the explicit ones are taken as they are.
SoundBackend ChooseSoundBackend(const std::string& setting = "");
const char* SoundBackendName(SoundBackend backend);

// The output for a device name: "default" follows ChooseSoundBackend(setting); any other name
// is an ALSA PCM ("null", "hw:0", "file:...") and gets ALSA.
std::unique_ptr<SoundOutput> MakeSoundOutput(const std::string& device = "default",
                                             const std::string& setting = "");
// The same output, but made without choosing: the backend is chosen (and for "auto" the
// server asked) by its first openDevice, on the thread that calls it, so that making it
// connects nothing and loads nothing. Before that first openDevice it has no device: the
// other calls fail or do nothing, as any backend's do while closed.
std::unique_ptr<SoundOutput> MakeSoundOutputChosenAtOpen(const std::string& device = "default",
                                                         const std::string& setting = "");
// The capture the same way: "default" follows the choice; any other name is an ALSA device.
std::unique_ptr<SoundCapture> MakeSoundCapture(const std::string& device = "default",
                                               const std::string& setting = "");

}  // namespace pd

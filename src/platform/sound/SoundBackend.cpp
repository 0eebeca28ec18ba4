#include "platform/sound/SoundBackend.h"

#include <cstdlib>

#include "platform/sound/AlsaSoundOutput.h"
#include "platform/sound/PulseConnection.h"
#include "platform/sound/PulseSoundOutput.h"

namespace pd {

namespace {
enum class Wish { Auto, Server, Alsa };

Wish wishOf(const std::string& text) {
    if (text == "pulse" || text == "server" || text == "pipewire") return Wish::Server;
    if (text == "alsa") return Wish::Alsa;
    return Wish::Auto;
}
}  // namespace

SoundBackend ChooseSoundBackend(const std::string& setting) {
    Wish wish = wishOf(setting);
    if (wish == Wish::Auto) {
        const char* env = std::getenv(kSoundBackendEnv);
        wish = wishOf(env ? env : "");
    }
    if (wish == Wish::Server) return SoundBackend::Server;
    if (wish == Wish::Alsa) return SoundBackend::Alsa;
    static const SoundBackend detected =
        PulseConnection::serverAnswers() ? SoundBackend::Server : SoundBackend::Alsa;
    return detected;
}

const char* SoundBackendName(SoundBackend backend) {
    return backend == SoundBackend::Server ? "pulse" : "alsa";
}

std::unique_ptr<SoundOutput> MakeSoundOutput(const std::string& device,
                                             const std::string& setting) {
    if (device == "default" && ChooseSoundBackend(setting) == SoundBackend::Server)
        return std::make_unique<PulseSoundOutput>();
    return std::make_unique<AlsaSoundOutput>(device);
}

std::unique_ptr<SoundCapture> MakeSoundCapture(const std::string& device,
                                               const std::string& setting) {
    if (device == "default" && ChooseSoundBackend(setting) == SoundBackend::Server)
        return MakePulseCapture();
    return MakeAlsaCapture(device);
}

}  // namespace pd

/*
 * Decides between the sound server and ALSA, and builds outputs and captures for that choice. An
 * explicit setting decides first, then the environment variable; only when both say auto does a
 * single probe of the server decide, and its answer is kept for the process. ChosenAtOpenOutput
 * puts off calling MakeSoundOutput until its first openDevice and forwards every call to the
 * output it made.
 */
#include "platform/sound/SoundBackend.h"

#include <cstdlib>

#include "platform/sound/AlsaSoundOutput.h"
#include "platform/sound/PulseConnection.h"
#include "platform/sound/PulseSoundOutput.h"

namespace pd {

namespace {
enum class Wish { Auto, Server, Alsa };

// Forwards to the output MakeSoundOutput makes at the first openDevice. The inner output is
// made on the controlling thread before any buffer exists, so a worker (which only runs with a
// buffer) always sees it.
class ChosenAtOpenOutput : public SoundOutput {
public:
    ChosenAtOpenOutput(std::string device, std::string setting)
        : device_(std::move(device)), setting_(std::move(setting)) {}

    bool openDevice() override {
        // The backend is chosen once: later opens reuse the same inner output, even if the setting
        // or environment would now choose otherwise.
        if (!inner_) inner_ = MakeSoundOutput(device_, setting_);
        return inner_->openDevice();
    }
    void closeDevice() override {
        if (inner_) inner_->closeDevice();
    }
    // Until the first openDevice, every call fails, returns zero or empty, or reports Stopped.
    bool createBuffer(const PcmFormat& format, uint32_t bufferBytes) override {
        return inner_ && inner_->createBuffer(format, bufferBytes);
    }
    void releaseBuffer() override {
        if (inner_) inner_->releaseBuffer();
    }
    bool hasBuffer() const override { return inner_ && inner_->hasBuffer(); }
    uint32_t bufferBytes() const override { return inner_ ? inner_->bufferBytes() : 0; }
    bool lock(uint32_t offset, uint32_t bytes, SoundRegion& first, SoundRegion& second) override {
        return inner_ && inner_->lock(offset, bytes, first, second);
    }
    void unlock(const SoundRegion& first, const SoundRegion& second) override {
        if (inner_) inner_->unlock(first, second);
    }
    bool play() override { return inner_ && inner_->play(); }
    void stop() override {
        if (inner_) inner_->stop();
    }
    bool isPlaying() const override { return inner_ && inner_->isPlaying(); }
    uint32_t cursor() const override { return inner_ ? inner_->cursor() : 0; }
    bool setCursor(uint32_t offset) override { return inner_ && inner_->setCursor(offset); }
    SoundEvent waitEvent() override { return inner_ ? inner_->waitEvent() : SoundEvent::Stopped; }
    std::string lastError() const override { return inner_ ? inner_->lastError() : std::string(); }

private:
    std::string device_;
    std::string setting_;
    std::unique_ptr<SoundOutput> inner_;
};

// Matching is exact and case-sensitive; "auto", "" and any unknown text all give Auto.
Wish wishOf(const std::string& text) {
    if (text == "pulse" || text == "server" || text == "pipewire") return Wish::Server;
    if (text == "alsa") return Wish::Alsa;
    return Wish::Auto;
}
}  // namespace

SoundBackend ChooseSoundBackend(const std::string& setting) {
    Wish wish = wishOf(setting);
    if (wish == Wish::Auto) {
        // The environment counts only when the setting is Auto, and it is read on every call.
        const char* env = std::getenv(kSoundBackendEnv);
        wish = wishOf(env ? env : "");
    }
    if (wish == Wish::Server) return SoundBackend::Server;
    if (wish == Wish::Alsa) return SoundBackend::Alsa;
    // The static's initializer runs once and thread-safely, so the server is probed at most once
    // per process, and only when neither the setting nor the environment decided.
    static const SoundBackend detected =
        PulseConnection::serverAnswers() ? SoundBackend::Server : SoundBackend::Alsa;
    return detected;
}

const char* SoundBackendName(SoundBackend backend) {
    return backend == SoundBackend::Server ? "pulse" : "alsa";
}

std::unique_ptr<SoundOutput> MakeSoundOutput(const std::string& device,
                                             const std::string& setting) {
    // Only the name "default" can reach the server: "hw:0" gets ALSA even with the setting
    // "pulse".
    if (device == "default" && ChooseSoundBackend(setting) == SoundBackend::Server)
        return std::make_unique<PulseSoundOutput>();
    return std::make_unique<AlsaSoundOutput>(device);
}

std::unique_ptr<SoundOutput> MakeSoundOutputChosenAtOpen(const std::string& device,
                                                         const std::string& setting) {
    // Only the strings are stored; no backend is chosen, connected or loaded here.
    return std::make_unique<ChosenAtOpenOutput>(device, setting);
}

std::unique_ptr<SoundCapture> MakeSoundCapture(const std::string& device,
                                               const std::string& setting) {
    if (device == "default" && ChooseSoundBackend(setting) == SoundBackend::Server)
        return MakePulseCapture();
    return MakeAlsaCapture(device);
}

}  // namespace pd

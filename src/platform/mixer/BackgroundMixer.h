#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/mixer/MixerDevice.h"

namespace pd {

// A mixer opened on a thread of its own, so that opening it (ALSA's "default" loads the sound
// server's plug-in and its libraries; the server's mixer connects) never holds up the thread
// that owns it, typically the user-interface thread before its first window is painted.
//
// The device is made by the factory and opened (its range and mute read once) on the opening
// thread, started by startOpening(); opened() says whether that has finished. Every
// MixerDevice call waits until it has (starting the opening on the calling thread's behalf
// when nobody started it), then goes to the device: the calls behave exactly as the device's.
// whenOpened, when given, is called once on the opening thread as soon as the device is open;
// it must only hand the news over (post an event), never call this object.
// Threads: startOpening, opened and the MixerDevice calls from the owning thread (opened from
// any); the destructor waits for the opening thread.
// Ownership: owns the device made by the factory.
class BackgroundMixer : public MixerDevice {
public:
    using Factory = std::function<std::unique_ptr<MixerDevice>()>;

    explicit BackgroundMixer(Factory factory, std::function<void()> whenOpened = {});
    ~BackgroundMixer() override;
    BackgroundMixer(const BackgroundMixer&) = delete;
    BackgroundMixer& operator=(const BackgroundMixer&) = delete;

    // Starts opening the device on the opening thread; a second call does nothing.
    void startOpening();
    bool opened() const { return opened_.load(std::memory_order_acquire); }

    bool volumeRange(int64_t& minimum, int64_t& maximum) override;
    bool volume(int64_t& raw) override;
    bool setVolume(int64_t raw) override;
    bool mute(bool& muted) override;
    bool setMute(bool muted) override;

private:
    void open();
    // The device once open (nullptr when the factory made none).
    MixerDevice* device();

    Factory factory_;
    std::function<void()> whenOpened_;
    std::unique_ptr<MixerDevice> device_;
    std::thread opener_;
    std::once_flag started_;
    std::atomic<bool> opened_{false};
};

}  // namespace pd

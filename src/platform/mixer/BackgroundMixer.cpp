/*
 * Wraps a factory-made mixer device so that making and first reading it can happen on a background
 * thread. startOpening starts that thread at most once. Every call goes through device(), which
 * waits for that opening, or opens on the calling thread when nobody started it.
 */
#include "platform/mixer/BackgroundMixer.h"

namespace pd {

BackgroundMixer::BackgroundMixer(Factory factory, std::function<void()> whenOpened)
    : factory_(std::move(factory)), whenOpened_(std::move(whenOpened)) {}

BackgroundMixer::~BackgroundMixer() {
    if (opener_.joinable()) opener_.join();
}

void BackgroundMixer::startOpening() {
    // The once-flag is shared with device(), so the factory runs at most once wherever the opening
    // starts.
    std::call_once(started_, [this] { opener_ = std::thread([this] { open(); }); });
}

void BackgroundMixer::open() {
    device_ = factory_();
    if (device_) {
        // The first readings open the mixer and find its controls; failures are tried again
        // by the next call, as the device always does.
        int64_t minimum = 0, maximum = 0;
        bool muted = false;
        device_->volumeRange(minimum, maximum);
        device_->mute(muted);
    }
    opened_.store(true, std::memory_order_release);
    // Runs on whichever thread did the opening, after opened_ is set, even when the factory gave
    // no device.
    if (whenOpened_) whenOpened_();
}

MixerDevice* BackgroundMixer::device() {
    if (!opened()) {
        bool here = false;
        std::call_once(started_, [&] { here = true; });
        // Claiming the once-flag here keeps startOpening from starting a thread later.
        if (here)
            open();  // nobody started it: open on this thread
        else if (opener_.joinable())
            opener_.join();
    }
    return device_.get();
}

bool BackgroundMixer::volumeRange(int64_t& minimum, int64_t& maximum) {
    MixerDevice* d = device();
    return d && d->volumeRange(minimum, maximum);
}

bool BackgroundMixer::volume(int64_t& raw) {
    MixerDevice* d = device();
    return d && d->volume(raw);
}

bool BackgroundMixer::setVolume(int64_t raw) {
    MixerDevice* d = device();
    return d && d->setVolume(raw);
}

bool BackgroundMixer::mute(bool& muted) {
    MixerDevice* d = device();
    return d && d->mute(muted);
}

bool BackgroundMixer::setMute(bool muted) {
    MixerDevice* d = device();
    return d && d->setMute(muted);
}

}  // namespace pd

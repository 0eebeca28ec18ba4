#pragma once
#include <cstdint>

namespace pd {

// The mixer layer: the system's master volume and mute as one raw volume control (with its
// own range) and one mute switch.
//
// Every call opens what it needs on first use and tries again on the next call when that
// failed (a mixer may appear later). A missing mixer, element or control makes the call return
// false and leaves the out parameters alone; nothing is printed or shown.
// Threads: not thread-safe; the user-interface thread owns it.
class MixerDevice {
public:
    virtual ~MixerDevice() = default;

    // The raw range of the volume control, minimum < maximum.
    virtual bool volumeRange(int64_t& minimum, int64_t& maximum) = 0;
    // The raw volume (the first channel; all channels are set alike).
    virtual bool volume(int64_t& raw) = 0;
    virtual bool setVolume(int64_t raw) = 0;
    virtual bool mute(bool& muted) = 0;
    virtual bool setMute(bool muted) = 0;
};

}  // namespace pd

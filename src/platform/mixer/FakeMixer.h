#pragma once
#include "platform/mixer/MixerDevice.h"

namespace pd {

// A mixer in memory for tests. The fields are the mixer's state; clearing hasVolume or
// hasMute makes that control missing, so its calls fail.
class FakeMixer : public MixerDevice {
public:
    bool volumeRange(int64_t& minimum, int64_t& maximum) override;
    bool volume(int64_t& value) override;
    bool setVolume(int64_t value) override;
    bool mute(bool& value) override;
    bool setMute(bool value) override;

    bool hasVolume = true;
    bool hasMute = true;
    int64_t minimum = 0;
    int64_t maximum = 65535;
    int64_t raw = 32768;
    bool muted = false;
    int volumeSets = 0;
    int muteSets = 0;
};

}  // namespace pd

#pragma once
#include <atomic>
#include <cstdint>

#include "platform/mixer/MixerDevice.h"

namespace pd {

// The player's volume control: the system's master volume as a level 0..11 and its mute
// switch, plus the temporary-mute flag the playback engine holds while it wakes its worker in
// silence.
//
// Percent of the mixer's raw range: percent = ((raw - min) * 100 + (max - min) / 2) /
// (max - min), rounded; raw = min + (max - min) * percent / 100. Level L is 9 * L + 1 percent
// for L = 1..11 and 0 percent for level 0; reading, percent p is level (p - 1) / 9 (0..9 -> 0,
// 10..18 -> 1, ..., 100 -> 11).
//
// Failure: when the mixer, or the control asked for, is missing every call fails (false, or
// level 0 / not muted for the plain readings); nothing is shown.
// Threads: the user-interface thread (the playback engine's StopAndWait runs there too).
class MasterMixer {
public:
    explicit MasterMixer(MixerDevice& device) : device_(device) {}

    bool GetVolumePercent(uint32_t& percent);
    bool SetVolumePercent(uint32_t percent);
    // 0 when the mixer cannot be read.
    int GetVolumeLevel();
    // One level up (at most 11) or down (at least 0); when the volume was set, mute is
    // switched off. Nothing happens when the volume cannot be read.
    void VolumeLevelUp();
    void VolumeLevelDown();

    bool GetMute(bool& muted);
    bool SetMute(bool muted);
    // false when the mute cannot be read.
    bool IsMuted();
    // With the flag set: clears it. Otherwise sets it when temporary is true. Then flips the
    // mute when it can be read. The controller toggles with false; the engine switches on
    // with true and off again with false.
    void ToggleMute(bool temporary);
    bool IsTemporarilyMuted() const { return temporary_; }

    static int LevelForPercent(uint32_t percent);
    static uint32_t PercentForLevel(int level);

private:
    MixerDevice& device_;
    std::atomic<bool> temporary_{false};
};

// The process-wide master mixer over the ALSA simple mixer of "default", created on first use.
MasterMixer& masterMixer();

}  // namespace pd

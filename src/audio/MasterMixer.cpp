/*
 * Maps the system mixer's raw volume to percent and to the player's levels 0..11, and passes mute
 * through to the device. Each volume call reads the device's range afresh through rangeOf. The
 * level steps go through percent, so a level change reads the percent, steps the level and writes
 * that level's percent back.
 */
#include "audio/MasterMixer.h"

#include <memory>

#include "platform/mixer/PulseMixer.h"

namespace pd {

namespace {
bool rangeOf(MixerDevice& device, int64_t& minimum, uint64_t& span) {
    int64_t maximum = 0;
    // A range whose maximum is not above its minimum fails, so span is never 0 as a divisor.
    if (!device.volumeRange(minimum, maximum) || maximum <= minimum) return false;
    span = static_cast<uint64_t>(maximum - minimum);
    return true;
}
}  // namespace

bool MasterMixer::GetVolumePercent(uint32_t& percent) {
    int64_t minimum = 0, raw = 0;
    uint64_t span = 0;
    if (!rangeOf(device_, minimum, span) || !device_.volume(raw)) return false;
    // For a range 0..65536 and raw 32768: (3276800 + 32768) / 65536 = 50.
    uint64_t offset = static_cast<uint64_t>(raw - minimum);
    percent = static_cast<uint32_t>((offset * 100 + span / 2) / span);
    return true;
}

bool MasterMixer::SetVolumePercent(uint32_t percent) {
    int64_t minimum = 0;
    uint64_t span = 0;
    if (!rangeOf(device_, minimum, span)) return false;
    // Truncated: 91 percent of 65536 sets 59637.
    return device_.setVolume(minimum + static_cast<int64_t>(span * percent / 100));
}

int MasterMixer::LevelForPercent(uint32_t percent) {
    // Percent 0 gives -1 / 9 = 0, 10 gives 1 and 100 gives 11.
    int level = (static_cast<int>(percent) - 1) / 9;  // truncates toward zero: 0 -> 0
    return level < 0 ? 0 : level;
}

uint32_t MasterMixer::PercentForLevel(int level) {
    return level <= 0 ? 0 : static_cast<uint32_t>(level) * 9 + 1;
}

int MasterMixer::GetVolumeLevel() {
    uint32_t percent = 0;
    return GetVolumePercent(percent) ? LevelForPercent(percent) : 0;
}

void MasterMixer::VolumeLevelUp() {
    uint32_t percent = 0;
    if (!GetVolumePercent(percent)) return;
    int level = LevelForPercent(percent);
    // From 50 percent (level 5) one step up sets level 6, that is 55 percent.
    if (level < 11) ++level;
    if (SetVolumePercent(PercentForLevel(level))) SetMute(false);
}

void MasterMixer::VolumeLevelDown() {
    uint32_t percent = 0;
    if (!GetVolumePercent(percent)) return;
    int level = LevelForPercent(percent);
    if (level > 0) --level;
    if (SetVolumePercent(PercentForLevel(level))) SetMute(false);
}

bool MasterMixer::GetMute(bool& muted) {
    return device_.mute(muted);
}

bool MasterMixer::SetMute(bool muted) {
    return device_.setMute(muted);
}

bool MasterMixer::IsMuted() {
    bool muted = false;
    return GetMute(muted) && muted;
}

void MasterMixer::ToggleMute(bool temporary) {
    if (temporary_) {
        temporary_ = false;
    } else if (temporary) {
        temporary_ = true;
    }
    bool muted = false;
    // The mute flips whether or not the flag changed.
    if (GetMute(muted)) SetMute(!muted);
}

MasterMixer& masterMixer() {
    // Function-local statics: the mixer is destroyed before the device it refers to.
    static std::unique_ptr<MixerDevice> device = MakeSystemMixer();
    static MasterMixer mixer(*device);
    return mixer;
}

}  // namespace pd

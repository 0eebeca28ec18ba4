/*
 * Each call works on the public fields; a cleared hasVolume or hasMute makes it return false
 * before any field or out parameter is touched.
 */
#include "platform/mixer/FakeMixer.h"

namespace pd {

bool FakeMixer::volumeRange(int64_t& lo, int64_t& hi) {
    if (!hasVolume) return false;
    lo = minimum;
    hi = maximum;
    return true;
}

bool FakeMixer::volume(int64_t& value) {
    if (!hasVolume) return false;
    value = raw;
    return true;
}

bool FakeMixer::setVolume(int64_t value) {
    if (!hasVolume) return false;
    raw = value;
    // Only successful sets are counted, so a test can tell whether a call reached the mixer.
    ++volumeSets;
    return true;
}

bool FakeMixer::mute(bool& value) {
    if (!hasMute) return false;
    value = muted;
    return true;
}

bool FakeMixer::setMute(bool value) {
    if (!hasMute) return false;
    muted = value;
    ++muteSets;
    return true;
}

}  // namespace pd

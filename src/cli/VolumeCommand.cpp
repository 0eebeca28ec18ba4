/*
 * Validates the optional argument before touching the mixer, checks that a master control exists,
 * applies any change, then prints the level and mute state read back afterwards.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/MasterMixer.h"
#include "cli/CliContext.h"

namespace pd::cli {

// volume [LEVEL|up|down|mute|unmute]: reads or sets the system master level 0..11 and mute.
int runVolume(CliContext& context) {
    if (context.args.size() > 1) return usageError("volume takes at most one argument");
    long level = -1;
    if (!context.args.empty()) {
        const std::string& what = context.args[0];
        if (what != "up" && what != "down" && what != "mute" && what != "unmute") {
            char* end = nullptr;
            level = std::strtol(what.c_str(), &end, 10);
            // The empty check matters because strtol on an empty text leaves end at the
            // terminator; "3x" fails on end, "12" on range.
            if (what.empty() || *end != '\0' || level < 0 || level > 11)
                return usageError("volume level must be 0..11, up, down, mute or unmute");
        }
    }
    MasterMixer& mixer = masterMixer();
    uint32_t percent = 0;
    // Only the success of this read is used, as a test that a master control exists; percent
    // itself is not looked at.
    if (!mixer.GetVolumePercent(percent)) return fail("no master volume control is available");

    if (!context.args.empty()) {
        const std::string& what = context.args[0];
        bool ok = true;
        if (what == "up") {
            mixer.VolumeLevelUp();
        } else if (what == "down") {
            mixer.VolumeLevelDown();
        } else if (what == "mute" || what == "unmute") {
            ok = mixer.SetMute(what == "mute");
        } else {
            ok = mixer.SetVolumePercent(MasterMixer::PercentForLevel(static_cast<int>(level)));
        }
        // ok stays true for up and down, so only mute and a numeric level can end in this failure.
        if (!ok) return fail("the master volume could not be changed");
    }
    bool muted = false;
    bool hasMute = mixer.GetMute(muted);
    std::printf("level %d%s\n", mixer.GetVolumeLevel(), hasMute && muted ? " (muted)" : "");
    return kExitOk;
}

}  // namespace pd::cli

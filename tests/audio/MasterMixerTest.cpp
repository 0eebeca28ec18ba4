#include "audio/MasterMixer.h"

#include <gtest/gtest.h>

#include "platform/mixer/FakeMixer.h"

namespace pd {
namespace {

TEST(MasterMixerLevels, PercentAndLevelRules) {
    struct Case {
        uint32_t percent;
        int level;
    } reads[] = {{0, 0}, {9, 0}, {10, 1}, {18, 1}, {19, 2}, {50, 5}, {55, 6},
                 {90, 9}, {91, 10}, {99, 10}, {100, 11}};
    for (const auto& c : reads)
        EXPECT_EQ(MasterMixer::LevelForPercent(c.percent), c.level) << c.percent << " %";
    EXPECT_EQ(MasterMixer::PercentForLevel(0), 0u);
    for (int level = 1; level <= 11; ++level) {
        EXPECT_EQ(MasterMixer::PercentForLevel(level), 9u * level + 1);
        EXPECT_EQ(MasterMixer::LevelForPercent(MasterMixer::PercentForLevel(level)), level);
    }
}

// One step of the volume buttons on a mixer in a given state.
TEST(MasterMixerSteps, LevelUpAndDownTable) {
    enum Op { Read, Up, Down };
    struct Case {
        const char* what;
        int64_t minimum, maximum, raw;
        bool muted;
        Op op;
        int64_t rawAfter;
        uint32_t percentAfter;
        int levelAfter;
        bool mutedAfter;
    } cases[] = {
        {"half way reads 50 %, level 5", 0, 65535, 32768, false, Read, 32768, 50, 5, false},
        {"one level up from 5 sets 55 %", 0, 65535, 32768, false, Up, 36044, 55, 6, false},
        {"level 1 down gives 0 %, not 1", 0, 65535, 6554, false, Down, 0, 0, 0, false},
        {"level 0 down stays at 0 % and unmutes", 0, 65535, 0, true, Down, 0, 0, 0, false},
        {"up at 11 sets 100 % and unmutes", 0, 65535, 65535, true, Up, 65535, 100, 11, false},
        {"up unmutes", 0, 65535, 32768, true, Up, 36044, 55, 6, false},
        {"range with an offset", 100, 200, 150, false, Up, 155, 55, 6, false},
        {"small range rounds to nearest", 0, 87, 44, false, Read, 44, 51, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMixer device;
        device.minimum = c.minimum;
        device.maximum = c.maximum;
        device.raw = c.raw;
        device.muted = c.muted;
        MasterMixer mixer(device);
        if (c.op == Up) mixer.VolumeLevelUp();
        if (c.op == Down) mixer.VolumeLevelDown();
        EXPECT_EQ(device.raw, c.rawAfter);
        uint32_t percent = 0;
        EXPECT_TRUE(mixer.GetVolumePercent(percent));
        EXPECT_EQ(percent, c.percentAfter);
        EXPECT_EQ(mixer.GetVolumeLevel(), c.levelAfter);
        EXPECT_EQ(device.muted, c.mutedAfter);
    }
}

TEST(MasterMixerMute, TemporaryMuteToggles) {
    FakeMixer device;
    MasterMixer mixer(device);

    // Already muted: a temporary toggle unmutes and sets the flag; the next plain toggle
    // clears the flag and mutes again.
    device.muted = true;
    mixer.ToggleMute(true);
    EXPECT_FALSE(device.muted);
    EXPECT_TRUE(mixer.IsTemporarilyMuted());
    mixer.ToggleMute(false);
    EXPECT_TRUE(device.muted);
    EXPECT_FALSE(mixer.IsTemporarilyMuted());

    // The engine's silent wake-up: on with true, off with false.
    device.muted = false;
    mixer.ToggleMute(true);
    EXPECT_TRUE(mixer.IsMuted());
    EXPECT_TRUE(mixer.IsTemporarilyMuted());
    mixer.ToggleMute(false);
    EXPECT_FALSE(mixer.IsMuted());
    EXPECT_FALSE(mixer.IsTemporarilyMuted());

    // The controller's plain toggle never touches the flag.
    mixer.ToggleMute(false);
    EXPECT_TRUE(device.muted);
    EXPECT_FALSE(mixer.IsTemporarilyMuted());

    // A second temporary toggle while the flag is set clears it.
    mixer.ToggleMute(true);
    mixer.ToggleMute(true);
    EXPECT_FALSE(mixer.IsTemporarilyMuted());
}

TEST(MasterMixerFailure, MissingControlsFailQuietly) {
    FakeMixer device;
    device.hasVolume = false;
    device.hasMute = false;
    MasterMixer mixer(device);
    uint32_t percent = 77;
    EXPECT_FALSE(mixer.GetVolumePercent(percent));
    EXPECT_EQ(percent, 77u);
    EXPECT_FALSE(mixer.SetVolumePercent(50));
    EXPECT_EQ(mixer.GetVolumeLevel(), 0);
    mixer.VolumeLevelUp();
    mixer.VolumeLevelDown();
    bool muted = true;
    EXPECT_FALSE(mixer.GetMute(muted));
    EXPECT_FALSE(mixer.SetMute(true));
    EXPECT_FALSE(mixer.IsMuted());
    mixer.ToggleMute(true);  // the flag still follows the rule
    EXPECT_TRUE(mixer.IsTemporarilyMuted());
    mixer.ToggleMute(false);
    EXPECT_FALSE(mixer.IsTemporarilyMuted());
    EXPECT_EQ(device.volumeSets + device.muteSets, 0);

    // Volume without a mute switch: the level still moves, the mute stays unknown.
    device.hasVolume = true;
    device.raw = 0;
    mixer.VolumeLevelUp();
    EXPECT_EQ(mixer.GetVolumeLevel(), 1);

    // An empty range counts as no volume control (no division by zero).
    device.minimum = device.maximum = 5;
    EXPECT_FALSE(mixer.GetVolumePercent(percent));
    EXPECT_FALSE(mixer.SetVolumePercent(50));
}

}  // namespace
}  // namespace pd

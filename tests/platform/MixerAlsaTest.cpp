// The ALSA mixer backend. CI has no sound card: there every call must fail quietly; on a
// desktop the master control must read sensibly. Nothing here changes the system's volume.
#include "platform/mixer/AlsaMixer.h"

#include <gtest/gtest.h>

namespace pd {
namespace {

void expectAllFail(AlsaMixer& mixer) {
    int64_t lo = 1, hi = 2, raw = 3;
    bool muted = true;
    EXPECT_FALSE(mixer.volumeRange(lo, hi));
    EXPECT_FALSE(mixer.volume(raw));
    EXPECT_FALSE(mixer.setVolume(0));
    EXPECT_EQ(raw, 3);
    EXPECT_EQ(mixer.volumeElementName(), "");
    if (!mixer.mute(muted)) EXPECT_FALSE(mixer.setMute(true));
}

TEST(MixerAlsa, MissingMixerFailsEveryCallAndTriesAgain) {
    AlsaMixer mixer("pd_no_such_card");
    expectAllFail(mixer);
    expectAllFail(mixer);  // the second round tries to open again, and fails the same way
}

TEST(MixerAlsa, DefaultMixerReadsOrFails) {
    AlsaMixer mixer;
    int64_t lo = 0, hi = 0, raw = 0;
    if (!mixer.volumeRange(lo, hi)) {
        expectAllFail(mixer);
        return;
    }
    EXPECT_LT(lo, hi);
    ASSERT_TRUE(mixer.volume(raw));
    EXPECT_GE(raw, lo);
    EXPECT_LE(raw, hi);
    EXPECT_FALSE(mixer.volumeElementName().empty());
}

}  // namespace
}  // namespace pd

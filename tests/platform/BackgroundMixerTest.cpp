// The mixer opened on a thread of its own: where the device is made and opened, and that its
// calls behave as the device's whichever thread opened it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/mixer/BackgroundMixer.h"
#include "platform/mixer/FakeMixer.h"

namespace pd::test {
namespace {

// A fake mixer that records the thread it was made on and is slow to open.
struct Opening {
    std::atomic<std::thread::id> madeOn{};
    std::atomic<int> made{0};
    std::atomic<int> told{0};
    FakeMixer* device = nullptr;
};

BackgroundMixer::Factory SlowFactory(Opening& o, bool makeNone = false) {
    return [&o, makeNone]() -> std::unique_ptr<MixerDevice> {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        o.madeOn = std::this_thread::get_id();
        ++o.made;
        if (makeNone) return nullptr;
        auto device = std::make_unique<FakeMixer>();
        device->raw = 1000;
        o.device = device.get();
        return device;
    };
}

TEST(BackgroundMixer, OpensOnItsOwnThreadAndCallsWaitForIt) {
    Opening o;
    BackgroundMixer mixer(SlowFactory(o), [&o] { ++o.told; });
    EXPECT_FALSE(mixer.opened());
    EXPECT_EQ(o.made, 0);  // nothing happens before it is asked to open
    mixer.startOpening();
    mixer.startOpening();  // a second start does nothing
    int64_t raw = 0;
    ASSERT_TRUE(mixer.volume(raw));  // waits for the opening
    EXPECT_TRUE(mixer.opened());
    EXPECT_EQ(raw, 1000);
    EXPECT_NE(o.madeOn.load(), std::this_thread::get_id());
    EXPECT_EQ(o.made, 1);
    EXPECT_EQ(o.told, 1);
    ASSERT_TRUE(mixer.setVolume(2000));
    ASSERT_TRUE(mixer.setMute(true));
    bool muted = false;
    ASSERT_TRUE(mixer.mute(muted));
    EXPECT_TRUE(muted);
    EXPECT_EQ(o.device->raw, 2000);
    int64_t lo = 1, hi = 0;
    ASSERT_TRUE(mixer.volumeRange(lo, hi));
    EXPECT_EQ(hi, 65535);
}

TEST(BackgroundMixer, ACallBeforeAnyStartOpensOnTheCallingThread) {
    Opening o;
    BackgroundMixer mixer(SlowFactory(o), [&o] { ++o.told; });
    EXPECT_TRUE(mixer.setMute(true));
    EXPECT_EQ(o.madeOn.load(), std::this_thread::get_id());
    mixer.startOpening();  // too late to matter: no second opening
    bool muted = false;
    EXPECT_TRUE(mixer.mute(muted));
    EXPECT_TRUE(muted);
    EXPECT_EQ(o.made, 1);
    EXPECT_EQ(o.told, 1);
}

TEST(BackgroundMixer, WithoutADeviceEveryCallFailsAndLeavesItsOutputsAlone) {
    Opening o;
    BackgroundMixer mixer(SlowFactory(o, true));
    mixer.startOpening();
    int64_t lo = 7, hi = 8, raw = 9;
    bool muted = true;
    EXPECT_FALSE(mixer.volumeRange(lo, hi));
    EXPECT_FALSE(mixer.volume(raw));
    EXPECT_FALSE(mixer.setVolume(1));
    EXPECT_FALSE(mixer.mute(muted));
    EXPECT_FALSE(mixer.setMute(false));
    EXPECT_EQ(lo, 7);
    EXPECT_EQ(raw, 9);
    EXPECT_TRUE(muted);
    EXPECT_TRUE(mixer.opened());
}

TEST(BackgroundMixer, DestroyedWhileOpeningWaitsForTheThread) {
    Opening o;
    {
        BackgroundMixer mixer(SlowFactory(o), [&o] { ++o.told; });
        mixer.startOpening();
    }
    EXPECT_EQ(o.made, 1);
    EXPECT_EQ(o.told, 1);
}

}  // namespace
}  // namespace pd::test

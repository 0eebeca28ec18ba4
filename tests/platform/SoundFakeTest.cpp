// The looping buffer's contract, shown on the fake backend (the ALSA backend shares the code
// that moves the cursor and fires notifications).
#include <gtest/gtest.h>

#include <thread>

#include "platform/sound/FakeSoundOutput.h"

namespace pd {
namespace {

constexpr uint32_t kSize = 16;  // tiny buffer: halves of 8 bytes
const PcmFormat kFormat{8000, 1, 16};

class SoundFakeTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(out.openDevice());
        ASSERT_TRUE(out.createBuffer(kFormat, kSize));
    }
    void fill(uint32_t offset, std::vector<uint8_t> bytes) {
        SoundRegion a, b;
        ASSERT_TRUE(out.lock(offset, static_cast<uint32_t>(bytes.size()), a, b));
        std::copy(bytes.begin(), bytes.begin() + a.bytes, a.data);
        std::copy(bytes.begin() + a.bytes, bytes.end(), b.data);
        out.unlock(a, b);
    }
    FakeSoundOutput out;
};

TEST_F(SoundFakeTest, NotificationsFollowTheCursor) {
    fill(0, std::vector<uint8_t>(8, 1));
    fill(8, std::vector<uint8_t>(8, 2));
    ASSERT_TRUE(out.play());
    // Starting at offset 0 reports that offset at once: nothing was queued before it.
    EXPECT_EQ(out.waitEvent(), SoundEvent::Reached0);
    EXPECT_EQ(out.advance(6), 6u);
    EXPECT_EQ(out.cursor(), 6u);
    EXPECT_EQ(out.advance(2), 2u);
    EXPECT_EQ(out.waitEvent(), SoundEvent::ReachedHalf);
    out.advance(8);
    EXPECT_EQ(out.cursor(), 0u);
    EXPECT_EQ(out.waitEvent(), SoundEvent::Reached0);
    // Several pending: the lowest comes first, each once.
    out.advance(8);
    out.stop();
    EXPECT_EQ(out.waitEvent(), SoundEvent::ReachedHalf);
    EXPECT_EQ(out.waitEvent(), SoundEvent::Stopped);
    EXPECT_FALSE(out.isPlaying());
    EXPECT_EQ(out.advance(8), 0u);  // a stopped buffer does not move
    // Resuming where a notification already fired does not fire it again.
    out.play();
    out.advance(3);
    out.stop();
    EXPECT_EQ(out.waitEvent(), SoundEvent::Stopped);
    out.play();
    out.advance(5);
    EXPECT_EQ(out.waitEvent(), SoundEvent::Reached0);
    std::vector<uint8_t> expected;
    for (int round = 0; round < 2; ++round) {
        expected.insert(expected.end(), 8, 1);
        expected.insert(expected.end(), 8, 2);
    }
    EXPECT_EQ(out.played(), expected);
}

TEST_F(SoundFakeTest, SetCursorToTheMiddleFiresOnPlay) {
    ASSERT_TRUE(out.setCursor(8));
    out.play();
    EXPECT_EQ(out.waitEvent(), SoundEvent::ReachedHalf);
    EXPECT_FALSE(out.setCursor(3));   // not on a sample
    EXPECT_FALSE(out.setCursor(16));  // beyond the buffer
}

TEST_F(SoundFakeTest, LockWrapsAndTakesEffectAtUnlock) {
    SoundRegion a, b;
    ASSERT_TRUE(out.lock(12, 8, a, b));
    EXPECT_EQ(a.bytes, 4u);
    EXPECT_EQ(b.bytes, 4u);
    std::fill(a.data, a.data + 4, 7);
    std::fill(b.data, b.data + 4, 9);
    SoundRegion c, d;
    EXPECT_FALSE(out.lock(0, 4, c, d));  // one lock at a time
    out.unlock(a, b);
    out.play();
    out.advance(kSize);
    std::vector<uint8_t> expected = {9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7};
    EXPECT_EQ(out.played(), expected);

    struct Bad {
        uint32_t offset, bytes;
    } bad[] = {{16, 1}, {0, 0}, {0, 17}};
    for (const auto& x : bad) EXPECT_FALSE(out.lock(x.offset, x.bytes, c, d)) << x.offset;
}

TEST(SoundFakeLifecycle, WrongOrderFailsAndReleaseWakesTheWaiter) {
    FakeSoundOutput out;
    SoundRegion a, b;
    EXPECT_FALSE(out.createBuffer(kFormat, kSize));  // no device yet
    EXPECT_FALSE(out.play());
    EXPECT_FALSE(out.lock(0, 4, a, b));
    EXPECT_EQ(out.waitEvent(), SoundEvent::Stopped);  // no buffer: at once
    out.stop();
    ASSERT_TRUE(out.openDevice());
    EXPECT_FALSE(out.createBuffer(kFormat, 10));  // halves must hold whole samples
    EXPECT_FALSE(out.createBuffer(PcmFormat{0, 1, 16}, kSize));
    ASSERT_TRUE(out.createBuffer(kFormat, kSize));
    EXPECT_FALSE(out.createBuffer(kFormat, kSize));  // one buffer at a time

    SoundEvent seen = SoundEvent::Reached0;
    std::thread waiter([&] { seen = out.waitEvent(); });
    while (!out.idleWaiter()) std::this_thread::yield();
    out.releaseBuffer();
    waiter.join();
    EXPECT_EQ(seen, SoundEvent::Stopped);
    EXPECT_FALSE(out.hasBuffer());
    out.closeDevice();
    EXPECT_FALSE(out.deviceOpen());

    out.failOpenDevice = true;
    EXPECT_FALSE(out.openDevice());
    EXPECT_FALSE(out.lastError().empty());
}

}  // namespace
}  // namespace pd

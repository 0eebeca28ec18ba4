// The ALSA backend on devices every ALSA installation has without sound hardware: "null"
// (discards) and "file:" (writes the raw stream to a file). Where ALSA itself cannot be set up,
// the tests check that opening fails in the ordinary way instead.
#include "platform/sound/AlsaSoundOutput.h"
#include "platform/sound/SoundBackend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace pd {
namespace {

const PcmFormat kFormat{8000, 1, 16};
constexpr uint32_t kSize = 800;  // 50 ms, halves of 25 ms

// The ordinary failure: false with a reason, and the buffer calls refuse politely.
void expectOrdinaryFailure(AlsaSoundOutput& out) {
    EXPECT_FALSE(out.lastError().empty());
    EXPECT_FALSE(out.createBuffer(kFormat, kSize));
    EXPECT_FALSE(out.play());
    EXPECT_EQ(out.waitEvent(), SoundEvent::Stopped);
    out.stop();
    out.closeDevice();
}

void fill(SoundOutput& out, uint32_t offset, uint32_t bytes, uint8_t value) {
    SoundRegion a, b;
    ASSERT_TRUE(out.lock(offset, bytes, a, b));
    std::fill(a.data, a.data + a.bytes, value);
    std::fill(b.data, b.data + b.bytes, value);
    out.unlock(a, b);
}

TEST(SoundAlsa, MissingDeviceIsAnOrdinaryFailure) {
    AlsaSoundOutput out("pd_no_such_device");
    EXPECT_FALSE(out.openDevice());
    EXPECT_NE(out.lastError().find("pd_no_such_device"), std::string::npos) << out.lastError();
    expectOrdinaryFailure(out);

    // "default" opens on a desktop and fails cleanly on a machine without sound.
    AlsaSoundOutput fallback;
    if (!fallback.openDevice()) expectOrdinaryFailure(fallback);
}

TEST(SoundAlsa, NullDeviceLoopsThroughBothHalves) {
    AlsaSoundOutput out("null");
    if (!out.openDevice()) {
        expectOrdinaryFailure(out);
        return;
    }
    for (uint32_t rate : {6400u, 12000u, 16000u}) {
        ASSERT_TRUE(out.createBuffer(PcmFormat{rate, 1, 16}, rate)) << out.lastError();
        out.releaseBuffer();
    }
    ASSERT_TRUE(out.createBuffer(kFormat, kSize)) << out.lastError();
    EXPECT_EQ(out.bufferBytes(), kSize);
    ASSERT_TRUE(out.setCursor(0));
    ASSERT_TRUE(out.play());
    std::vector<SoundEvent> events;
    for (int i = 0; i < 5; ++i) events.push_back(out.waitEvent());
    EXPECT_EQ(events, (std::vector<SoundEvent>{SoundEvent::Reached0, SoundEvent::ReachedHalf,
                                               SoundEvent::Reached0, SoundEvent::ReachedHalf,
                                               SoundEvent::Reached0}));
    out.stop();
    EXPECT_FALSE(out.isPlaying());
    // Whatever else was pending, Stopped comes last.
    SoundEvent e;
    do e = out.waitEvent();
    while (e != SoundEvent::Stopped);
    EXPECT_EQ(out.cursor() % 2, 0u);
    // Resume and release while playing.
    ASSERT_TRUE(out.play());
    out.releaseBuffer();
    EXPECT_FALSE(out.hasBuffer());
    out.closeDevice();
}

// The output whose backend is chosen at its first open: closed until then (every call refuses
// as a closed backend's), then the chosen device's own behaviour, through a whole loop.
TEST(SoundAlsa, OutputChosenAtOpenIsClosedUntilItsFirstOpen) {
    for (const char* device : {"null", "pd_no_such_device"}) {
        SCOPED_TRACE(device);
        std::unique_ptr<SoundOutput> out = MakeSoundOutputChosenAtOpen(device, "alsa");
        EXPECT_FALSE(out->createBuffer(kFormat, kSize));
        EXPECT_FALSE(out->hasBuffer());
        EXPECT_FALSE(out->play());
        EXPECT_FALSE(out->isPlaying());
        EXPECT_EQ(out->waitEvent(), SoundEvent::Stopped);
        EXPECT_EQ(out->lastError(), "");
        out->stop();
        out->releaseBuffer();
        out->closeDevice();
        if (!out->openDevice()) {
            EXPECT_FALSE(out->lastError().empty());
            EXPECT_FALSE(out->createBuffer(kFormat, kSize));
            continue;
        }
        ASSERT_TRUE(out->createBuffer(kFormat, kSize)) << out->lastError();
        EXPECT_EQ(out->bufferBytes(), kSize);
        fill(*out, 0, kSize, 0x11);
        ASSERT_TRUE(out->play());
        EXPECT_EQ(out->waitEvent(), SoundEvent::Reached0);
        EXPECT_EQ(out->waitEvent(), SoundEvent::ReachedHalf);
        out->stop();
        out->releaseBuffer();
        out->closeDevice();
        ASSERT_TRUE(out->openDevice()) << "opens again on the same device";
    }
}

TEST(SoundAlsa, FileDeviceReceivesTheHalvesInOrder) {
    // Played at the real-time pace: halves of 250 ms leave ample time for the refill.
    constexpr uint32_t kSize = 8000;
    test::TempDir dir;
    std::string path = dir / "out.raw";
    {
        AlsaSoundOutput out("file:FILE=" + path + ",FORMAT=raw");
        if (!out.openDevice()) {
            expectOrdinaryFailure(out);
            return;
        }
        ASSERT_TRUE(out.createBuffer(kFormat, kSize)) << out.lastError();
        fill(out, 0, kSize / 2, 0x11);
        fill(out, kSize / 2, kSize / 2, 0x22);
        ASSERT_TRUE(out.play());
        EXPECT_EQ(out.waitEvent(), SoundEvent::Reached0);
        EXPECT_EQ(out.waitEvent(), SoundEvent::ReachedHalf);  // half 0 went out
        fill(out, 0, kSize / 2, 0x33);                        // refilled while half 1 plays
        EXPECT_EQ(out.waitEvent(), SoundEvent::Reached0);     // half 1 went out
        EXPECT_EQ(out.waitEvent(), SoundEvent::ReachedHalf);  // the new half 0 went out
        out.stop();
        out.closeDevice();
    }
    std::vector<uint8_t> bytes = test::readFileBytes(path);
    ASSERT_GE(bytes.size(), 3 * kSize / 2);
    std::vector<uint8_t> expected;
    for (uint8_t v : {0x11, 0x22, 0x33}) expected.insert(expected.end(), kSize / 2, v);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + expected.size()), expected);
}

}  // namespace
}  // namespace pd

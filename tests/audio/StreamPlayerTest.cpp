// The streaming engine on the fake sound device: the test moves the device's clock by hand and
// waits until the worker is blocked again before it looks.
#include "audio/StreamPlayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <chrono>
#include <thread>

#include "StreamPlayerFakes.h"
#include "platform/mixer/FakeMixer.h"
#include "platform/sound/FakeSoundOutput.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

using test::FakePcmDecoder;
using test::makePcm;
using test::RecordingListener;

constexpr uint32_t kRate = 8000;
constexpr uint32_t kHalf = 4000;  // bytes of one half at 8000 Hz
constexpr size_t kHalfSamples = kHalf / 2;

class StreamPlayerTest : public testing::Test {
protected:
    // A track of the given length in samples.
    void load(size_t samples, uint32_t endSecond) {
        pcm = makePcm(samples, kHalfSamples);
        decoder = std::make_unique<FakePcmDecoder>(pcm, kRate);
        player = std::make_unique<StreamPlayer>(*decoder, output, mixer);
        player->setListener(&listener);
        player->setWaitHook(clockHook());
        player->SetEndSecond(endSecond);
        ASSERT_TRUE(player->PrepareTrack(TrackHolder{}));
    }
    void start(uint32_t ms = 0) {
        player->SetPositionMs(ms);
        ASSERT_TRUE(player->Play());
        settle();
    }
    // While StopAndWait waits, the clock moves whenever the worker waits for it.
    std::function<void()> clockHook() {
        return [this] {
            if (output.idleWaiter()) output.advance(kHalf);
        };
    }
    // Until the worker waits for the clock again, has ended the track, or has stopped.
    void settle() {
        while (!output.idleWaiter() && listener.ended == 0 && player->IsPlaying())
            std::this_thread::yield();
        // The worker clears the playing flag before it reports the end: give a report that is
        // on its way the time to arrive (a stop without an end waits the bound out).
        if (!player->IsPlaying() && listener.ended == 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            while (listener.ended == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Plays out one half and lets the worker react.
    void playHalf() {
        output.advance(kHalf);
        settle();
    }
    // Plays halves until the track has ended; false when it did not within limit halves.
    bool playUntilEnded(int limit) {
        for (int i = 0; i < limit && listener.ended == 0; ++i) playHalf();
        return listener.ended > 0;
    }
    std::vector<uint8_t> pcmRange(size_t from, size_t bytes) {
        return {pcm.begin() + from, pcm.begin() + from + bytes};
    }

    test::ScopedPorts ports;
    FakeSoundOutput output;
    FakeMixer mixerDevice;
    MasterMixer mixer{mixerDevice};
    RecordingListener listener;
    std::vector<uint8_t> pcm;
    std::unique_ptr<FakePcmDecoder> decoder;
    std::unique_ptr<StreamPlayer> player;

    void TearDown() override {
        if (player) player->StopAndWait();
    }
};

TEST(StreamPlayerSizes, BufferIsHalfASecondAndAMultipleOfFour) {
    struct Case {
        uint32_t rate, bytes;
    } cases[] = {{6400, 6400}, {8000, 8000}, {12000, 12000}, {16000, 16000},
                 {8001, 8000}, {8002, 8000}, {8003, 8002},   {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(StreamPlayer::BufferBytesForRate(c.rate), c.bytes) << "rate " << c.rate;
}

TEST_F(StreamPlayerTest, SecondsAndLevelFollowTheQueuedHalves) {
    load(kHalfSamples * 40, 10);
    EXPECT_EQ(player->BufferBytes(), 8000u);
    start();
    // Started at 0: half 0 before playing, half 1 at once on the first notification.
    EXPECT_EQ(player->Position(), 2 * kHalf);
    EXPECT_EQ(decoder->starts, std::vector<uint32_t>{0});
    uint32_t expectedSecond[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2};  // by halves queued
    for (uint32_t queued = 3; queued <= 10; ++queued) {
        playHalf();
        ASSERT_EQ(player->Position(), queued * kHalf);
        auto [seconds, peak] = listener.lastTime();
        EXPECT_EQ(seconds, expectedSecond[queued]) << queued << " halves queued";
        // The level lags one refill behind: the refill before the latest one.
        EXPECT_EQ(peak, 100 * (queued - 1)) << queued << " halves queued";
    }
    // What went out is the track, in order and without gaps.
    EXPECT_EQ(output.played(), pcmRange(0, 8 * kHalf));
    EXPECT_EQ(listener.ended, 0);
}

TEST_F(StreamPlayerTest, TrackShorterThanAHalfPlaysOutInThreeRefills) {
    load(500, 10);  // 1000 bytes
    start();
    EXPECT_EQ(listener.ended, 0);
    EXPECT_TRUE(playUntilEnded(5));
    EXPECT_EQ(output.locks(), 3);
    EXPECT_EQ(decoder->reads, 1);  // after the end nothing more is asked for
    // Half 0 (the data, then silence) was heard; the end came as the silent half 1 began.
    std::vector<uint8_t> expected(kHalf, 0);
    std::copy(pcm.begin(), pcm.end(), expected.begin());
    EXPECT_EQ(output.played(), expected);
    player->StopAndWait();
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(player->Position(), 0u);
    EXPECT_EQ(decoder->stops, 1);
    EXPECT_EQ(listener.ended, 1);
}

TEST_F(StreamPlayerTest, TrackEndsByDataTwoSilentHalvesAfterTheLastRefillWithData) {
    load(kHalfSamples * 5 + 100, 60);  // five full halves and a little more
    start();
    EXPECT_TRUE(playUntilEnded(20));
    EXPECT_EQ(output.locks(), 6 + 2);
    EXPECT_EQ(listener.ended, 1);
}

TEST_F(StreamPlayerTest, TrackEndsByTimeAfterTheEndSecond) {
    load(kHalfSamples * 100, 1);  // data for 25 s, but the track says 1 s
    start();
    EXPECT_TRUE(playUntilEnded(30));
    // Second 2 is reported with nine halves queued; the next wake-up finishes.
    EXPECT_EQ(listener.lastTime().first, 2u);
    EXPECT_EQ(output.locks(), 9);
}

TEST_F(StreamPlayerTest, TrackEndsByTimeOnlyOnceAllItsDataWasPlayed) {
    // Data that ends inside a half after the last whole second: the end by time must wait
    // until the half holding the data's end has been played out.
    struct Case {
        size_t samples;
        uint32_t endSecond;
    } cases[] = {{39200, 4}, {32000, 4}, {8800, 1}, {2400, 0}, {kHalfSamples * 9 + 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples, end second " << c.endSecond);
        listener.ended = 0;
        output.clearPlayed();
        load(c.samples, c.endSecond);
        start();
        ASSERT_TRUE(playUntilEnded(40));
        std::vector<uint8_t> played = output.played();
        ASSERT_GE(played.size(), pcm.size());
        EXPECT_EQ(std::vector<uint8_t>(played.begin(), played.begin() + pcm.size()), pcm);
        player->StopAndWait();
        player.reset();
    }
}

TEST_F(StreamPlayerTest, StopWhilePausedIsSilentAndKeepsTheMute) {
    for (bool mutedBefore : {false, true}) {
        SCOPED_TRACE(mutedBefore ? "muted before" : "not muted before");
        listener.ended = 0;
        mixerDevice.muted = mutedBefore;
        mixerDevice.muteSets = 0;
        load(kHalfSamples * 40, 10);
        start();
        playHalf();
        player->PauseToggle();
        EXPECT_TRUE(player->IsPaused());
        settle();
        output.clearPlayed();

        int advances = 0;
        bool heardUnmuted = false;
        player->setWaitHook([&] {
            if (!output.idleWaiter()) return;
            heardUnmuted |= !mixerDevice.muted;
            output.advance(kHalf);
            ++advances;
        });
        player->StopAndWait();
        player->setWaitHook(clockHook());

        EXPECT_GE(advances, 1);
        EXPECT_FALSE(heardUnmuted);
        EXPECT_EQ(mixerDevice.muted, mutedBefore);
        EXPECT_EQ(mixerDevice.muteSets, mutedBefore ? 0 : 2);
        EXPECT_FALSE(mixer.IsTemporarilyMuted());
        EXPECT_FALSE(player->IsPlaying());
        EXPECT_FALSE(player->IsPaused());
        EXPECT_EQ(listener.ended, 0);
        auto states = listener.states();
        ASSERT_GE(states.size(), 3u);
        EXPECT_EQ(states[states.size() - 2], TransportState::Paused);
        EXPECT_EQ(states.back(), TransportState::Stopped);
        player.reset();
    }
}

TEST_F(StreamPlayerTest, PauseHoldsTheWorkerAndResumeGoesOn) {
    load(kHalfSamples * 40, 10);
    start();
    player->PauseToggle();
    settle();
    uint32_t held = player->Position();
    EXPECT_EQ(output.advance(kHalf), 0u);  // a stopped buffer does not play
    EXPECT_EQ(player->Position(), held);
    player->PauseToggle();
    playHalf();
    EXPECT_EQ(player->Position(), held + kHalf);
    EXPECT_EQ(output.played(), pcmRange(0, kHalf));
    EXPECT_EQ(listener.states(),
              (std::vector<TransportState>{TransportState::Playing, TransportState::Paused,
                                           TransportState::Playing}));
}

TEST_F(StreamPlayerTest, FastForwardSeeksOnHalfBoundariesAndPastTheEndFinishes) {
    load(kHalfSamples * 12, 3);  // 3 s
    start();
    player->SetFastForward(true);
    EXPECT_EQ(player->CueMode(), 1);
    EXPECT_TRUE(playUntilEnded(20));
    auto seeks = decoder->seekList();
    ASSERT_FALSE(seeks.empty());
    // Each step lands one second ahead of the queued data, aligned to a half.
    EXPECT_EQ(seeks[0], (4 * kHalf + 2 * kHalf) / kHalf * 250);  // two halves were queued
    for (uint32_t ms : seeks) EXPECT_EQ(ms % 250, 0u) << ms;
    EXPECT_EQ(listener.ended, 1);
}

TEST_F(StreamPlayerTest, RewindEndsAtTheStartUnlessThePlayingRowIsSelected) {
    for (bool rowSelected : {false, true}) {
        SCOPED_TRACE(rowSelected ? "playing row selected" : "another row selected");
        listener.ended = 0;
        listener.rowSelected = rowSelected;
        load(kHalfSamples * 80, 20);
        start(5000);  // 5 s in: position 20 halves
        EXPECT_EQ(player->Position(), 22 * kHalf);
        player->SetRewind(true);
        for (int i = 0; i < 12 && listener.ended == 0; ++i) playHalf();
        if (rowSelected) {
            EXPECT_EQ(listener.ended, 0);
            EXPECT_EQ(decoder->seekList().back(), 0u);  // held at the start
            EXPECT_LE(player->Position(), 2 * kHalf);
        } else {
            EXPECT_EQ(listener.ended, 1);
        }
        for (uint32_t ms : decoder->seekList()) EXPECT_EQ(ms % 250, 0u) << ms;
        player->StopAndWait();
        player.reset();
    }
}

TEST_F(StreamPlayerTest, PositionOfASeekIsHalfTimesMsOver250) {
    load(kHalfSamples * 4, 1);
    struct Case {
        uint32_t ms, position;
    } cases[] = {{0, 0}, {250, 4000}, {1000, 16000}, {1337, 21392}, {4000000, 64000000}};
    for (const auto& c : cases) {
        player->SetPositionMs(c.ms);
        EXPECT_EQ(player->Position(), c.position) << c.ms << " ms";
    }
    player->ResetPosition();
    EXPECT_EQ(player->Position(), 0u);
}

TEST_F(StreamPlayerTest, StartedMidTrackPlaysFromTheSeekPosition) {
    load(kHalfSamples * 40, 10);
    start(1000);
    EXPECT_EQ(decoder->starts, std::vector<uint32_t>{1000});
    playHalf();
    EXPECT_EQ(output.played(), pcmRange(4 * kHalf, kHalf));
    EXPECT_EQ(listener.lastTime().first, 1u);
}

TEST_F(StreamPlayerTest, FailuresOfDecoderAndDevice) {
    // Decoder refuses the track: no device, no message.
    load(100, 1);
    decoder->openResult = false;
    int buffers = output.buffersCreated();
    EXPECT_FALSE(player->PrepareTrack(TrackHolder{}));
    EXPECT_EQ(output.buffersCreated(), buffers);
    EXPECT_TRUE(ports.messages.shown.empty());
    decoder->openResult = true;

    // No device or no buffer: message 10416 once, and Play fails.
    for (int which = 0; which < 2; ++which) {
        ports.messages.shown.clear();
        output.failOpenDevice = which == 0;
        output.failCreateBuffer = which == 1;
        EXPECT_TRUE(player->PrepareTrack(TrackHolder{}));
        EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"MSG10416"});
        EXPECT_EQ(box::iconOf(ports.messages.shown[0].flags), box::IconError);
        EXPECT_FALSE(player->Play());
        player->StopAndWait();  // harmless without a buffer
    }
    output.failOpenDevice = output.failCreateBuffer = false;

    // The decoder cannot start: the track ends at once.
    ASSERT_TRUE(player->PrepareTrack(TrackHolder{}));
    decoder->startResult = false;
    ASSERT_TRUE(player->Play());
    settle();
    EXPECT_EQ(listener.ended, 1);
    player->StopAndWait();
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(output.playCalls(), 0);
}

TEST_F(StreamPlayerTest, BufferThatCannotBeLockedIsReportedToTheListener) {
    load(kHalfSamples * 40, 10);
    output.failLock = true;
    start();
    auto errors = listener.errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], 10416);
    EXPECT_FALSE(player->IsPlaying());          // the run ended: nothing more to report
    EXPECT_EQ(listener.ended, 0);               // not an end of the track
    EXPECT_EQ(player->Position(), 0u);          // nothing was queued
    EXPECT_TRUE(ports.messages.shown.empty());  // the worker shows nothing itself
}

TEST_F(StreamPlayerTest, PlayAgainAfterTheEndAndAfterAStop) {
    load(kHalfSamples * 2, 10);
    start();
    ASSERT_TRUE(playUntilEnded(5));
    EXPECT_FALSE(player->IsPlaying());
    // The next track: the controller prepares again and plays.
    ASSERT_TRUE(player->PrepareTrack(TrackHolder{}));
    listener.ended = 0;
    start();
    EXPECT_FALSE(player->Play());  // already playing
    player->StopAndWait();
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(listener.ended, 0);
    start();
    player->StopAndWait();
    EXPECT_EQ(decoder->stops, 3);
}

}  // namespace
}  // namespace pd

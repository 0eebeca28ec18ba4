// The engine end to end through ALSA's "file:" device: what reaches the device is the track's
// PCM followed by silence. Where ALSA cannot be set up at all, the engine must fail the
// ordinary way (message 10416, Play refused).
#include <gtest/gtest.h>

#include <thread>

#include "StreamPlayerFakes.h"
#include "audio/StreamPlayer.h"
#include "platform/mixer/FakeMixer.h"
#include "platform/sound/AlsaSoundOutput.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

TEST(StreamPlayerAlsa, FileDeviceGetsTheTrackThenSilence) {
    struct Case {
        size_t samples;
        uint32_t endSecond;
    } cases[] = {
        {3000, 1},   // 6000 bytes: one and a half halves
        {39200, 4},  // 4.9 s: the data ends inside a half after the last whole second
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples");
        test::ScopedPorts ports;
        test::TempDir dir;
        std::string path = dir / "played.raw";
        std::vector<uint8_t> pcm = test::makePcm(c.samples, 2000);
        test::FakePcmDecoder decoder(pcm, 8000);
        FakeMixer mixerDevice;
        MasterMixer mixer(mixerDevice);
        test::RecordingListener listener;
        {
            AlsaSoundOutput output("file:FILE=" + path + ",FORMAT=raw");
            StreamPlayer player(decoder, output, mixer);
            player.setListener(&listener);
            player.SetEndSecond(c.endSecond);
            ASSERT_TRUE(player.PrepareTrack(TrackHolder{}));
            if (!ports.messages.shown.empty()) {
                // No usable ALSA here: the ordinary failure.
                EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"MSG10416"});
                EXPECT_FALSE(player.Play());
                return;
            }
            player.SetPositionMs(0);
            ASSERT_TRUE(player.Play());
            while (listener.ended == 0) std::this_thread::yield();
            player.StopAndWait();
            EXPECT_FALSE(player.IsPlaying());
            player.ReleaseDevice();
        }
        std::vector<uint8_t> bytes = test::readFileBytes(path);
        ASSERT_GE(bytes.size(), pcm.size() + 2000);  // the data, then some silence
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + pcm.size()), pcm);
        for (size_t i = pcm.size(); i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }
}

TEST(StreamPlayerAlsa, MissingDeviceShowsTheSoundErrorAndRefusesToPlay) {
    test::ScopedPorts ports;
    test::FakePcmDecoder decoder(test::makePcm(100, 100), 8000);
    FakeMixer mixerDevice;
    MasterMixer mixer(mixerDevice);
    AlsaSoundOutput output("pd_no_such_device");
    StreamPlayer player(decoder, output, mixer);
    EXPECT_TRUE(player.PrepareTrack(TrackHolder{}));
    EXPECT_EQ(ports.messages.texts(), std::vector<std::string>{"MSG10416"});
    EXPECT_FALSE(player.Play());
    player.StopAndWait();
}

}  // namespace
}  // namespace pd

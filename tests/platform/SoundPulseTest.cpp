// The sound-server backends where no server answers: every call fails in the ordinary way,
// at once, and the automatic choice falls back to ALSA. (Playing through a real server is
// tested under scripts/with-pulse, tests/audio/pulse.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "platform/mixer/PulseMixer.h"
#include "platform/sound/AlsaSoundOutput.h"
#include "platform/sound/PulseConnection.h"
#include "platform/sound/PulseSoundOutput.h"
#include "platform/sound/SoundBackend.h"

namespace pd {
namespace {

constexpr const char* kNowhere = "unix:/nonexistent/pocketdeck-test/native";

TEST(SoundPulse, NoServerIsAnOrdinaryFailureOfEveryBackend) {
    auto connection = std::make_shared<PulseConnection>(kNowhere);
    auto before = std::chrono::steady_clock::now();

    PulseSoundOutput out(connection);
    EXPECT_FALSE(out.openDevice());
    EXPECT_NE(out.lastError().find("sound server"), std::string::npos) << out.lastError();
    EXPECT_FALSE(out.createBuffer(PcmFormat{8000, 1, 16}, 8000));
    EXPECT_FALSE(out.play());
    EXPECT_EQ(out.waitEvent(), SoundEvent::Stopped);
    out.stop();
    out.closeDevice();

    std::unique_ptr<SoundCapture> capture = MakePulseCapture("", connection);
    EXPECT_FALSE(capture->open(8000));
    EXPECT_FALSE(capture->lastError().empty());
    int16_t samples[16];
    EXPECT_EQ(capture->read(samples, 16), -1);

    PulseMixer mixer(connection);
    int64_t lo = 0, hi = 0, raw = 7;
    bool muted = false;
    EXPECT_FALSE(mixer.volumeRange(lo, hi));
    EXPECT_FALSE(mixer.volume(raw));
    EXPECT_EQ(raw, 7);
    EXPECT_FALSE(mixer.setVolume(100));
    EXPECT_FALSE(mixer.mute(muted));
    EXPECT_FALSE(mixer.setMute(true));
    // A missing socket is refused at once; nothing waits for the connection timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
}

TEST(SoundPulse, AutomaticChoiceFallsBackToAlsaWithoutAServer) {
    ::setenv("PULSE_SERVER", kNowhere, 1);
    ::unsetenv(kSoundBackendEnv);
    EXPECT_EQ(ChooseSoundBackend(), SoundBackend::Alsa);
    auto output = MakeSoundOutput("default");
    EXPECT_NE(dynamic_cast<AlsaSoundOutput*>(output.get()), nullptr);
    // Asked for by name, the server backend is made and fails like any missing device.
    ::setenv(kSoundBackendEnv, "pulse", 1);
    auto server = MakeSoundOutput("default");
    ASSERT_NE(dynamic_cast<PulseSoundOutput*>(server.get()), nullptr);
    EXPECT_FALSE(server->openDevice());
    // A named ALSA device stays ALSA whatever is chosen.
    EXPECT_NE(dynamic_cast<AlsaSoundOutput*>(MakeSoundOutput("null").get()), nullptr);
    ::unsetenv(kSoundBackendEnv);
    ::unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace pd

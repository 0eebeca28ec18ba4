// The sound-server backends where no server answers: every call fails in the ordinary way,
// at once, and the automatic choice falls back to ALSA. (Playing through a real server is
// tested under scripts/with-pulse, tests/audio/pulse.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

bool libpulseMapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("libpulse") != std::string::npos;
}

// In a fresh process: no address in the environment and no socket in the runtime folder, so no
// server can answer; exits 0 when ALSA is chosen and libpulse was never mapped.
void chooseWithoutAServer(const std::string& emptyRuntime) {
    ::unsetenv("PULSE_SERVER");
    ::unsetenv(kSoundBackendEnv);
    ::setenv("XDG_RUNTIME_DIR", emptyRuntime.c_str(), 1);
    bool ok = ChooseSoundBackend() == SoundBackend::Alsa && !libpulseMapped();
    std::exit(ok ? 0 : 1);
}

// In a fresh process: an address given but the server's library missing; exits 0 when the
// connection names the library, every backend fails in the ordinary way and ALSA is chosen.
void chooseWithoutTheLibrary() {
    ::setenv("PULSE_SERVER", kNowhere, 1);
    ::unsetenv(kSoundBackendEnv);
    ::setenv("POCKETDECK_PULSEAUDIO", "/nonexistent/pulseaudio.so", 1);
    std::string error;
    bool named = !PulseConnection(kNowhere).connect(error) &&
                 error.find("pulseaudio.so") != std::string::npos;
    PulseSoundOutput out(std::make_shared<PulseConnection>(kNowhere));
    PulseMixer mixer(std::make_shared<PulseConnection>(kNowhere));
    int64_t lo = 0, hi = 0;
    bool ok = named && !out.openDevice() && !mixer.volumeRange(lo, hi) &&
              ChooseSoundBackend() == SoundBackend::Alsa && !libpulseMapped();
    std::exit(ok ? 0 : 1);
}

// The server's library is loaded only once a server may be listening, and a missing one is
// an ordinary failure that leaves the choice to ALSA. Each case runs in a fresh process, so
// nothing an earlier test loaded is mapped.
TEST(SoundPulse, TheServersLibraryIsLoadedOnlyWhenNeededAndItsAbsenceFallsBackToAlsa) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string emptyRuntime =
        (std::filesystem::temp_directory_path() / "pocketdeck-no-server").string();
    std::filesystem::create_directories(emptyRuntime);
    EXPECT_EXIT(chooseWithoutAServer(emptyRuntime), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(chooseWithoutTheLibrary(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pd

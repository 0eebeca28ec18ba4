// Playback heard through a real sound server: the private PulseAudio daemon that
// scripts/with-pulse starts (ctest runs this program under it). What the null sink played is
// recorded from its monitor and compared with what the track holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <regex>
#include <thread>

#include "../StreamPlayerFakes.h"
#include "SoundServer.h"
#include "audio/StreamPlayer.h"
#include "audio/WavFile.h"
#include "platform/mixer/FakeMixer.h"
#include "platform/sound/AlsaSoundOutput.h"
#include "platform/sound/PulseSoundOutput.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

using namespace std::chrono_literals;
using test::kServerRate;

class SoundServerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::soundServerUp())
            << "needs the private sound server: run under scripts/with-pulse (ctest does)";
    }
    test::ScopedPorts ports;
    test::TempDir dir;
};

std::string tool(const std::string& args) {
    return std::string(PD_BUILD_DIR) + "/pocketdeck-cli " + args;
}

// Counts the worker's wake-ups (each follows a notification by microseconds) and the end.
class WakeListener : public test::RecordingListener {
public:
    void playTime(uint32_t seconds, uint32_t peak) override {
        test::RecordingListener::playTime(seconds, peak);
        {
            std::lock_guard lk(m_);
            ++wakeUps_;
        }
        cv_.notify_all();
    }
    // Waits for the next wake-up; false after a second without one.
    bool waitNextWakeUp() {
        std::unique_lock lk(m_);
        int seen = wakeUps_;
        return cv_.wait_for(lk, 1s, [&] { return wakeUps_ > seen; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int wakeUps_ = 0;
};

std::vector<uint8_t> bytesOf(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

// Pauses at offsets after a notification, resumes, and measures from the recorded sweep how
// much audio each pause skipped (positive) or repeated (negative). Prints the table.
void expectPausesResumeWhereTheyStopped(SoundOutput& output, const test::ScopedPorts& ports,
                                        const test::TempDir& dir, const char* title) {
    const std::vector<int16_t> sweep = test::makeSweep(6 * kServerRate, 300, 3400, 12000);
    test::FakePcmDecoder decoder(bytesOf(sweep), kServerRate);
    FakeMixer mixerDevice;
    MasterMixer mixer(mixerDevice);
    WakeListener listener;
    StreamPlayer player(decoder, output, mixer);
    player.setListener(&listener);
    player.SetEndSecond(6);
    ASSERT_TRUE(player.PrepareTrack(TrackHolder{}));
    ASSERT_TRUE(ports.messages.shown.empty()) << title << " did not reach the server";

    // Just after a notification, between, and just before the next (halves are 250 ms).
    const int offsetsMs[] = {4, 60, 125, 185, 240};
    test::MonitorRecorder recorder(dir / "pause.raw");
    ASSERT_TRUE(recorder.started());
    player.SetPositionMs(0);
    ASSERT_TRUE(player.Play());
    std::this_thread::sleep_for(300ms);  // past the wake-ups of the start
    for (int offset : offsetsMs) {
        ASSERT_TRUE(listener.waitNextWakeUp());
        std::this_thread::sleep_for(std::chrono::milliseconds(offset));
        player.PauseToggle();
        std::this_thread::sleep_for(400ms);
        player.PauseToggle();
    }
    for (int i = 0; i < 100 && listener.ended == 0; ++i) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(listener.ended, 1);
    player.StopAndWait();
    player.ReleaseDevice();
    std::vector<int16_t> rec = recorder.stop();

    auto stretches = test::soundStretches(rec, kServerRate / 10, kServerRate / 100);
    std::string where;
    for (const auto& st : stretches)
        where += " " + std::to_string(st.begin) + ".." + std::to_string(st.end);
    ASSERT_EQ(stretches.size(), std::size(offsetsMs) + 1) << "one stretch per pause, and one:" << where;
    constexpr size_t kWindow = kServerRate / 25;  // 40 ms
    constexpr long kTolerance = kServerRate / 100;  // 10 ms
    // Nothing of the start is lost either.
    EXPECT_LE(test::bestMatch(sweep, rec, stretches[0].begin, kWindow, 0, kServerRate / 2),
              kTolerance);
    std::printf("%s\npause at (ms after a notification) | skipped (+) / repeated (-) ms\n", title);
    // The windows matched stand a little inside each stretch: a server may ramp the volume
    // over the last and first few milliseconds of a pause, which changes a window's shape but
    // not where the sound stops and goes on.
    constexpr size_t kRamp = kServerRate / 100;  // 10 ms
    for (size_t k = 0; k + 1 < stretches.size(); ++k) {
        double endScore = 0, startScore = 0;
        long endPos = test::bestMatch(sweep, rec, stretches[k].end - kRamp - kWindow, kWindow, 0,
                                      sweep.size(), &endScore) + kWindow + kRamp;
        // Near where it stopped: a sweep's windows resemble their neighbours' a little.
        size_t near = static_cast<size_t>(std::max(0L, endPos - static_cast<long>(kServerRate)));
        long startPos = test::bestMatch(sweep, rec, stretches[k + 1].begin + kRamp, kWindow, near,
                                        static_cast<size_t>(endPos) + kServerRate, &startScore) -
                        static_cast<long>(kRamp);
        EXPECT_GT(endScore, 0.95);
        EXPECT_GT(startScore, 0.95);
        long jump = startPos - endPos;
        std::printf("%4d | %+7.1f\n", offsetsMs[k], jump * 1000.0 / kServerRate);
        EXPECT_LE(std::labs(jump), kTolerance)
            << "pause " << offsetsMs[k] << " ms after a notification: " << jump << " samples";
    }
    // And nothing of the end is lost.
    long lastPos = test::bestMatch(sweep, rec, stretches.back().end - kWindow, kWindow, 0,
                                   sweep.size()) + kWindow;
    EXPECT_GE(lastPos + kTolerance, static_cast<long>(sweep.size()));
}

TEST_F(SoundServerTest, PauseAndResumeContinueAtTheFirstSampleNotHeard) {
    AlsaSoundOutput output("default");
    expectPausesResumeWhereTheyStopped(output, ports, dir, "ALSA \"default\"");
}

// Straight to the server, with three busy loops competing for the two cores: the server's
// own queue carries the pauses, and the cursor comes from the stream's timing.
TEST_F(SoundServerTest, ServerStreamPausesExactlyUnderLoad) {
    test::BusyLoad load(3);
    PulseSoundOutput output;
    expectPausesResumeWhereTheyStopped(output, ports, dir, "sound server stream, 3 busy loops");
}

// A signal that never rests: a slow sweep under a changing level, up to the last sample.
std::vector<int16_t> busySignal(size_t samples) {
    std::vector<int16_t> s = test::makeSweep(samples, 200, 2500, 9000);
    for (size_t i = 0; i < samples; ++i)
        s[i] = static_cast<int16_t>(s[i] * (0.7 + 0.3 * std::sin(i * 2 * M_PI / 2000.0)));
    return s;
}

TEST_F(SoundServerTest, PlayedTrackIsTheExportWithNothingOfItsEndMissing) {
    // 4.9 s of G.726: its end falls inside a half, after the track's last whole second.
    std::vector<int16_t> signal = busySignal(49 * kServerRate / 10);
    ASSERT_TRUE(WriteWav(dir / "in.wav", kServerRate, signal.data(), signal.size()));
    std::string store = "--store " + test::shellQuoted(dir.path()) + " ";
    ASSERT_EQ(test::runCommand(tool("pack --codec g726 --mode SP -o " + dir / "t.qkx " +
                                    dir / "in.wav >/dev/null")).status, 0);
    ASSERT_EQ(test::runCommand(tool(store + "import " + dir / "t.qkx >/dev/null")).status, 0);
    ASSERT_EQ(test::runCommand(tool(store + "export 1 " + dir / "x.wav >/dev/null")).status, 0);
    WavAudio exported;
    ASSERT_TRUE(ReadWav(dir / "x.wav", exported));
    ASSERT_EQ(exported.sampleRate, static_cast<int>(kServerRate));
    const std::vector<int16_t>& ref = exported.samples;
    ASSERT_GT(ref.size(), kServerRate * 4);

    test::MonitorRecorder recorder(dir / "play.raw");
    ASSERT_TRUE(recorder.started());
    ASSERT_EQ(test::runCommand(tool(store + "play 1 >/dev/null 2>&1")).status, 0);
    std::vector<int16_t> rec = recorder.stop();

    auto stretches = test::soundStretches(rec, kServerRate / 10, kServerRate / 100);
    ASSERT_FALSE(stretches.empty()) << "nothing was heard";
    // Align the export on the recording around the first sound.
    size_t refStart = 0;
    while (refStart < ref.size() && ref[refStart] == 0) ++refStart;
    long coarse = static_cast<long>(stretches[0].begin) - static_cast<long>(refStart);
    long bestShift = 0;
    double best = -2;
    for (long shift = std::max(-coarse, -400L); shift <= 400; ++shift) {
        size_t at = static_cast<size_t>(coarse + shift);
        double c = test::correlation(rec, at, ref, 0, std::min<size_t>(ref.size(), 4000));
        if (c > best) best = c, bestShift = shift;
    }
    size_t at = static_cast<size_t>(coarse + bestShift);
    ASSERT_LE(at + ref.size(), rec.size()) << "the recording ends before the track";
    EXPECT_GE(test::correlation(rec, at, ref, 0, ref.size()), 0.99);
    const size_t tail = kServerRate / 5;  // the last 200 ms
    EXPECT_GE(test::correlation(rec, at + ref.size() - tail, ref, ref.size() - tail, tail), 0.99)
        << "the end of the track was not heard";
}

// The sink's volume in percent and its mute, as pactl reports them.
int sinkPercent() {
    std::string out = test::runCommand("pactl get-sink-volume out").out;
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(R"((\d+)%)"))) return -1;
    return std::stoi(m[1]);
}
bool sinkMuted() {
    return test::runCommand("pactl get-sink-mute out").out.find("yes") != std::string::npos;
}

TEST_F(SoundServerTest, VolumeCommandsSetTheServersSinkVolumeAndMute) {
    struct Step {
        std::string args;
        int level;  // the sink then holds 9 * level + 1 percent
        bool muted;
    } steps[] = {
        {"volume 5", 5, false},    {"volume up", 6, false},     {"volume down", 5, false},
        {"volume mute", 5, true},  {"volume unmute", 5, false}, {"volume mute", 5, true},
        {"volume up", 6, false},  // a level step switches mute off
        {"volume 0", 0, false},    {"volume 11", 11, false},
    };
    for (const auto& s : steps) {
        auto r = test::runCommand(tool(s.args + " 2>&1"));
        ASSERT_EQ(r.status, 0) << s.args << ": " << r.out;
        int expected = s.level == 0 ? 0 : 9 * s.level + 1;
        EXPECT_NEAR(sinkPercent(), expected, 1) << s.args;
        EXPECT_EQ(sinkMuted(), s.muted) << s.args;
    }
}

}  // namespace
}  // namespace pd

// Sound straight to the sound server (PulseSoundOutput, the Pulse capture), heard through the
// private PulseAudio daemon of scripts/with-pulse: whole under CPU load, window by window
// against the track's WAV export; and a second private daemon killed under a playing track.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "../StreamPlayerFakes.h"
#include "SoundServer.h"
#include "audio/StreamPlayer.h"
#include "audio/WavFile.h"
#include "platform/mixer/FakeMixer.h"
#include "platform/mixer/PulseMixer.h"
#include "platform/sound/PulseConnection.h"
#include "platform/sound/PulseSoundOutput.h"
#include "platform/sound/SoundCapture.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

using namespace std::chrono_literals;
using test::kServerRate;

class ServerOutputTest : public testing::Test {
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

// A signal that never rests and never repeats: a slow sweep under a changing level.
std::vector<int16_t> restlessSignal(size_t samples) {
    std::vector<int16_t> s = test::makeSweep(samples, 200, 3000, 9000);
    for (size_t i = 0; i < samples; ++i)
        s[i] = static_cast<int16_t>(s[i] * (0.7 + 0.3 * std::sin(i * 2 * M_PI / 2000.0)));
    return s;
}

// Packs the signal as G.726, imports it into a store in dir and exports it again: the export
// is what playing the track must sound like. Returns the store option for the tool.
std::string storeTrack(const test::TempDir& dir, const std::vector<int16_t>& signal,
                       std::vector<int16_t>& exported) {
    std::string store = "--store " + test::shellQuoted(dir.path()) + " ";
    if (!WriteWav(dir / "in.wav", kServerRate, signal.data(), signal.size())) return "";
    if (test::runCommand(tool("pack --codec g726 --mode SP -o " + dir / "t.qkx " + dir /
                              "in.wav >/dev/null")).status != 0 ||
        test::runCommand(tool(store + "import " + dir / "t.qkx >/dev/null")).status != 0 ||
        test::runCommand(tool(store + "export 1 " + dir / "x.wav >/dev/null")).status != 0)
        return "";
    WavAudio wav;
    if (!ReadWav(dir / "x.wav", wav) || wav.sampleRate != static_cast<int>(kServerRate)) return "";
    exported = wav.samples;
    return store;
}

// Where ref starts in rec: found around the first sound, to the sample; -1 when not found.
long alignment(const std::vector<int16_t>& rec, const std::vector<int16_t>& ref) {
    auto stretches = test::soundStretches(rec, kServerRate / 10, kServerRate / 100);
    if (stretches.empty()) return -1;
    size_t refStart = 0;
    while (refStart < ref.size() && ref[refStart] == 0) ++refStart;
    long coarse = static_cast<long>(stretches[0].begin) - static_cast<long>(refStart);
    long bestAt = -1;
    double best = 0.9;
    for (long shift = -400; shift <= 400; ++shift) {
        if (coarse + shift < 0) continue;
        double c = test::correlation(rec, static_cast<size_t>(coarse + shift), ref, 0,
                                     std::min<size_t>(ref.size(), 4000));
        if (c > best) best = c, bestAt = coarse + shift;
    }
    return bestAt;
}

// Compares the recording with the export window by window (100 ms, the last one ending on the
// track's last sample) at one alignment: a silent window, a jump or a missing tail shows as a
// window that does not match. Returns "" when every window matched, else what did not.
std::string windowsNotHeard(const std::vector<int16_t>& rec, const std::vector<int16_t>& ref) {
    long at = alignment(rec, ref);
    if (at < 0) return "the track's start was not found in the recording";
    if (static_cast<size_t>(at) + ref.size() > rec.size())
        return "the recording ends " +
               std::to_string((static_cast<size_t>(at) + ref.size() - rec.size()) * 1000 /
                              kServerRate) + " ms before the track's end";
    const size_t window = kServerRate / 10;
    std::string bad;
    int badCount = 0;
    for (size_t from = 0; from < ref.size(); from += window) {
        size_t start = std::min(from, ref.size() - window);  // the tail ends on the last sample
        double c = test::correlation(rec, static_cast<size_t>(at) + start, ref, start, window);
        if (c < 0.98) {
            if (++badCount <= 5)
                bad += " " + std::to_string(start * 1000 / kServerRate) + "ms(" +
                       std::to_string(c).substr(0, 5) + ")";
        }
    }
    if (badCount == 0) return "";
    return std::to_string(badCount) + " of " + std::to_string(ref.size() / window) +
           " windows not heard, first at" + bad;
}

// A message under three busy loops, five runs in a row, each recorded from the sink's monitor
// and compared window by window with the export. PD_LOAD_SECONDS sets the message's length
// (20 s by default, to keep the suite short; 60 for the full-length check).
TEST_F(ServerOutputTest, MessageIsHeardWholeUnderLoadFiveTimesInARow) {
    const char* env = std::getenv("PD_LOAD_SECONDS");
    const size_t seconds = env && std::atoi(env) > 0 ? static_cast<size_t>(std::atoi(env)) : 20;
    std::vector<int16_t> ref;
    std::string store = storeTrack(dir, restlessSignal(seconds * kServerRate), ref);
    ASSERT_FALSE(store.empty()) << "the track could not be made";
    for (int run = 1; run <= 5; ++run) {
        std::vector<int16_t> rec;
        {
            test::BusyLoad load(3);
            test::MonitorRecorder recorder(dir / ("run" + std::to_string(run) + ".raw"));
            ASSERT_TRUE(recorder.started());
            auto r = test::runCommand("POCKETDECK_SOUND=pulse " + tool(store + "play 1 2>&1"));
            ASSERT_EQ(r.status, 0) << r.out;
            rec = recorder.stop();
        }
        std::string missing = windowsNotHeard(rec, ref);
        EXPECT_EQ(missing, "") << "run " << run << " of " << seconds << " s under load";
        std::printf("run %d: %zu s under 3 busy loops: %s\n", run, seconds,
                    missing.empty() ? "every 100 ms window heard, tail included" : missing.c_str());
    }
}

// The end of a track that falls inside a half is heard before the track ends, under load.
TEST_F(ServerOutputTest, TailOfATrackIsHeardUnderLoad) {
    std::vector<int16_t> ref;
    std::string store = storeTrack(dir, restlessSignal(49 * kServerRate / 10), ref);
    ASSERT_FALSE(store.empty()) << "the track could not be made";
    test::BusyLoad load(3);
    for (int run = 1; run <= 3; ++run) {
        test::MonitorRecorder recorder(dir / ("tail" + std::to_string(run) + ".raw"));
        ASSERT_TRUE(recorder.started());
        auto r = test::runCommand("POCKETDECK_SOUND=pulse " + tool(store + "play 1 2>&1"));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(windowsNotHeard(recorder.stop(), ref), "") << "run " << run;
    }
}

class CountingListener : public test::RecordingListener {
public:
    void playTime(uint32_t seconds, uint32_t peak) override {
        test::RecordingListener::playTime(seconds, peak);
        ++wakeUps;
    }
    std::atomic<int> wakeUps{0};
};

template <class Pred>
bool waitFor(Pred done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::vector<uint8_t> bytesOf(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

// The server dies under a playing track and a recording on the same connection: both learn
// it at once (the device message, a failed read), nothing hangs, and once the server is back
// the next Play plays and the mixer reaches the new server.
TEST_F(ServerOutputTest, ServerKilledMidTrackIsReportedAndTheNextPlayReconnects) {
    test::PrivateServer server(dir / "second");
    ASSERT_TRUE(server.start()) << "the second daemon did not start";
    auto connection = std::make_shared<PulseConnection>(server.address());

    const std::vector<int16_t> sweep = test::makeSweep(30 * kServerRate, 300, 3400, 12000);
    test::FakePcmDecoder decoder(bytesOf(sweep), kServerRate);
    FakeMixer mixerDevice;
    MasterMixer mixer(mixerDevice);
    CountingListener listener;
    PulseSoundOutput output(connection);
    StreamPlayer player(decoder, output, mixer);
    player.setListener(&listener);
    player.SetEndSecond(30);
    ASSERT_TRUE(player.PrepareTrack(TrackHolder{}));
    ASSERT_TRUE(ports.messages.shown.empty());

    std::unique_ptr<SoundCapture> capture = MakePulseCapture("out.monitor", connection);
    ASSERT_TRUE(capture->open(static_cast<int>(kServerRate))) << capture->lastError();
    player.SetPositionMs(0);
    ASSERT_TRUE(player.Play());
    std::this_thread::sleep_for(1s);
    // The recording hears the track through the monitor of the same server (a new monitor
    // stream may take a moment to get its first data: reads give 0 meanwhile).
    std::vector<int16_t> heard(kServerRate);
    size_t got = 0;
    int16_t loudest = 0;
    for (int reads = 0; got < heard.size() && reads < 50; ++reads) {
        long n = capture->read(heard.data() + got, heard.size() - got);
        ASSERT_GE(n, 0) << capture->lastError();
        for (long i = 0; i < n; ++i)
            loudest = std::max<int16_t>(loudest, static_cast<int16_t>(std::abs(heard[got + i])));
        got += static_cast<size_t>(n);
    }
    EXPECT_GT(loudest, 6000) << "the record stream heard no track";
    EXPECT_TRUE(listener.errors().empty());

    server.kill();
    EXPECT_TRUE(waitFor([&] { return !listener.errors().empty(); }, 2s))
        << "the player did not report the lost server";
    EXPECT_EQ(listener.errors(), std::vector<int>{10416});
    EXPECT_TRUE(waitFor([&] { return !player.IsPlaying(); }, 1s)) << "the worker went on";
    long readAfterKill = 0;
    for (int i = 0; i < 20 && readAfterKill >= 0; ++i) readAfterKill = capture->read(heard.data(), 100);
    EXPECT_EQ(readAfterKill, -1) << "the recording did not learn the server went away";
    auto before = std::chrono::steady_clock::now();
    player.StopAndWait();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s) << "stopping hung";
    capture->close();

    // The server comes back: Play reconnects and plays, and the mixer reaches the new server.
    ASSERT_TRUE(server.start());
    test::MonitorRecorder recorder(dir / "after.raw", server.address());
    ASSERT_TRUE(recorder.started());
    player.SetPositionMs(0);
    ASSERT_TRUE(player.Play());
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(player.IsPlaying());
    player.StopAndWait();
    std::vector<int16_t> rec = recorder.stop();
    auto stretches = test::soundStretches(rec, kServerRate / 10, kServerRate / 100);
    ASSERT_FALSE(stretches.empty()) << "nothing was heard after the reconnection";
    double score = 0;
    test::bestMatch(sweep, rec, stretches[0].begin, kServerRate / 25, 0, kServerRate, &score);
    EXPECT_GT(score, 0.95) << "what was heard is not the track's start";
    EXPECT_EQ(listener.errors(), std::vector<int>{10416}) << "a second report";

    PulseMixer serverMixer(connection, "out");
    ASSERT_TRUE(serverMixer.setVolume(32768));
    int64_t raw = 0;
    ASSERT_TRUE(serverMixer.volume(raw));
    EXPECT_EQ(raw, 32768);
    player.ReleaseDevice();
}

}  // namespace
}  // namespace pd

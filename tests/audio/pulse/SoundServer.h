#pragma once
// Helpers of the tests that play through the private PulseAudio daemon of scripts/with-pulse:
// a recorder of the null sink's monitor, and the measures that compare what was heard with
// what was meant to be heard. Recordings are 16-bit mono at the sink's rate (8000 Hz), so
// 8 kHz voice passes the server unconverted.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pd::test {

constexpr uint32_t kServerRate = 8000;

// True when the tests run under scripts/with-pulse (its daemon answers).
bool soundServerUp();

// Records the sink's monitor with parec into a file from construction to stop().
class MonitorRecorder {
public:
    // server: "" for the daemon of scripts/with-pulse, else a server address (PrivateServer).
    explicit MonitorRecorder(std::string path, std::string server = "");
    ~MonitorRecorder();
    // False when parec did not start writing within two seconds.
    bool started() const { return started_; }
    // Ends the recording (SIGINT, then waits) and returns the samples.
    std::vector<int16_t> stop();

private:
    std::string path_;
    pid_t pid_ = -1;
    bool started_ = false;
};

// The recorded stretches between silences: [begin, end) sample ranges whose runs of exact
// zeros are shorter than minGap samples; leading and trailing silence excluded, and so are
// stretches shorter than minLength (the monitor starts with a blip of a few samples).
struct Stretch {
    size_t begin, end;
};
std::vector<Stretch> soundStretches(const std::vector<int16_t>& rec, size_t minGap,
                                    size_t minLength);

// Normalised correlation of a[ao, ao+n) with b[bo, bo+n).
double correlation(const std::vector<int16_t>& a, size_t ao, const std::vector<int16_t>& b,
                   size_t bo, size_t n);

// The offset in source where window n samples of rec from recAt matches best (by normalised
// correlation), searched over [from, to); -1 when nothing fits.
long bestMatch(const std::vector<int16_t>& source, const std::vector<int16_t>& rec, size_t recAt,
               size_t n, size_t from, size_t to, double* score = nullptr);

// An exponential sweep from f0 to f1 Hz over samples samples at kServerRate: every window of
// a few milliseconds occurs once, so a window's place in the sweep is its position.
std::vector<int16_t> makeSweep(size_t samples, double f0, double f1, double amplitude);

// Busy loops in child processes (each spins on a core) from construction to destruction;
// stopped by their pids.
class BusyLoad {
public:
    explicit BusyLoad(int loops = 3);
    ~BusyLoad();
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::vector<pid_t> pids_;
};

// A second private PulseAudio daemon the test starts, kills and starts again, by its pid, on
// a socket of its own in folder (the same null sink "out" as scripts/with-pulse).
class PrivateServer {
public:
    explicit PrivateServer(std::string folder);
    ~PrivateServer();
    // Starts the daemon and waits until it answers; false when it does not within 10 s.
    bool start();
    // Kills the daemon at once (SIGKILL: it goes away mid-stream) and reaps it.
    void kill();
    // The address libpulse and the tools take ("unix:FOLDER/native").
    std::string address() const { return "unix:" + folder_ + "/native"; }

private:
    std::string folder_;
    pid_t pid_ = -1;
};

}  // namespace pd::test

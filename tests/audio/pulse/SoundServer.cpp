#include "SoundServer.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/TestSupport.h"

namespace pd::test {

bool soundServerUp() {
    return std::getenv("PD_PULSE_SINK") && runCommand("pactl info >/dev/null 2>&1").status == 0;
}

MonitorRecorder::MonitorRecorder(std::string path, std::string server) : path_(std::move(path)) {
    std::string rate = std::to_string(kServerRate);
    // A short recording latency keeps PulseAudio's null sink from rendering far ahead: a stream
    // that starts later makes the sink rewind, and the part of the rewind the monitor had
    // already delivered would be missing from the recording (20 ms at a latency of 20 ms).
    // PipeWire never rewinds, but runs its whole graph at the smallest latency a client asks
    // for: 2 ms there would make every stream, the one under test too, wake every 2 ms, and
    // under load the graph itself would skip. The recorder asks for 20 ms there.
    const std::string latency =
        std::string("--latency-msec=") + (std::getenv("PD_PIPEWIRE") ? "20" : "2");
    pid_ = ::fork();
    if (pid_ == 0) {
        if (!server.empty()) ::setenv("PULSE_SERVER", server.c_str(), 1);
        execlp("parec", "parec", "-d", "out.monitor", "--format=s16le", "--channels=1",
               ("--rate=" + rate).c_str(), "--raw", latency.c_str(), path_.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // The monitor streams silence while nothing plays: data in the file means it records.
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
        std::error_code ec;
        if (std::filesystem::file_size(path_, ec) > 0 && !ec) {
            started_ = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

MonitorRecorder::~MonitorRecorder() {
    if (pid_ > 0) stop();
}

std::vector<int16_t> MonitorRecorder::stop() {
    if (pid_ > 0) {
        // What the server still holds for the recorder arrives within its latency.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid_, SIGINT);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    std::vector<unsigned char> bytes = readFileBytes(path_);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

std::vector<Stretch> soundStretches(const std::vector<int16_t>& rec, size_t minGap,
                                    size_t minLength) {
    std::vector<Stretch> out;
    size_t i = 0, n = rec.size();
    while (i < n) {
        while (i < n && rec[i] == 0) ++i;
        if (i >= n) break;
        size_t begin = i, lastSound = i;
        size_t zeros = 0;
        for (; i < n; ++i) {
            if (rec[i] != 0) {
                lastSound = i;
                zeros = 0;
            } else if (++zeros >= minGap) {
                break;
            }
        }
        if (lastSound + 1 - begin >= minLength) out.push_back({begin, lastSound + 1});
    }
    return out;
}

double correlation(const std::vector<int16_t>& a, size_t ao, const std::vector<int16_t>& b,
                   size_t bo, size_t n) {
    if (n == 0 || n > a.size() || n > b.size() || ao > a.size() - n || bo > b.size() - n) return 0;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        double x = a[ao + i], y = b[bo + i];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

long bestMatch(const std::vector<int16_t>& source, const std::vector<int16_t>& rec, size_t recAt,
               size_t n, size_t from, size_t to, double* score) {
    long best = -1;
    double bestScore = -2;
    if (to + n > source.size()) to = source.size() >= n ? source.size() - n + 1 : 0;
    for (size_t at = from; at < to; ++at) {
        double c = correlation(source, at, rec, recAt, n);
        if (c > bestScore) {
            bestScore = c;
            best = static_cast<long>(at);
        }
    }
    if (score) *score = bestScore;
    return best;
}

std::vector<int16_t> makeSweep(size_t samples, double f0, double f1, double amplitude) {
    std::vector<int16_t> out(samples);
    const double T = static_cast<double>(samples) / kServerRate;
    const double k = std::log(f1 / f0);
    for (size_t i = 0; i < samples; ++i) {
        double t = static_cast<double>(i) / kServerRate;
        double phase = 2 * M_PI * f0 * T / k * (std::exp(t * k / T) - 1);
        out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(phase)));
    }
    return out;
}

BusyLoad::BusyLoad(int loops) {
    for (int i = 0; i < loops; ++i) {
        pid_t pid = ::fork();
        if (pid == 0) {
            volatile unsigned long spin = 0;
            for (;;) spin = spin + 1;
        }
        if (pid > 0) pids_.push_back(pid);
    }
}

BusyLoad::~BusyLoad() {
    for (pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
}

PrivateServer::PrivateServer(std::string folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_ + "/home");
    std::filesystem::create_directories(folder_ + "/run");
}

PrivateServer::~PrivateServer() {
    kill();
}

bool PrivateServer::start() {
    kill();
    std::error_code ec;
    std::filesystem::remove(folder_ + "/native", ec);  // a killed daemon leaves its socket
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setenv("HOME", (folder_ + "/home").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (folder_ + "/run").c_str(), 1);
        std::string rate = std::to_string(kServerRate);
        std::string sink = "module-null-sink sink_name=out format=s16le channels=1 rate=" + rate;
        std::string socket = "module-native-protocol-unix socket=" + folder_ + "/native";
        std::freopen((folder_ + "/daemon.log").c_str(), "a", stderr);
        execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--system=no",
               "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
               "--log-target=stderr", "--log-level=error", "-L", sink.c_str(), "-L",
               socket.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
        if (runCommand("pactl -s " + shellQuoted(address()) + " info >/dev/null 2>&1").status == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void PrivateServer::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace pd::test

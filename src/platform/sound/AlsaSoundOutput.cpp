#include "platform/sound/AlsaSoundOutput.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/sound/AlsaQuiet.h"

namespace pd {

namespace {
constexpr unsigned kDeviceBufferUs = 100000;  // what ALSA holds beyond our buffer
constexpr unsigned kPeriodUs = 25000;
constexpr int kWaitMs = 1000;   // one wait for room on the device
constexpr int kIdleWaits = 3;   // waits without room before the device counts as lost

std::string alsaText(const std::string& what, const std::string& name, int err) {
    return what + " \"" + name + "\": " + snd_strerror(err);
}
}  // namespace

AlsaSoundOutput::AlsaSoundOutput(std::string deviceName) : name_(std::move(deviceName)) {}

AlsaSoundOutput::~AlsaSoundOutput() { closeDevice(); }

bool AlsaSoundOutput::openDevice() {
    SilenceAlsaErrors();
    std::lock_guard lk(mutex_);
    if (pcm_) return true;
    // Non-blocking open: a busy device fails at once instead of waiting for its owner.
    int err = snd_pcm_open(&pcm_, name_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) {
        pcm_ = nullptr;
        setErrorLocked(alsaText("cannot open sound device", name_, err));
        return false;
    }
    snd_pcm_nonblock(pcm_, 0);  // writes block from here on
    return true;
}

void AlsaSoundOutput::closeDevice() {
    releaseBuffer();
    std::lock_guard lk(mutex_);
    if (pcm_) snd_pcm_close(pcm_);
    pcm_ = nullptr;
}

bool AlsaSoundOutput::startBuffer(std::unique_lock<std::mutex>&) {
    snd_pcm_format_t sampleFormat;
    if (format_.bitsPerSample == 16) {
        sampleFormat = SND_PCM_FORMAT_S16_LE;
    } else if (format_.bitsPerSample == 8) {
        sampleFormat = SND_PCM_FORMAT_U8;
    } else {
        setErrorLocked("unsupported sample size");
        return false;
    }
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(pcm_, hw);
    if (err >= 0) err = snd_pcm_hw_params_set_rate_resample(pcm_, hw, 1);
    if (err >= 0) err = snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err >= 0) err = snd_pcm_hw_params_set_format(pcm_, hw, sampleFormat);
    if (err >= 0) err = snd_pcm_hw_params_set_channels(pcm_, hw, format_.channels);
    if (err >= 0) err = snd_pcm_hw_params_set_rate(pcm_, hw, format_.sampleRate, 0);
    if (err < 0) {
        setErrorLocked(alsaText("the format is not supported by", name_, err));
        return false;
    }
    // Sizes are wishes: the device decides, and nothing below relies on them.
    unsigned periodUs = kPeriodUs, bufferUs = kDeviceBufferUs;
    snd_pcm_hw_params_set_buffer_time_near(pcm_, hw, &bufferUs, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm_, hw, &periodUs, nullptr);
    err = snd_pcm_hw_params(pcm_, hw);
    if (err < 0) {
        setErrorLocked(alsaText("cannot set up", name_, err));
        return false;
    }
    snd_pcm_uframes_t period = 0, buffer = 0;
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    if (period == 0) period = format_.sampleRate / 40;
    if (buffer < period) buffer = period;

    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(pcm_, sw) >= 0) {
        snd_pcm_sw_params_set_start_threshold(pcm_, sw, buffer);
        snd_pcm_sw_params_set_avail_min(pcm_, sw, period);
        snd_pcm_sw_params(pcm_, sw);
    }
    err = snd_pcm_prepare(pcm_);
    if (err < 0) {
        setErrorLocked(alsaText("cannot prepare", name_, err));
        snd_pcm_hw_free(pcm_);
        return false;
    }
    uint32_t align = format_.blockAlign();
    uint32_t half = static_cast<uint32_t>(ring_.size() / 2);
    periodBytes_ = static_cast<uint32_t>(period) * align;
    if (periodBytes_ > half) periodBytes_ = half;
    if (periodBytes_ < align) periodBytes_ = align;
    quit_ = false;
    stopRequest_ = false;
    lost_ = false;
    thread_ = std::thread(&AlsaSoundOutput::run, this);
    return true;
}

void AlsaSoundOutput::endBuffer(std::unique_lock<std::mutex>& lk) {
    quit_ = true;
    deviceCv_.notify_all();
    lk.unlock();
    if (thread_.joinable()) thread_.join();
    lk.lock();
    quit_ = false;
    if (pcm_) {
        snd_pcm_drop(pcm_);
        snd_pcm_hw_free(pcm_);
    }
}

void AlsaSoundOutput::startPlaying(std::unique_lock<std::mutex>&) { deviceCv_.notify_all(); }

void AlsaSoundOutput::stopPlaying(std::unique_lock<std::mutex>& lk) {
    playing_ = false;
    stopRequest_ = true;
    deviceCv_.notify_all();
    ackCv_.wait(lk, [&] { return !stopRequest_; });
}

void AlsaSoundOutput::handleStopLocked() {
    if (!lost_) {
        snd_pcm_sframes_t queued = 0;
        if (snd_pcm_delay(pcm_, &queued) < 0 || queued < 0) queued = 0;
        rewindLocked(static_cast<uint32_t>(queued) * format_.blockAlign());
        snd_pcm_drop(pcm_);
        snd_pcm_prepare(pcm_);
    }
    stopRequest_ = false;
    ackCv_.notify_all();
}

void AlsaSoundOutput::run() {
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> chunk(periodBytes_);
    Clock::time_point due = Clock::now();
    std::unique_lock lk(mutex_);
    while (!quit_) {
        if (stopRequest_) {
            handleStopLocked();
            continue;
        }
        if (!playing_) {
            deviceCv_.wait(lk, [&] { return quit_ || stopRequest_ || playing_; });
            due = Clock::now();
            continue;
        }
        uint32_t n = peekLocked(chunk.data(), periodBytes_);
        uint64_t moves = cursorMoves_;
        uint32_t written = 0;
        bool paceByClock = lost_;
        if (!lost_) {
            lk.unlock();
            written = writeFrames(chunk.data(), n);
            lk.lock();
            // A device that keeps nothing queued ("null", "file:") takes data as fast as it
            // comes, and so does a lost one: then the clock sets the pace.
            snd_pcm_sframes_t queued = 0;
            paceByClock = lost_ || snd_pcm_delay(pcm_, &queued) < 0 || queued <= 0;
        }
        if (paceByClock) {
            Clock::time_point now = Clock::now();
            if (due + std::chrono::seconds(1) < now) due = now;
            due += std::chrono::microseconds(uint64_t{n} * 1000000 / format_.bytesPerSecond());
            bool interrupted =
                deviceCv_.wait_until(lk, due, [&] { return quit_ || stopRequest_.load(); });
            if (lost_ && !interrupted) written = n;
        } else {
            due = Clock::now();
        }
        if (moves == cursorMoves_) advanceLocked(written);
    }
}

uint32_t AlsaSoundOutput::writeFrames(const uint8_t* data, uint32_t bytes) {
    uint32_t align = format_.blockAlign();
    snd_pcm_uframes_t frames = bytes / align;
    uint32_t done = 0;
    int idle = 0;
    while (frames > 0 && !quit_ && !stopRequest_) {
        int ready = snd_pcm_wait(pcm_, kWaitMs);
        if (ready == 0) {
            if (++idle >= kIdleWaits) {
                lost_ = true;
                break;
            }
            continue;
        }
        if (ready < 0) {
            if (snd_pcm_recover(pcm_, ready, 1) < 0) {
                lost_ = true;
                break;
            }
            continue;
        }
        idle = 0;
        snd_pcm_sframes_t w = snd_pcm_writei(pcm_, data + done, frames);
        if (w == -EAGAIN || w == 0) continue;
        if (w < 0) {
            // Underrun (-EPIPE) and suspend (-ESTRPIPE) recover; anything else is lasting.
            if (snd_pcm_recover(pcm_, static_cast<int>(w), 1) < 0) {
                lost_ = true;
                break;
            }
            continue;
        }
        frames -= static_cast<snd_pcm_uframes_t>(w);
        done += static_cast<uint32_t>(w) * align;
    }
    return done;
}

}  // namespace pd

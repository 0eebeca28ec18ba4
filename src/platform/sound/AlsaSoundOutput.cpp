#include "platform/sound/AlsaSoundOutput.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/sound/AlsaQuiet.h"

namespace pd {

namespace {
using Clock = std::chrono::steady_clock;

constexpr unsigned kDeviceBufferUs = 150000;  // what ALSA may hold beyond the cursor
constexpr unsigned kClockPeriodUs = 25000;    // the step of a device that queues nothing
constexpr int kLostAfterMs = 3000;            // a device that takes nothing this long is lost
constexpr int kLongWaitMs = 1000;

std::string alsaText(const std::string& what, const std::string& name, int err) {
    return what + " \"" + name + "\": " + snd_strerror(err);
}
}  // namespace

AlsaSoundOutput::AlsaSoundOutput(std::string deviceName) : name_(std::move(deviceName)) {}

AlsaSoundOutput::~AlsaSoundOutput() {
    closeDevice();
}

bool AlsaSoundOutput::openDevice() {
    SilenceAlsaErrors();
    std::lock_guard lk(mutex_);
    if (pcm_) return true;
    // Non-blocking open: a busy device fails at once instead of waiting for its owner. The
    // PCM stays non-blocking: the device thread writes only what fits and waits in poll().
    int err = snd_pcm_open(&pcm_, name_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) {
        pcm_ = nullptr;
        setErrorLocked(alsaText("cannot open sound device", name_, err));
        return false;
    }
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
    const uint32_t align = format_.blockAlign();
    const uint32_t half = static_cast<uint32_t>(ring_.size() / 2);
    // The device may run ahead of the cursor by less than a half, leaving the worker at least
    // two fifths of a half to refill the half just played before the writes reach it.
    uint64_t halfUs = uint64_t{half} * 1000000 / format_.bytesPerSecond();
    unsigned bufferUs = static_cast<unsigned>(std::min<uint64_t>(kDeviceBufferUs, halfUs * 3 / 5));
    unsigned periodUs = bufferUs / 2;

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
    // Sizes are wishes: the device decides; what it grants bounds how far ahead we write.
    snd_pcm_hw_params_set_buffer_time_near(pcm_, hw, &bufferUs, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm_, hw, &periodUs, nullptr);
    err = snd_pcm_hw_params(pcm_, hw);
    if (err < 0) {
        setErrorLocked(alsaText("cannot set up", name_, err));
        return false;
    }
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    uint32_t aheadFrames = static_cast<uint32_t>(uint64_t{halfUs} * 3 / 5 * format_.sampleRate /
                                                 1000000);
    aheadFrames = std::min<uint32_t>(aheadFrames, static_cast<uint32_t>(buffer));
    aheadFrames = std::max<uint32_t>(aheadFrames, 1);
    aheadMax_ = aheadFrames * align;
    periodBytes_ = std::min(half, std::max(align, static_cast<uint32_t>(
                                                      uint64_t{kClockPeriodUs} *
                                                      format_.sampleRate / 1000000 * align)));

    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(pcm_, sw) >= 0) {
        // Starts once the first fill is in; wakes when the device holds half of that.
        snd_pcm_sw_params_set_start_threshold(pcm_, sw, aheadFrames);
        snd_pcm_uframes_t wakeRoom = buffer - aheadFrames / 2;
        snd_pcm_sw_params_set_avail_min(pcm_, sw, std::max<snd_pcm_uframes_t>(wakeRoom, 1));
        snd_pcm_sw_params(pcm_, sw);
    }
    err = snd_pcm_prepare(pcm_);
    if (err < 0) {
        setErrorLocked(alsaText("cannot prepare", name_, err));
        snd_pcm_hw_free(pcm_);
        return false;
    }
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        setErrorLocked("cannot create the sound thread's wake-up");
        snd_pcm_hw_free(pcm_);
        return false;
    }
    quit_ = false;
    stopRequest_ = false;
    lost_ = false;
    // "null" and "file:" discard or store at once; others show it by a zero delay once they
    // run (stepQueued).
    clocked_ = snd_pcm_type(pcm_) == SND_PCM_TYPE_NULL || snd_pcm_type(pcm_) == SND_PCM_TYPE_FILE;
    started_ = false;
    ahead_ = 0;
    seenMoves_ = cursorMoves_;
    thread_ = std::thread(&AlsaSoundOutput::run, this);
    return true;
}

void AlsaSoundOutput::endBuffer(std::unique_lock<std::mutex>& lk) {
    quit_ = true;
    wake();
    lk.unlock();
    if (thread_.joinable()) thread_.join();
    lk.lock();
    quit_ = false;
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
    if (pcm_) {
        snd_pcm_drop(pcm_);
        snd_pcm_hw_free(pcm_);
    }
}

void AlsaSoundOutput::wake() {
    deviceCv_.notify_all();
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

void AlsaSoundOutput::startPlaying(std::unique_lock<std::mutex>&) {
    wake();
}

void AlsaSoundOutput::stopPlaying(std::unique_lock<std::mutex>& lk) {
    playing_ = false;
    stopRequest_ = true;
    wake();
    ackCv_.wait(lk, [&] { return !stopRequest_; });
}

void AlsaSoundOutput::catchUpLocked() {
    if (ahead_ == 0 || lost_) return;
    snd_pcm_state_t state = snd_pcm_state(pcm_);
    if (state == SND_PCM_STATE_PREPARED) return;  // not started: nothing played yet
    snd_pcm_sframes_t delay = 0;
    int err = snd_pcm_delay(pcm_, &delay);
    if (err < 0) {
        recoverLocked(err);
        return;
    }
    uint64_t queued = delay > 0 ? uint64_t(delay) * format_.blockAlign() : 0;
    uint32_t stillQueued = static_cast<uint32_t>(std::min<uint64_t>(queued, ahead_));
    uint32_t played = ahead_ - stillQueued;
    ahead_ = stillQueued;
    playedLocked(played);
}

void AlsaSoundOutput::dropQueueLocked() {
    if (!lost_ && pcm_) {
        snd_pcm_drop(pcm_);
        snd_pcm_prepare(pcm_);
    }
    ahead_ = 0;
    started_ = false;
}

bool AlsaSoundOutput::recoverLocked(int err) {
    // Underrun or suspend: all that was written has been played (or lost with the suspend).
    playedLocked(ahead_);
    ahead_ = 0;
    started_ = false;
    if ((err == -EPIPE || err == -ESTRPIPE) && snd_pcm_recover(pcm_, err, 1) >= 0) return true;
    lost_ = true;
    return false;
}

uint32_t AlsaSoundOutput::writeLocked(uint32_t bytes) {
    const uint32_t align = format_.blockAlign();
    const uint32_t size = static_cast<uint32_t>(ring_.size());
    uint32_t done = 0;
    while (done < bytes) {
        uint32_t at = (cursor_ + ahead_ + done) % size;
        uint32_t piece = std::min(bytes - done, size - at);
        snd_pcm_sframes_t w = snd_pcm_writei(pcm_, ring_.data() + at, piece / align);
        if (w == -EAGAIN || w == 0) break;
        if (w < 0) {
            ahead_ += done;
            recoverLocked(static_cast<int>(w));
            return 0;
        }
        done += static_cast<uint32_t>(w) * align;
        if (static_cast<uint32_t>(w) * align < piece) break;
    }
    ahead_ += done;
    return done;
}

void AlsaSoundOutput::pollDevice(std::unique_lock<std::mutex>& lk, int timeoutMs,
                                 bool withDevice) {
    int count = withDevice ? snd_pcm_poll_descriptors_count(pcm_) : 0;
    std::vector<pollfd> fds(static_cast<size_t>(std::max(count, 0)) + 1);
    if (count > 0) count = snd_pcm_poll_descriptors(pcm_, fds.data(), static_cast<unsigned>(count));
    count = std::max(count, 0);
    fds[static_cast<size_t>(count)] = {wakeFd_, POLLIN, 0};
    lk.unlock();
    ::poll(fds.data(), static_cast<nfds_t>(count + 1), timeoutMs);
    lk.lock();
    if (fds[static_cast<size_t>(count)].revents & POLLIN) {
        uint64_t value;
        [[maybe_unused]] ssize_t n = ::read(wakeFd_, &value, sizeof value);
    }
    if (count > 0) {
        unsigned short revents = 0;
        snd_pcm_poll_descriptors_revents(pcm_, fds.data(), static_cast<unsigned>(count), &revents);
    }
}

void AlsaSoundOutput::stepQueued(std::unique_lock<std::mutex>& lk) {
    const uint32_t before = ahead_;
    const uint32_t cursorBefore = cursor_;
    catchUpLocked();
    if (lost_ || stopRequest_ || quit_) return;

    snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
    if (avail < 0) {
        recoverLocked(static_cast<int>(avail));
        return;
    }
    const uint32_t align = format_.blockAlign();
    uint32_t room = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t(avail) * align, aheadMax_ - std::min(ahead_, aheadMax_)));
    const uint32_t minWrite = std::max(align, aheadMax_ / 2);
    if (room >= minWrite || (!started_ && room > 0)) {
        uint32_t written = writeLocked(room);
        if (!started_ && written > 0) {
            started_ = true;
            // A device that keeps nothing queued shows no delay once it runs.
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING &&
                (snd_pcm_delay(pcm_, &delay) < 0 || delay <= 0)) {
                // What was handed over counts as played; the clock waits for its time.
                clocked_ = true;
                due_ = Clock::now() +
                       std::chrono::microseconds(uint64_t{ahead_} * 1000000 /
                                                 format_.bytesPerSecond());
                playedLocked(ahead_);
                ahead_ = 0;
                return;
            }
        }
        room -= std::min(room, written);
    }
    Clock::time_point now = Clock::now();
    if (ahead_ != before || cursor_ != cursorBefore) progressAt_ = now;
    if (now - progressAt_ > std::chrono::milliseconds(kLostAfterMs)) {
        lost_ = true;
        playedLocked(ahead_);
        ahead_ = 0;
        return;
    }

    // Sleep until the cursor reaches the next boundary, or the device wants more.
    const uint32_t size = static_cast<uint32_t>(ring_.size());
    const uint32_t toBoundary = (cursor_ < size / 2 ? size / 2 : size) - cursor_;
    int timeoutMs = kLongWaitMs;
    if (toBoundary <= ahead_)
        timeoutMs = static_cast<int>(uint64_t{toBoundary} * 1000 / format_.bytesPerSecond()) + 1;
    if (room >= minWrite || !started_) {
        pollDevice(lk, timeoutMs, true);  // the device's room wakes us too
    } else {
        // The device has room but we may not write yet: wait for the cursor, not for it.
        uint32_t need = minWrite - room;
        int roomMs = static_cast<int>(uint64_t{need} * 1000 / format_.bytesPerSecond()) + 1;
        pollDevice(lk, std::min(timeoutMs, roomMs), false);
    }
}

void AlsaSoundOutput::stepClocked(std::unique_lock<std::mutex>& lk) {
    Clock::time_point now = Clock::now();
    if (due_ + std::chrono::seconds(1) < now) due_ = now;
    uint32_t n = peekLocked(nullptr, periodBytes_);
    uint64_t moves = cursorMoves_;
    if (!lost_) {
        writeLocked(n);
        ahead_ = 0;
    }
    due_ += std::chrono::microseconds(uint64_t{n} * 1000000 / format_.bytesPerSecond());
    deviceCv_.wait_until(lk, due_, [&] { return quit_ || stopRequest_.load(); });
    // What went to the device counts as played once its time has passed.
    if (moves == cursorMoves_ && !quit_ && !stopRequest_) advanceLocked(n);
}

void AlsaSoundOutput::run() {
    std::unique_lock lk(mutex_);
    while (!quit_) {
        if (stopRequest_) {
            // The cursor stays on the first byte not heard; what ALSA holds is dropped.
            if (!clocked_) catchUpLocked();
            dropQueueLocked();
            stopRequest_ = false;
            ackCv_.notify_all();
            continue;
        }
        if (!playing_) {
            deviceCv_.wait(lk, [&] { return quit_ || stopRequest_ || playing_; });
            progressAt_ = due_ = Clock::now();
            continue;
        }
        if (seenMoves_ != cursorMoves_) {
            // The cursor was set while playing: start again from there.
            dropQueueLocked();
            seenMoves_ = cursorMoves_;
        }
        if (clocked_ || lost_) {
            stepClocked(lk);
        } else {
            stepQueued(lk);
        }
    }
}

}  // namespace pd

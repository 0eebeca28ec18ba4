#include "audio/StreamPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "base/ErrorReport.h"

namespace pd {

namespace {
constexpr int kSoundErrorMessage = 10416;
constexpr auto kWaitSlice = std::chrono::milliseconds(10);

// The largest absolute sample value (-32768 counts as 32768) of bytes bytes of PCM.
uint32_t peakOf(const uint8_t* data, uint32_t bytes) {
    uint32_t peak = 0;
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        int16_t s;
        std::memcpy(&s, data + i, 2);
        uint32_t a = static_cast<uint32_t>(s < 0 ? -static_cast<int32_t>(s) : s);
        peak = std::max(peak, a);
    }
    return peak;
}
}  // namespace

StreamPlayer::StreamPlayer(PcmDecoder& decoder, SoundOutput& output, MasterMixer& mixer)
    : decoder_(decoder), output_(output), mixer_(mixer) {}

StreamPlayer::~StreamPlayer() {
    listener_ = nullptr;
    waitHook_ = nullptr;
    StopAndWait();
    ReleaseDevice();
}

uint32_t StreamPlayer::BufferBytesForRate(uint32_t sampleRate) {
    uint32_t averageBytes = 2 * sampleRate;
    uint32_t size = averageBytes / 2;
    if (size % 2) {
        size -= 1;
    } else if (size % 4 == 2) {
        size -= 2;
    }
    return size;
}

bool StreamPlayer::PrepareTrack(const TrackHolder& track) {
    if (!decoder_.Open(track)) return false;
    ResetDevice();
    return true;
}

bool StreamPlayer::ResetDevice() {
    if (deviceOpen_) ReleaseDevice();
    if (!CreateDevice()) return false;
    CreateBuffer();
    return true;
}

bool StreamPlayer::CreateDevice() {
    if (!output_.openDevice()) {
        ReportError(kSoundErrorMessage);
        return false;
    }
    deviceOpen_ = true;
    return true;
}

bool StreamPlayer::CreateBuffer() {
    PcmFormat format;
    format.sampleRate = decoder_.SampleRate();
    format.channels = 1;
    format.bitsPerSample = 16;
    uint32_t size = BufferBytesForRate(format.sampleRate);
    if (!output_.createBuffer(format, size)) {
        ReportError(kSoundErrorMessage);
        return false;
    }
    bufferBytes_ = size;
    return true;
}

void StreamPlayer::ReleaseBuffer() {
    // The worker uses the buffer to its last step: end it first.
    if (playing_) StopAndWait();
    JoinWorker();
    output_.releaseBuffer();
    bufferBytes_ = 0;
}

void StreamPlayer::ReleaseDevice() {
    ReleaseBuffer();
    output_.closeDevice();
    deviceOpen_ = false;
}

bool StreamPlayer::SetPositionMs(uint32_t ms) {
    uint64_t half = bufferBytes_ / 2;
    position_ = static_cast<uint32_t>(half * ms / 250);
    restartChain_ = true;
    return decoder_.Seek(ms);
}

bool StreamPlayer::Play() {
    if (!output_.hasBuffer() || bufferBytes_ == 0 || playing_) return false;
    JoinWorker();  // one that ended by itself
    pendingJumpMs_ = 0;
    restartChain_ = true;
    playing_ = true;
    if (auto* l = listener()) l->stateChanged(TransportState::Playing);
    {
        std::lock_guard lk(waitMutex_);
        workerRunning_ = true;
    }
    worker_ = std::thread(&StreamPlayer::WorkerMain, this);
    return true;
}

void StreamPlayer::PauseToggle() {
    if (paused_) {
        output_.play();
        paused_ = false;
        if (auto* l = listener()) l->stateChanged(TransportState::Playing);
    } else {
        output_.stop();
        paused_ = true;
        if (auto* l = listener()) l->stateChanged(TransportState::Paused);
    }
}

void StreamPlayer::StopAndWait() {
    cueMode_ = 0;
    if (!output_.hasBuffer()) {
        ClearRunFlags();
        JoinWorker();
        return;
    }
    bool temporaryMute = false;
    if (playing_) {
        if (paused_) {
            // A stopped buffer sends no notification: resume it, muted, so the worker wakes.
            if (!mixer_.IsMuted()) {
                mixer_.ToggleMute(true);
                temporaryMute = true;
            }
            output_.play();
            paused_ = false;
        }
        stopRequest_ = true;
        WaitForWorker();
    }
    JoinWorker();
    stopRequest_ = false;
    if (auto* l = listener()) l->stateChanged(TransportState::Stopped);
    if (temporaryMute) mixer_.ToggleMute(false);
}

void StreamPlayer::WaitForWorker() {
    for (;;) {
        {
            std::lock_guard lk(waitMutex_);
            if (!stopRequest_ || !workerRunning_) return;
        }
        if (waitHook_) waitHook_();
        std::unique_lock lk(waitMutex_);
        waitCv_.wait_for(lk, kWaitSlice, [&] { return !stopRequest_ || !workerRunning_; });
    }
}

void StreamPlayer::JoinWorker() {
    if (worker_.joinable()) worker_.join();
}

void StreamPlayer::ClearRunFlags() {
    {
        std::lock_guard lk(waitMutex_);
        playing_ = false;
        stopRequest_ = false;
    }
    waitCv_.notify_all();
}

void StreamPlayer::StopPlayback() {
    paused_ = false;
    if (output_.hasBuffer() && playing_) {
        output_.stop();
        decoder_.Stop();
    }
    ClearRunFlags();
    endCounter_ = 0;
}

void StreamPlayer::Finish() {
    endCounter_ = 0;
    position_ = 0;
    StopPlayback();
    if (auto* l = listener()) l->trackEnded();
}

bool StreamPlayer::Refill(int halfIndex) {
    uint32_t half = bufferBytes_ / 2;
    SoundRegion first, second;
    if (!output_.lock(half * static_cast<uint32_t>(halfIndex), half, first, second)) {
        if (auto* l = listener()) l->soundError(kSoundErrorMessage);
        return false;
    }
    std::memset(first.data, 0, first.bytes);
    if (second.bytes) std::memset(second.data, 0, second.bytes);
    uint32_t peak = 0;
    uint32_t filled = 0;
    uint32_t trackBytes = half;
    if (processor_) {
        bool more = endCounter_ == 0;
        if (restartChain_.exchange(false)) processor_->begin(decoder_.SampleRate());
        uint64_t before = processor_->trackSamples();
        filled = more ? FillFromProcessor(first.data, first.bytes) : 0;
        if (more && filled < first.bytes) ++endCounter_;
        if (more) trackBytes = static_cast<uint32_t>((processor_->trackSamples() - before) * 2);
        peak = peakOf(first.data, filled);
    }
    while (!processor_ && filled < first.bytes) {
        uint32_t got =
            endCounter_ == 0 ? decoder_.Read(first.data + filled, first.bytes - filled) : 0;
        if (got == 0) {
            ++endCounter_;
            break;
        }
        got = std::min(got, first.bytes - filled);
        peak = std::max(peak, peakOf(first.data + filled, got));
        filled += got;
    }
    peak_ = peak;
    position_ += trackBytes;
    lastRefillBytes_ = trackBytes;
    output_.unlock(first, second);
    return true;
}

uint32_t StreamPlayer::FillFromProcessor(uint8_t* data, uint32_t bytes) {
    size_t got = processor_->fill(decoder_, reinterpret_cast<int16_t*>(data), bytes / 2);
    return static_cast<uint32_t>(got * 2);
}

uint32_t StreamPlayer::HeardMs() const {
    uint64_t half = bufferBytes_ / 2;
    if (half == 0) return 0;
    uint32_t pos = position_, last = lastRefillBytes_;
    return static_cast<uint32_t>(uint64_t{pos > last ? pos - last : 0} * 250 / half);
}

void StreamPlayer::ApplyJump(int32_t deltaMs) {
    int64_t target = int64_t{HeardMs()} + deltaMs;
    endCounter_ = 0;
    SetPositionMs(static_cast<uint32_t>(std::max<int64_t>(target, 0)));
    // The refill that follows queues the new place; nothing of the old one is counted.
    lastRefillBytes_ = 0;
}

void StreamPlayer::WorkerMain() {
    const uint32_t half = bufferBytes_ / 2;
    uint64_t startMs = uint64_t{position_} * 250 / half;
    if (!decoder_.Start(static_cast<uint32_t>(startMs))) {
        ClearRunFlags();
        endCounter_ = 0;
        if (auto* l = listener()) l->trackEnded();
    } else {
        output_.setCursor(0);
        Refill(0);
        output_.play();
        // A buffer that cannot be written while playing (the device went away) ends the run.
        bool written = true;
        uint32_t shownPeak = 0;  // the level shown lags the refills by one
        for (;;) {
            if (stopRequest_ || !written) {
                StopPlayback();
                break;
            }
            // Track halves heard once the wait is over: the queued position less what the
            // latest refill queued (the half playing and the one just refilled are not yet
            // heard; with the listening chain a refill covers more or less than a half).
            uint32_t pos = position_, last = lastRefillBytes_;
            uint32_t heardAfterWait = (pos > last ? pos - last : 0) / half;
            uint32_t seconds = (endCounter_ == 0 ? heardAfterWait : pos / half) / 4;
            if (auto* l = listener()) l->playTime(seconds, shownPeak);
            shownPeak = peak_;

            SoundEvent event = output_.waitEvent();

            if (int32_t jump = pendingJumpMs_.exchange(0)) ApplyJump(jump);
            int32_t cue = cueMode_;
            if (cue == 1) {
                // One second ahead of the queued data, aligned down to a half.
                SetPositionMs(((4 * half + position_) / half) * 250);
            } else if (cue == -1) {
                // Two seconds back.
                uint32_t pos = position_;
                uint32_t back = pos >= 8 * half ? pos - 8 * half : 0;
                SetPositionMs((back / half) * 250);
            }
            if (cue >= 0) {
                // By what has been heard once the wait is over, so the data's end is played
                // out before the end by time.
                if (heardAfterWait / 4 >= endSecond_ + 1) {
                    Finish();
                    break;
                }
            } else if (seconds == 0) {
                auto* l = listener();
                if (!(l ? l->playingRowSelected() : true)) {
                    Finish();
                    break;
                }
            }
            if (event == SoundEvent::Reached0) {
                written = Refill(1);
            } else if (event == SoundEvent::ReachedHalf) {
                written = Refill(0);
            } else {
                continue;
            }
            if (endCounter_ >= 3) {
                Finish();
                break;
            }
        }
    }
    {
        std::lock_guard lk(waitMutex_);
        workerRunning_ = false;
    }
    waitCv_.notify_all();
}

}  // namespace pd

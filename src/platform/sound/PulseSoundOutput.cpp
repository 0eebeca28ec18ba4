/*
 * Plays a looping sound buffer through one libpulse playback stream, driven by a device thread
 * that startBuffer starts and endBuffer joins. The controlling calls only set flags (stopRequest_,
 * resumeRequest_, quit_, woken_) under mutex_ and signal deviceCv_. The thread makes every
 * libpulse call, each time releasing mutex_ and taking the main loop's lock. Stream bytes map to
 * the ring through three values: streamStart_ is the ring offset of the stream's byte 0, written_
 * counts bytes sent and played_ counts bytes the cursor has moved over, and both counters restart
 * at zero with each new stream. While the server is lost, stepClocked moves the cursor until a
 * play reconnects.
 */
#include "platform/sound/PulseSoundOutput.h"

#include "platform/sound/PulseApi.h"

#include <algorithm>
#include <cstring>

namespace pd {

namespace {
using Clock = std::chrono::steady_clock;

// The sleep of stepStream when timing is known but the data up to the next boundary is not all
// written yet.
constexpr int kLongWaitMs = 1000;
constexpr int kNoTimingWaitMs = 10;      // the stream's first timing is on its way
constexpr uint32_t kClockPeriodUs = 25000;  // the step of the cursor without a server
constexpr auto kStallLimit = std::chrono::milliseconds(750);  // the stream's time stands still

// Wakes the thread waiting for a stream operation (PulseConnection::finishLocked).
void operationDone(pa_stream*, int, void* connection) {
    static_cast<PulseConnection*>(connection)->wakeLoopWaiters();
}
}  // namespace

PulseSoundOutput::PulseSoundOutput(std::shared_ptr<PulseConnection> connection)
    : connection_(std::move(connection)) {}

PulseSoundOutput::~PulseSoundOutput() {
    closeDevice();
}

bool PulseSoundOutput::openDevice() {
    // connect runs before mutex_ is taken, so its wait of up to about two seconds never holds up
    // calls that need mutex_.
    std::string error;
    bool ok = connection_->connect(error);
    std::lock_guard lk(mutex_);
    if (!ok) {
        setErrorLocked(error);
        return false;
    }
    open_ = true;
    return true;
}

void PulseSoundOutput::closeDevice() {
    releaseBuffer();
    std::lock_guard lk(mutex_);
    open_ = false;
}

bool PulseSoundOutput::startBuffer(std::unique_lock<std::mutex>&) {
    // Only these two sizes map to a libpulse sample format in createStream, and PA_CHANNELS_MAX
    // also bounds the cast of the channel count to a byte there.
    if (format_.bitsPerSample != 16 && format_.bitsPerSample != 8) {
        setErrorLocked("unsupported sample size");
        return false;
    }
    if (format_.channels == 0 || format_.channels > PA_CHANNELS_MAX) {
        setErrorLocked("unsupported channel count");
        return false;
    }
    // Clears every request a previous thread may have left, and ties the stream-to-be to the
    // current cursor move count, before the new thread reads any of them.
    quit_ = false;
    stopRequest_ = false;
    lost_ = false;
    resumeRequest_ = false;
    nextHalfReady_ = false;
    seenMoves_ = cursorMoves_;
    thread_ = std::thread(&PulseSoundOutput::run, this);
    return true;
}

void PulseSoundOutput::endBuffer(std::unique_lock<std::mutex>& lk) {
    // The join must happen with mutex_ released, because run() holds mutex_ whenever it is not
    // waiting.
    quit_ = true;
    wake();
    lk.unlock();
    if (thread_.joinable()) thread_.join();
    lk.lock();
    quit_ = false;
}

void PulseSoundOutput::wake() {
    // The flag is checked as well as the notify, so a wake that arrives while the thread is busy
    // is not lost: stepStream looks at woken_ before it sleeps.
    woken_ = true;
    deviceCv_.notify_all();
}

void PulseSoundOutput::startPlaying(std::unique_lock<std::mutex>&) {
    // Optimistic: a server lost earlier may be back; the device thread finds out.
    lost_ = false;
    resumeRequest_ = true;
    wake();
}

void PulseSoundOutput::stopPlaying(std::unique_lock<std::mutex>& lk) {
    // playing_ falls first so run() starts no further streaming step, and the wait ends only once
    // the device thread has paused the stream and cleared stopRequest_.
    playing_ = false;
    stopRequest_ = true;
    wake();
    ackCv_.wait(lk, [&] { return !stopRequest_; });
}

void PulseSoundOutput::unlockedLocked(uint32_t offset, uint32_t bytes) {
    const uint32_t size = static_cast<uint32_t>(ring_.size());
    const uint32_t half = size / 2;
    // The half after the cursor's half is the one being refilled: with an 8000-byte ring, cursor
    // 1000 gives next = 4000 and cursor 5000 gives next = 0.
    const uint32_t next = cursor_ < half ? half : 0;
    // Does [offset, offset + bytes) (wrapping) meet [next, next + half)?
    auto meets = [&](uint32_t a, uint32_t n) { return a < next + half && next < a + n; };
    // The range is split at the ring's end. For example, offset 6000 with 4000 bytes becomes
    // [6000, 8000) and [0, 2000). With cursor 5000, the second piece meets [0, 4000), so the next
    // half counts as refilled and the thread is woken to send it.
    uint32_t head = std::min(bytes, size - offset);
    if (meets(offset, head) || (bytes > head && meets(0, bytes - head))) {
        nextHalfReady_ = true;
        wake();
    }
}

void PulseSoundOutput::streamState(pa_stream*, void* self) {
    // Wakes createStream's wait for the stream to become ready or fail. This runs on the loop
    // thread with the loop locked, so it takes no mutex_.
    auto* me = static_cast<PulseSoundOutput*>(self);
    me->connection_->wakeLoopWaiters();
}

void PulseSoundOutput::streamWritable(pa_stream*, size_t, void* self) {
    auto* me = static_cast<PulseSoundOutput*>(self);
    // Runs on the loop thread with the loop locked. It takes mutex_ only while stepStream sleeps
    // for room, and the exchange lets only the first such callback per sleep do so.
    if (!me->wantRoom_.exchange(false)) return;
    std::lock_guard lk(me->mutex_);
    me->wake();
}

uint64_t PulseSoundOutput::readyEndLocked() const {
    const uint32_t half = static_cast<uint32_t>(ring_.size() / 2);
    // played_ is the stream byte under the cursor, so subtracting the cursor's place in its half
    // gives the stream byte where that half began. uint64_t wraparound keeps this right for a
    // stream begun mid-half: with cursor 1000, half 4000 and played_ 0, this gives 3000, or 7000
    // once the next half is ready.
    const uint64_t halfStart = played_ - (cursor_ % half);
    return halfStart + half + (nextHalfReady_ ? half : 0);
}

void PulseSoundOutput::catchUpLocked(uint64_t played) {
    const uint32_t half = static_cast<uint32_t>(ring_.size() / 2);
    // The cursor never passes what was written, even when the stream's time runs on into silence.
    played = std::min(played, written_);
    if (played <= played_) return;
    uint32_t bytes = static_cast<uint32_t>(played - played_);
    // Crossing into a new half makes the other half the one to refill.
    uint32_t toBoundary = half - cursor_ % half;
    // Example: with half 4000 and cursor 3500, 600 bytes played reach the boundary after 500, so
    // the refill flag is cleared.
    if (bytes >= toBoundary) nextHalfReady_ = false;
    played_ = played;
    playedLocked(bytes);
}

void PulseSoundOutput::markLost(std::unique_lock<std::mutex>& lk) {
    lost_ = true;
    // due_ starts at the loss, so the first clocked step is measured from now.
    due_ = Clock::now();
    dropStream(lk);
}

bool PulseSoundOutput::createStream(std::unique_lock<std::mutex>& lk, bool corked) {
    // Format and size are copied while mutex_ is held, because they are used after it is released.
    const PcmFormat format = format_;
    const uint32_t size = static_cast<uint32_t>(ring_.size());
    seenMoves_ = cursorMoves_;
    streamStart_ = cursor_;
    written_ = played_ = 0;
    corked_ = false;
    movedAt_ = Clock::now();
    // The refill flag survives only when the cursor sits on a half boundary; mid-half it is
    // cleared, so readyEndLocked offers just the rest of the current half.
    nextHalfReady_ = nextHalfReady_ && cursor_ % (size / 2) == 0;
    // Connecting and every libpulse call run without mutex_. connect can take about two seconds,
    // and streamWritable takes mutex_ while the loop lock is held, so taking the two locks the
    // other way round could deadlock.
    lk.unlock();

    std::string error;
    bool ok = connection_->connect(error);
    pa_stream* stream = nullptr;
    if (ok) {
        PulseConnection::LoopLock loop(*connection_);
        pa_sample_spec sampleFormat{};
        sampleFormat.format = format.bitsPerSample == 16 ? PA_SAMPLE_S16LE : PA_SAMPLE_U8;
        sampleFormat.rate = format.sampleRate;
        sampleFormat.channels = static_cast<uint8_t>(format.channels);
        pa_proplist* props = Pulse().pa_proplist_new();
        Pulse().pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
        stream = Pulse().pa_stream_new_with_proplist(connection_->context(), "Playback", &sampleFormat, nullptr,
                                             props);
        Pulse().pa_proplist_free(props);
        if (stream) {
            Pulse().pa_stream_set_state_callback(stream, &PulseSoundOutput::streamState, this);
            Pulse().pa_stream_set_write_callback(stream, &PulseSoundOutput::streamWritable, this);
            pa_buffer_attr attr{};
            // -1 leaves maxlength, and likewise fragsize (which only record streams use), to the
            // server.
            attr.maxlength = static_cast<uint32_t>(-1);
            // The server may hold more than the buffer ever gives it (tlength). It asks the
            // sink for tlength - 2 × minreq of latency: a tenth of the buffer, well below the
            // half it always has queued, so the sink never renders past our data and the
            // stream's time stays what was heard.
            attr.tlength = 2 * size;
            // Example: a 500 ms buffer at 44.1 kHz 16-bit stereo (88200 bytes) gives tlength
            // 176400 and minreq 79380, leaving 17640 bytes (100 ms) of latency asked of the sink.
            const uint32_t minreq = size * 9 / 10;
            attr.minreq = minreq - minreq % format.blockAlign();
            // Playback starts once 20 ms of sound is queued (3528 bytes in the format above), and
            // never less than one frame.
            attr.prebuf = std::max(format.blockAlign(), format.bytesPerSecond() / 50);
            attr.fragsize = static_cast<uint32_t>(-1);
            // Interpolated timing with automatic updates lets pa_stream_get_time move between
            // server reports; a stream made ahead of play starts corked.
            auto flags = static_cast<pa_stream_flags_t>(
                PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                (corked ? PA_STREAM_START_CORKED : PA_STREAM_NOFLAGS));
            ok = Pulse().pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) >= 0;
            // streamState wakes waitLocked on each state change, and a failed stream or context
            // ends the wait with an error.
            while (ok) {
                pa_stream_state_t state = Pulse().pa_stream_get_state(stream);
                if (state == PA_STREAM_READY) break;
                if (!PA_STREAM_IS_GOOD(state) || !connection_->readyLocked()) {
                    ok = false;
                    break;
                }
                connection_->waitLocked();
            }
            if (!ok) {
                error = "the sound server refused the stream: " + connection_->errorTextLocked();
                // Callbacks are cleared before the disconnect, so none reaches this object once
                // the stream is given up.
                Pulse().pa_stream_set_state_callback(stream, nullptr, nullptr);
                Pulse().pa_stream_set_write_callback(stream, nullptr, nullptr);
                Pulse().pa_stream_disconnect(stream);
                Pulse().pa_stream_unref(stream);
                stream = nullptr;
            }
        } else {
            ok = false;
            error = "cannot create a sound server stream: " + connection_->errorTextLocked();
        }
    }
    lk.lock();
    stream_ = stream;
    // corked_ is set only for a stream that was really made corked.
    corked_ = corked && ok;
    if (!ok) setErrorLocked(error);
    return ok;
}

void PulseSoundOutput::dropStream(std::unique_lock<std::mutex>& lk) {
    // stream_ is cleared under mutex_ before the loop lock is taken, and the counters go to zero
    // even when there was no stream.
    pa_stream* stream = stream_;
    stream_ = nullptr;
    written_ = played_ = 0;
    if (!stream) return;
    lk.unlock();
    {
        PulseConnection::LoopLock loop(*connection_);
        Pulse().pa_stream_set_state_callback(stream, nullptr, nullptr);
        Pulse().pa_stream_set_write_callback(stream, nullptr, nullptr);
        Pulse().pa_stream_disconnect(stream);  // the server drops what it still held
        Pulse().pa_stream_unref(stream);
    }
    lk.lock();
}

void PulseSoundOutput::pause(std::unique_lock<std::mutex>& lk) {
    if (!stream_ || lost_) return;
    pa_stream* stream = stream_;
    lk.unlock();
    pa_usec_t usec = 0;
    bool ok, timed;
    {
        PulseConnection::LoopLock loop(*connection_);
        ok = connection_->finishLocked(Pulse().pa_stream_cork(stream, 1, &operationDone, connection_.get()));
        // The cork made the server take back what the sink had not played: ask for the
        // read position it settled on.
        if (ok) ok = connection_->finishLocked(Pulse().pa_stream_update_timing_info(stream, &operationDone, connection_.get()));
        timed = ok && Pulse().pa_stream_get_time(stream, &usec) >= 0;
    }
    lk.lock();
    // A failed cork or timing update means the stream or context died: the stream is dropped and
    // the clock takes over.
    if (!ok) {
        markLost(lk);
        return;
    }
    corked_ = true;
    // Stream time becomes bytes through whole frames: 500000 us at 44100 Hz with 4-byte frames
    // gives 22050 frames, which is 88200 bytes.
    if (timed) catchUpLocked(usec * format_.sampleRate / 1000000 * format_.blockAlign());
}

void PulseSoundOutput::resume(std::unique_lock<std::mutex>& lk) {
    resumeRequest_ = false;
    // A setCursor came after the stream was made: a stream with nothing queued is rebased to the
    // new cursor, while one with queued data is dropped.
    if (stream_ && seenMoves_ != cursorMoves_) {
        if (written_ == 0) {
            // The stream made in advance has nothing queued: it starts at the new cursor.
            seenMoves_ = cursorMoves_;
            streamStart_ = cursor_;
            played_ = 0;
        } else {
            dropStream(lk);
        }
    }
    if (stream_ && corked_) {
        // What is ready goes first, so the sound starts with the uncork.
        pa_stream* stream = stream_;
        lk.unlock();
        size_t room = 0;
        {
            PulseConnection::LoopLock loop(*connection_);
            // The writable size is asked only of a READY stream; (size_t)-1 is libpulse's error
            // value and skips the write.
            if (Pulse().pa_stream_get_state(stream) == PA_STREAM_READY) room = Pulse().pa_stream_writable_size(stream);
        }
        lk.lock();
        uint64_t want = 0;
        // stream_ == stream makes sure the stream did not change while mutex_ was released.
        if (room != static_cast<size_t>(-1) && room > 0 && stream_ == stream) writeReady(lk, room, want);
        lk.unlock();
        bool ok;
        {
            PulseConnection::LoopLock loop(*connection_);
            // A stream that is no longer READY, or an uncork that fails, counts as dead.
            ok = Pulse().pa_stream_get_state(stream) == PA_STREAM_READY &&
                 connection_->finishLocked(Pulse().pa_stream_cork(stream, 0, &operationDone, connection_.get()));
        }
        lk.lock();
        if (ok) {
            corked_ = false;
            // Restarts the stall timer, so the time spent corked does not count as a stall.
            movedAt_ = Clock::now();
            return;
        }
        dropStream(lk);  // a dead stream: try a new one
    }
    // With no stream (dropped, never made, or just failed), one is made uncorked; if that also
    // fails, the clock moves the cursor.
    if (!stream_ && !createStream(lk, false)) markLost(lk);
}

bool PulseSoundOutput::writeReady(std::unique_lock<std::mutex>& lk, size_t room, uint64_t& want) {
    const uint32_t align = format_.blockAlign();
    const uint32_t size = static_cast<uint32_t>(ring_.size());
    uint64_t ready = readyEndLocked();
    // want is everything ready but not yet sent. Only what fits in room, cut to whole frames, goes
    // now; the rest stays in want for stepStream's sleep.
    want = ready > written_ ? ready - written_ : 0;
    uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(want, room));
    bytes -= bytes % align;
    if (bytes == 0) return true;
    // The piece is copied out of the ring under mutex_ so the write can run with mutex_ released.
    // It starts where the last write ended and wraps at the ring's end.
    out_.resize(bytes);
    uint32_t at = static_cast<uint32_t>((streamStart_ + written_) % size);
    uint32_t head = std::min(bytes, size - at);
    std::memcpy(out_.data(), ring_.data() + at, head);
    std::memcpy(out_.data() + head, ring_.data(), bytes - head);
    pa_stream* stream = stream_;
    lk.unlock();
    bool ok;
    {
        PulseConnection::LoopLock loop(*connection_);
        // PA_SEEK_RELATIVE appends after the last write; with a null free callback, libpulse
        // copies the data.
        ok = Pulse().pa_stream_write(stream, out_.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) >= 0;
    }
    lk.lock();
    if (!ok) return false;
    written_ += bytes;
    want -= bytes;
    return true;
}

void PulseSoundOutput::stepStream(std::unique_lock<std::mutex>& lk) {
    if (!stream_ || seenMoves_ != cursorMoves_) {
        // The cursor was set while playing: start again from there.
        dropStream(lk);
        if (!createStream(lk, false)) markLost(lk);
        return;
    }
    const uint32_t align = format_.blockAlign();
    const uint32_t size = static_cast<uint32_t>(ring_.size());
    pa_stream* stream = stream_;
    lk.unlock();
    pa_usec_t usec = 0;
    bool alive, timed;
    size_t room = 0;
    {
        PulseConnection::LoopLock loop(*connection_);
        // State, time and room are read in one hold of the loop lock; a room of (size_t)-1 is
        // libpulse's error and counts as a dead stream.
        alive = Pulse().pa_stream_get_state(stream) == PA_STREAM_READY;
        timed = alive && Pulse().pa_stream_get_time(stream, &usec) >= 0;
        if (alive) room = Pulse().pa_stream_writable_size(stream);
        if (room == static_cast<size_t>(-1)) alive = false;
    }
    lk.lock();
    if (!alive) {
        markLost(lk);
        return;
    }
    // A request or cursor change that arrived while mutex_ was released is left for run() to
    // handle first.
    if (stopRequest_ || quit_ || seenMoves_ != cursorMoves_) return;
    const uint64_t playedBefore = played_;
    if (timed) catchUpLocked(usec * format_.sampleRate / 1000000 * align);
    const Clock::time_point now = Clock::now();
    // When played_ has reached written_ nothing is queued, so there can be no stall and the timer
    // restarts.
    if (played_ != playedBefore || played_ >= written_) {
        movedAt_ = now;
    } else if (now - movedAt_ > kStallLimit) {
        // The stream's time stands still with data queued: a sink that renders further
        // ahead than this buffer ever queues reports its own silence as still to come. The
        // clock moves the cursor instead, so notifications keep coming.
        uint64_t due = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now - movedAt_).count());
        // Example: a stall found after 800 ms at 44100 Hz with 4-byte frames moves the cursor
        // 141120 bytes, capped at what is queued.
        uint64_t bytes = due * format_.sampleRate / 1000000 * align;
        catchUpLocked(played_ + std::min(bytes, written_ - played_));
        movedAt_ = now;
    }

    uint64_t want = 0;
    if (!writeReady(lk, room, want)) {
        markLost(lk);
        return;
    }

    // Sleep until the cursor is due at the next boundary, or more is ready, or there is room.
    if (woken_) {
        woken_ = false;
        return;
    }
    const uint32_t toBoundary = size / 2 - cursor_ % (size / 2);
    int timeoutMs = kLongWaitMs;
    if (!timed) {
        timeoutMs = kNoTimingWaitMs;
    } else if (played_ + toBoundary <= written_) {
        // When the data up to the next boundary is already written, the thread sleeps until the
        // cursor is due there: 17640 bytes at 176400 bytes per second gives 100 ms, plus 1 ms to
        // round up.
        timeoutMs = static_cast<int>(uint64_t{toBoundary} * 1000 / format_.bytesPerSecond()) + 1;
    }
    // Only when more is ready than room allowed does streamWritable get to wake the thread.
    if (want > 0) wantRoom_ = true;
    deviceCv_.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                       [&] { return woken_ || quit_ || stopRequest_; });
    woken_ = false;
    // Cleared after the wait, so callbacks that come while the thread is busy take no mutex_.
    wantRoom_ = false;
}

void PulseSoundOutput::stepClocked(std::unique_lock<std::mutex>& lk) {
    Clock::time_point now = Clock::now();
    // More than a second behind restarts the schedule at now, instead of running steps back to
    // back to catch up.
    if (due_ + std::chrono::seconds(1) < now) due_ = now;
    // A step asks peekLocked for about 25 ms of bytes: at 44100 Hz with 4-byte frames that is 1102
    // frames, or 4408 bytes, and n is at least one frame.
    uint32_t n = peekLocked(nullptr, static_cast<uint32_t>(uint64_t{kClockPeriodUs} *
                                                           format_.sampleRate / 1000000 *
                                                           format_.blockAlign()));
    n = std::max(n, format_.blockAlign());
    uint64_t moves = cursorMoves_;
    // due_ advances by the duration of the n bytes actually moved, so the cursor keeps the
    // real-time rate: 4408 bytes at 176400 bytes per second is 24988 us.
    due_ += std::chrono::microseconds(uint64_t{n} * 1000000 / format_.bytesPerSecond());
    deviceCv_.wait_until(lk, due_, [&] { return quit_ || stopRequest_.load() || resumeRequest_; });
    // The cursor moves only when the wait ran out undisturbed and no setCursor came during it.
    if (moves == cursorMoves_ && !quit_ && !stopRequest_ && !resumeRequest_) advanceLocked(n);
}

void PulseSoundOutput::run() {
    std::unique_lock lk(mutex_);
    // The stream is made in advance, corked, so that play() only has to write and uncork.
    if (!createStream(lk, true)) dropStream(lk);
    // A stop is handled and acknowledged before anything else, an idle thread only waits, and a
    // play's resume comes before any streaming or clocked step.
    while (!quit_) {
        if (stopRequest_) {
            pause(lk);
            stopRequest_ = false;
            ackCv_.notify_all();
            continue;
        }
        if (!playing_) {
            deviceCv_.wait(lk, [&] { return quit_ || stopRequest_ || playing_; });
            continue;
        }
        if (resumeRequest_) {
            resume(lk);
            continue;
        }
        if (lost_) {
            stepClocked(lk);
        } else {
            stepStream(lk);
        }
    }
    // On quit, the stream is disconnected before the thread ends.
    dropStream(lk);
}

}  // namespace pd

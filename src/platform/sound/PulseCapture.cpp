/*
 * Records mono, native-endian 16-bit samples from a sound server through a PulseConnection, using
 * the process-wide one when none is given. open connects, creates a record stream and waits under
 * the loop lock until the stream is ready. From then on, the loop thread's onRead copies each
 * fragment into queue_ and onState flags a failed stream, both under mutex_. read takes from that
 * queue with a 200 ms limit, so it only waits on the queue.
 */
#include "platform/sound/PulseApi.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/sound/PulseConnection.h"
#include "platform/sound/SoundCapture.h"

namespace pd {
namespace {

constexpr auto kWait = std::chrono::milliseconds(200);
constexpr uint32_t kFragmentMs = 100;  // the server hands recorded data over in this piece

// A record stream on the shared server connection. The loop thread's read callback moves the
// server's data into a queue of our own; read() waits on that queue with a timeout, so it
// never waits on the server itself.
class PulseCapture : public SoundCapture {
public:
    explicit PulseCapture(std::shared_ptr<PulseConnection> connection, std::string source)
        : connection_(std::move(connection)), source_(std::move(source)) {}
    ~PulseCapture() override { close(); }

    bool open(int sampleRate) override {
        // Closing first means a reopen drops any earlier stream and any samples still queued from
        // it.
        close();
        if (sampleRate <= 0) {
            error_ = "the recording rate is not valid";
            return false;
        }
        std::string error;
        if (!connection_->connect(error)) {
            error_ = error;
            return false;
        }
        PulseConnection::LoopLock loop(*connection_);
        // One channel of native-endian signed 16-bit samples, the layout read() hands out as
        // int16_t.
        pa_sample_spec sampleFormat{PA_SAMPLE_S16NE, static_cast<uint32_t>(sampleRate), 1};
        stream_ = Pulse().pa_stream_new(connection_->context(), "Recording", &sampleFormat, nullptr);
        if (!stream_) {
            error_ = "cannot create a recording stream: " + connection_->errorTextLocked();
            return false;
        }
        Pulse().pa_stream_set_state_callback(stream_, &PulseCapture::onState, this);
        Pulse().pa_stream_set_read_callback(stream_, &PulseCapture::onRead, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        // fragsize is in bytes, 2 per mono sample over 100 ms. For example, 16000 Hz gives 16000 *
        // 2 * 100 / 1000 = 3200 bytes per fragment.
        attr.fragsize = static_cast<uint32_t>(sampleRate) * 2 * kFragmentMs / 1000;
        bool ok = Pulse().pa_stream_connect_record(stream_, source_.empty() ? nullptr : source_.c_str(),
                                           &attr, PA_STREAM_ADJUST_LATENCY) >= 0;
        // waitLocked releases the loop lock while blocked, and onState wakes it on each stream
        // change. A bad stream state or a lost connection ends the wait as a failure; waitLocked
        // returning at once on a lost connection is caught by the readyLocked check.
        while (ok) {
            pa_stream_state_t state = Pulse().pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state) || !connection_->readyLocked()) ok = false;
            else connection_->waitLocked();
        }
        if (!ok) {
            error_ = "the sound server refuses to record mono 16-bit at " +
                     std::to_string(sampleRate) + " Hz: " + connection_->errorTextLocked();
            // Callbacks are detached before the stream is disconnected, so none reaches this
            // object once the stream is gone.
            dropLocked();
            return false;
        }
        return true;
    }

    long read(int16_t* samples, size_t count) override {
        std::unique_lock lk(mutex_);
        // Before open, or after close, there is nothing to read.
        if (!stream_ && !failed_) return -1;
        // Waits at most 200 ms. Samples already queued are handed out even after a failure, so
        // recorded data is not lost. A return of 0 means nothing arrived yet.
        dataCv_.wait_for(lk, kWait, [&] { return !queue_.empty() || failed_; });
        if (!queue_.empty()) {
            size_t n = std::min(count, queue_.size());
            std::copy_n(queue_.begin(), n, samples);
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(n));
            return static_cast<long>(n);
        }
        if (failed_) {
            error_ = "the sound server stopped recording (it went away)";
            return -1;
        }
        return 0;
    }

    void close() override {
        if (stream_) {
            PulseConnection::LoopLock loop(*connection_);
            dropLocked();
        }
        // The queue is cleared after the callbacks are detached, so no late fragment refills it.
        std::lock_guard lk(mutex_);
        queue_.clear();
        failed_ = false;
    }

private:
    void dropLocked() {
        Pulse().pa_stream_set_state_callback(stream_, nullptr, nullptr);
        Pulse().pa_stream_set_read_callback(stream_, nullptr, nullptr);
        Pulse().pa_stream_disconnect(stream_);
        Pulse().pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    // Runs on the loop thread. A bad state marks the capture failed and wakes a blocked read. Loop
    // waiters are woken on every change so open's wait for the ready state rechecks.
    static void onState(pa_stream* s, void* self) {
        auto* me = static_cast<PulseCapture*>(self);
        if (!PA_STREAM_IS_GOOD(Pulse().pa_stream_get_state(s))) {
            std::lock_guard lk(me->mutex_);
            me->failed_ = true;
            me->dataCv_.notify_all();
        }
        me->connection_->wakeLoopWaiters();
    }

    static void onRead(pa_stream* s, size_t, void* self) {
        auto* me = static_cast<PulseCapture*>(self);
        const void* data = nullptr;
        size_t bytes = 0;
        // Each peek is matched by a drop. A null data pointer with a nonzero size is a hole,
        // filled with zero samples. An odd trailing byte is left out by bytes / 2.
        while (Pulse().pa_stream_readable_size(s) > 0 && Pulse().pa_stream_peek(s, &data, &bytes) >= 0) {
            if (bytes == 0) break;
            {
                std::lock_guard lk(me->mutex_);
                size_t n = bytes / 2;
                if (data) {
                    const auto* in = static_cast<const uint8_t*>(data);
                    for (size_t i = 0; i < n; ++i) {
                        int16_t v;
                        // memcpy reads each sample without assuming the server's bytes are aligned
                        // for int16_t.
                        std::memcpy(&v, in + 2 * i, 2);
                        me->queue_.push_back(v);
                    }
                } else {
                    me->queue_.insert(me->queue_.end(), n, 0);  // a hole: silence
                }
            }
            Pulse().pa_stream_drop(s);
        }
        // One wakeup after the whole batch lets a waiting read take everything queued so far.
        me->dataCv_.notify_all();
    }

    std::shared_ptr<PulseConnection> connection_;
    std::string source_;
    pa_stream* stream_ = nullptr;  // with the loop locked
    std::mutex mutex_;
    std::condition_variable dataCv_;
    std::deque<int16_t> queue_;  // guarded by mutex_
    bool failed_ = false;        // guarded by mutex_
};

}  // namespace

std::unique_ptr<SoundCapture> MakePulseCapture(const std::string& source,
                                               std::shared_ptr<PulseConnection> connection) {
    if (!connection) connection = PulseConnection::shared();
    return std::make_unique<PulseCapture>(std::move(connection), source);
}

}  // namespace pd

#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/LoopingSoundOutput.h"
#include "platform/sound/PulseConnection.h"

typedef struct pa_stream pa_stream;

namespace pd {

// The sound layer straight to the sound server (PulseAudio or PipeWire's PulseAudio service)
// through one playback stream on a shared PulseConnection. The server holds the queue.
//
// Queue: the stream asks the server for a target of twice the buffer (tlength) and is written
// in large pieces: whatever of the looping buffer is ready ahead of the cursor. That is the
// rest of the half under the cursor, plus the other half once it has been refilled (unlocked)
// since the cursor entered this half: so between a half and the whole buffer, 250–500 ms for
// the player's buffer, and the half being refilled is never sent stale. A half nobody refills
// is sent as it is, so an untouched buffer loops as the contract says.
//
// Cursor: the stream's own playback time (interpolated timing, updated by the server), that
// is what the server has played out, counted from where the stream started. A half's
// notification fires once its last byte has been played. stop() corks the stream: the server
// keeps the queue and play() uncorks it, so playback continues at the first sample not heard;
// setCursor (and a play after one) drops the stream with its queue and starts a new one there.
// The first stream is made with the buffer, corked, so the first play() only writes and uncorks.
//
// A device thread makes every server call; the controlling calls only ask it and wait (stop)
// or wake it. It sleeps until the cursor is due at the next boundary, new data is ready, or a
// call comes, so it wakes a few times a second.
//
// A sink that renders further ahead than the buffer ever queues (it ignores the latency the
// stream asks for) would hold the stream's time back by its own silence: when the time stands
// still for 0.75 s with data queued, the clock moves the cursor over what was written.
//
// Server lost (the daemon quit or restarted): the cursor goes on at the real-time rate by the
// clock, so notifications keep coming, and lock() fails while playing, so the worker learns
// the device is gone and stops. The next play() reconnects (a new context and stream); so does
// openDevice.
class PulseSoundOutput : public LoopingSoundOutput {
public:
    explicit PulseSoundOutput(std::shared_ptr<PulseConnection> connection = PulseConnection::shared());
    ~PulseSoundOutput() override;

    bool openDevice() override;
    void closeDevice() override;

protected:
    bool deviceReady() const override { return open_; }
    bool startBuffer(std::unique_lock<std::mutex>& lk) override;
    void endBuffer(std::unique_lock<std::mutex>& lk) override;
    void startPlaying(std::unique_lock<std::mutex>& lk) override;
    void stopPlaying(std::unique_lock<std::mutex>& lk) override;
    void unlockedLocked(uint32_t offset, uint32_t bytes) override;
    void cursorSetLocked() override { wake(); }
    bool refusesLocksLocked() const override { return lost_ && playing_; }

private:
    void run();
    // One step with a live stream: move the cursor, write what is ready, sleep.
    void stepStream(std::unique_lock<std::mutex>& lk);
    // One step without a server: the cursor moves by the clock.
    void stepClocked(std::unique_lock<std::mutex>& lk);
    // Play after stop: uncork, or start a new stream at the cursor.
    void resume(std::unique_lock<std::mutex>& lk);
    // Stop: cork and take the cursor to what was heard.
    void pause(std::unique_lock<std::mutex>& lk);
    bool createStream(std::unique_lock<std::mutex>& lk, bool corked);
    // Writes what is ready, up to room bytes; want: what is ready beyond. False when the
    // server refused the data.
    bool writeReady(std::unique_lock<std::mutex>& lk, size_t room, uint64_t& want);
    void dropStream(std::unique_lock<std::mutex>& lk);
    // Moves the cursor to played bytes of the current stream.
    void catchUpLocked(uint64_t played);
    // The stream byte up to which the buffer is ready to be sent.
    uint64_t readyEndLocked() const;
    void markLost(std::unique_lock<std::mutex>& lk);
    void wake();

    static void streamState(pa_stream* s, void* self);
    static void streamWritable(pa_stream* s, size_t bytes, void* self);

    std::shared_ptr<PulseConnection> connection_;
    bool open_ = false;
    std::thread thread_;
    std::condition_variable deviceCv_;
    std::condition_variable ackCv_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> stopRequest_{false};
    std::atomic<bool> lost_{false};
    bool resumeRequest_ = false;
    bool woken_ = false;                   // new data or room: look again
    std::atomic<bool> wantRoom_{false};    // waiting for the server to ask for data
    bool nextHalfReady_ = false;           // the half after the cursor's was refilled
    // The stream: only the device thread touches these.
    pa_stream* stream_ = nullptr;
    bool corked_ = false;
    uint32_t streamStart_ = 0;  // the buffer offset of the stream's first byte
    uint64_t written_ = 0;      // bytes written to the stream
    uint64_t played_ = 0;       // bytes of the stream the cursor has moved over
    uint64_t seenMoves_ = 0;    // cursorMoves_ the stream belongs to
    std::vector<uint8_t> out_;  // the piece being written
    std::chrono::steady_clock::time_point due_;      // the clocked step's end
    std::chrono::steady_clock::time_point movedAt_;  // the stream's time last moved
};

}  // namespace pd

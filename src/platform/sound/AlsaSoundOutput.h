#pragma once
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/sound/LoopingSoundOutput.h"

typedef struct _snd_pcm snd_pcm_t;

namespace pd {

// The sound layer over an ALSA playback device: "default" (which desktops route to PipeWire
// or PulseAudio), or any other PCM name such as "null", "hw:0" or
// "file:FILE=/tmp/out.raw,FORMAT=raw".
//
// The cursor is what the device has played: the bytes handed to ALSA minus the device's
// delay (snd_pcm_delay), so a half's notification fires once its last byte has been heard,
// and stop() leaves the cursor on the first byte not heard (what ALSA still held is dropped).
//
// openDevice opens the PCM (without waiting for a busy device); createBuffer sets the format
// (rate converted by ALSA where the device needs it) with a device buffer of about 150 ms,
// less than a half, and starts the device thread. While playing, that thread keeps the device
// filled from the looping buffer ahead of the cursor (by at most the device buffer, so the
// half being refilled is never the one being written), and sleeps until the device has room
// or the cursor reaches the next half boundary, whichever comes first. Underruns and suspends
// are recovered; a device that fails for good or takes nothing for 3 seconds is treated as
// lost: the thread goes on moving the cursor in silence at the real-time rate.
// A device that keeps nothing queued ("null", "file:") takes data as fast as it comes; there
// the thread hands it the data at the real-time pace by the clock, as it does for a lost one,
// and what was handed over counts as played.
class AlsaSoundOutput : public LoopingSoundOutput {
public:
    explicit AlsaSoundOutput(std::string deviceName = "default");
    ~AlsaSoundOutput() override;

    bool openDevice() override;
    void closeDevice() override;

protected:
    bool deviceReady() const override { return pcm_ != nullptr; }
    bool startBuffer(std::unique_lock<std::mutex>& lk) override;
    void endBuffer(std::unique_lock<std::mutex>& lk) override;
    void startPlaying(std::unique_lock<std::mutex>& lk) override;
    void stopPlaying(std::unique_lock<std::mutex>& lk) override;

private:
    void run();
    // One step of a device that queues: catch the cursor up, write, sleep.
    void stepQueued(std::unique_lock<std::mutex>& lk);
    // One step of a device that queues nothing or is lost: a period at the clock's pace.
    void stepClocked(std::unique_lock<std::mutex>& lk);
    // Moves the cursor over what the device has played since the last look.
    void catchUpLocked();
    // Writes up to bytes from the write position without blocking; the bytes written.
    uint32_t writeLocked(uint32_t bytes);
    // Forgets what the device holds (after moving the cursor over what it played).
    void dropQueueLocked();
    // Recovers from a failed ALSA call; false (and lost_) when the device is gone.
    bool recoverLocked(int err);
    // Sleeps in poll() on the wake-up descriptor and, with withDevice, on the device's room;
    // without the lock.
    void pollDevice(std::unique_lock<std::mutex>& lk, int timeoutMs, bool withDevice);
    void wake();

    std::string name_;
    snd_pcm_t* pcm_ = nullptr;
    std::thread thread_;
    std::condition_variable deviceCv_;  // wakes the device thread while it is idle
    std::condition_variable ackCv_;     // the device thread has handled a stop
    int wakeFd_ = -1;                   // eventfd: wakes the device thread out of poll()
    std::atomic<bool> quit_{false};
    std::atomic<bool> stopRequest_{false};
    std::atomic<bool> lost_{false};
    bool clocked_ = false;      // the device queues nothing: the clock sets the pace
    bool started_ = false;      // the first fill since the last drop has been written
    uint32_t periodBytes_ = 0;  // the step of a clocked device
    uint32_t aheadMax_ = 0;     // bytes the device may hold beyond the cursor
    uint32_t ahead_ = 0;        // bytes written beyond the cursor (not yet played)
    uint64_t seenMoves_ = 0;    // cursorMoves_ the queue belongs to
    std::chrono::steady_clock::time_point progressAt_;  // the device last took or played
    std::chrono::steady_clock::time_point due_;         // the clocked step's end
};

}  // namespace pd

#pragma once
#include <atomic>
#include <string>
#include <thread>

#include "platform/sound/LoopingSoundOutput.h"

typedef struct _snd_pcm snd_pcm_t;

namespace pd {

// The sound layer over an ALSA playback device: "default" (which desktops route to PipeWire
// or PulseAudio), or any other PCM name such as "null", "hw:0" or
// "file:FILE=/tmp/out.raw,FORMAT=raw".
//
// openDevice opens the PCM (without waiting for a busy device); createBuffer sets the format
// (rate converted by ALSA where the device needs it) with a device buffer of about 100 ms in
// periods of about 25 ms, whatever they turn out to be, and starts the device thread. While
// playing, that thread hands the looping buffer to ALSA a period at a time with blocking
// writes, so a half has been "played out" (and its notification fires) once its last byte
// went to the device. Underruns and suspends are recovered; a device that fails for good or
// stops taking data for 3 seconds is treated as lost: the thread goes on moving the cursor
// in silence at the real-time rate. stop() drops what ALSA still holds and moves the cursor
// back over the bytes not yet heard, within the half being played.
// A device that keeps nothing queued ("null", "file:") would take the data as fast as it
// comes; there the thread keeps the real-time pace by the clock, as it does for a lost device.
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
    // Writes frames with recovery; returns the bytes written. Sets lost_ on a lasting failure.
    uint32_t writeFrames(const uint8_t* data, uint32_t bytes);
    void handleStopLocked();

    std::string name_;
    snd_pcm_t* pcm_ = nullptr;
    std::thread thread_;
    std::condition_variable deviceCv_;  // wakes the device thread
    std::condition_variable ackCv_;     // the device thread has handled a stop
    std::atomic<bool> quit_{false};
    std::atomic<bool> stopRequest_{false};
    std::atomic<bool> lost_{false};
    uint32_t periodBytes_ = 0;
};

}  // namespace pd

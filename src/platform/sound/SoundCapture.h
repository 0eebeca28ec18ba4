#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pd {

// A sound input: mono 16-bit signed samples in machine order from a capture device.
//
// Lifecycle: closed --open(rate)--> capturing --close()--> closed. The destructor closes.
// read() blocks until at least one sample is there or about 200 ms passed, and returns the
// samples it put into the buffer (0 when none came in time), or -1 when the device failed
// or was lost (lastError() tells why; the caller stops).
//
// Threads: one thread at a time (the recording worker); open and close not while another
// thread reads.
// Failure: open returns false with a human-readable reason in lastError() when there is no
// capture device, the sound server is missing or the rate is refused.
class SoundCapture {
public:
    virtual ~SoundCapture() = default;
    virtual bool open(int sampleRate) = 0;
    virtual long read(int16_t* samples, size_t count) = 0;
    virtual void close() = 0;
    const std::string& lastError() const { return error_; }

protected:
    std::string error_;
};

// ALSA capture on a device name ("default": the desktop's sound server through its ALSA
// plug-in), resampled by ALSA to the asked rate.
std::unique_ptr<SoundCapture> MakeAlsaCapture(const std::string& device = "default");

// A record stream on the shared sound server connection (PulseAudio or PipeWire's PulseAudio
// service); source "" is the server's default source. The server resamples to the asked rate.
// read() returns -1 once the server has gone away.
// connection: nullptr for the process's shared one.
class PulseConnection;
std::unique_ptr<SoundCapture> MakePulseCapture(const std::string& source = "",
                                               std::shared_ptr<PulseConnection> connection = nullptr);

}  // namespace pd

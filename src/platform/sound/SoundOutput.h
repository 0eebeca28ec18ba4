#pragma once
#include <cstdint>
#include <string>

namespace pd {

// The format of the PCM a sound buffer plays: interleaved signed little-endian samples.
struct PcmFormat {
    uint32_t sampleRate = 8000;
    uint16_t channels = 1;
    uint16_t bitsPerSample = 16;

    uint32_t blockAlign() const { return channels * (bitsPerSample / 8u); }
    uint32_t bytesPerSecond() const { return sampleRate * blockAlign(); }
};

// The three notifications of a looping buffer. Reached0 and ReachedHalf fire when the play
// cursor reaches offset 0, respectively the middle of the buffer: the half that ends there has
// been played out and may be refilled. Starting to play at exactly one of these offsets fires
// its notification too (nothing was queued before it). Stopped fires when a playing buffer is
// stopped and when the buffer is released under a waiting thread.
enum class SoundEvent : int { Reached0 = 0, ReachedHalf = 1, Stopped = 2 };

// One writable piece of a locked buffer range.
struct SoundRegion {
    uint8_t* data = nullptr;
    uint32_t bytes = 0;
};

// The sound layer: a device with one looping buffer of two halves, in the manner of a
// streaming sound card buffer with position notifications.
//
// Lifecycle:
//   closed --openDevice()--> device open --createBuffer()--> stopped
//   stopped --play()--> playing --stop()--> stopped   (play resumes at the cursor, looping)
//   stopped/playing --releaseBuffer()--> device open --closeDevice()--> closed
// The destructor of a backend releases whatever is still open. Every call made in the wrong
// state fails (false) or does nothing; none of them crashes or blocks for long.
//
// Threads: one controlling thread makes the lifecycle calls, play, stop and setCursor; one
// worker thread may at the same time wait for notifications (waitEvent), lock and unlock
// ranges, and call play, stop, setCursor and cursor. releaseBuffer and closeDevice must not
// run while the worker still uses the buffer (join it first), except that a thread blocked in
// waitEvent is woken with Stopped.
//
// Failure: openDevice and createBuffer return false with a human-readable reason in
// lastError() when the device or sound server is missing or refuses the format; the caller
// decides what to show. A device lost while playing keeps the buffer "playing" in silence at
// the real-time rate, so that notifications keep coming and the worker can finish or stop; a
// backend that knows the device is gone for good (the sound server went away) also fails
// lock() while playing, so the worker learns it, and tries the device again at the next
// play().
class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    virtual bool openDevice() = 0;
    virtual void closeDevice() = 0;

    // Creates the buffer of bufferBytes (a multiple of 2 × blockAlign) filled with silence,
    // cursor 0, stopped. Only one buffer at a time.
    virtual bool createBuffer(const PcmFormat& format, uint32_t bufferBytes) = 0;
    virtual void releaseBuffer() = 0;
    virtual bool hasBuffer() const = 0;
    virtual uint32_t bufferBytes() const = 0;

    // Gives write access to bytes bytes from offset, wrapping at the end of the buffer into
    // the second region (empty when no wrap). The regions hold the buffer's current content;
    // the data takes effect at unlock. At most one lock at a time; returns false when there is
    // no buffer or the range is invalid.
    virtual bool lock(uint32_t offset, uint32_t bytes, SoundRegion& first, SoundRegion& second) = 0;
    virtual void unlock(const SoundRegion& first, const SoundRegion& second) = 0;

    virtual bool play() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

    // The play cursor: the offset of the next byte to go to the device.
    virtual uint32_t cursor() const = 0;
    virtual bool setCursor(uint32_t offset) = 0;

    // Blocks until a notification fires and returns it. Notifications are kept until taken
    // (each at most once; when several are pending the lowest is returned first). Without a
    // buffer it returns Stopped at once.
    virtual SoundEvent waitEvent() = 0;

    // Why the last openDevice or createBuffer failed.
    virtual std::string lastError() const = 0;
};

}  // namespace pd

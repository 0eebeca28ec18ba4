#pragma once
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/sound/SoundOutput.h"

namespace pd {

// The bookkeeping every backend shares: the looping buffer in memory, its cursor, the locked
// range and the notifications. A backend adds how the bytes leave: it reads them ahead of the
// cursor, moves the cursor as the device plays them (advanceLocked, playedLocked, takeLocked
// fire the half notifications on the way) and overrides the device hooks.
//
// All state is guarded by mutex_. lock() hands out a private copy of the range, so the bytes
// a worker is writing never race with the bytes a device is reading; unlock() copies them in.
class LoopingSoundOutput : public SoundOutput {
public:
    ~LoopingSoundOutput() override;

    bool createBuffer(const PcmFormat& format, uint32_t bufferBytes) override;
    void releaseBuffer() override;
    bool hasBuffer() const override;
    uint32_t bufferBytes() const override;

    bool lock(uint32_t offset, uint32_t bytes, SoundRegion& first, SoundRegion& second) override;
    void unlock(const SoundRegion& first, const SoundRegion& second) override;

    bool play() override;
    void stop() override;
    bool isPlaying() const override;

    uint32_t cursor() const override;
    bool setCursor(uint32_t offset) override;

    SoundEvent waitEvent() override;
    std::string lastError() const override;

protected:
    // Backend hooks, called with mutex_ held through lk (they may unlock and relock it).
    virtual bool deviceReady() const = 0;                            // the device is open
    virtual bool startBuffer(std::unique_lock<std::mutex>& lk) = 0;  // buffer created
    virtual void endBuffer(std::unique_lock<std::mutex>& lk) = 0;    // before it is freed
    virtual void startPlaying(std::unique_lock<std::mutex>& lk) {}   // playing_ just set
    virtual void stopPlaying(std::unique_lock<std::mutex>& lk) {}    // before playing_ clears
    // A range [offset, offset + bytes) (wrapping) took new data at unlock.
    virtual void unlockedLocked(uint32_t offset, uint32_t bytes) {}
    // setCursor moved the cursor.
    virtual void cursorSetLocked() {}
    // True while lock() must fail: the device is gone and the worker has to learn it.
    virtual bool refusesLocksLocked() const { return false; }

    // Copies up to maxBytes from the cursor, never across the middle or the end of the
    // buffer, without moving the cursor.
    uint32_t peekLocked(uint8_t* out, uint32_t maxBytes) const;
    // Moves the cursor on by bytes (at most to the next boundary) and fires the notification
    // of the offset it reaches.
    void advanceLocked(uint32_t bytes);
    // peekLocked, then advanceLocked.
    uint32_t takeLocked(uint8_t* out, uint32_t maxBytes);
    // Moves the cursor on by bytes the device has played, across boundaries, firing the
    // notification of each boundary it reaches.
    void playedLocked(uint32_t bytes);
    void fireLocked(SoundEvent event);
    void setErrorLocked(std::string text) { error_ = std::move(text); }

    mutable std::mutex mutex_;
    std::condition_variable eventCv_;
    PcmFormat format_;
    std::vector<uint8_t> ring_;
    bool playing_ = false;
    uint32_t cursor_ = 0;
    int waiters_ = 0;
    uint64_t cursorMoves_ = 0;  // counts setCursor calls, so a backend can drop a stale advance
    unsigned pending_ = 0;      // bit per SoundEvent

private:
    void fireAtCursorLocked();

    std::vector<uint8_t> staging_;
    bool locked_ = false;
    uint32_t lockOffset_ = 0;
    bool firedAtCursor_ = false;  // the notification of the boundary under the cursor fired
    std::string error_;
};

}  // namespace pd

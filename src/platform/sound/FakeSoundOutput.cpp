/*
 * Implements the test backend over the shared looping-buffer bookkeeping. Each failure switch is
 * checked first in openDevice, startBuffer or lock, and counters record the hooks that ran.
 * advance drains the ring from the cursor into the played log through takeLocked, so the base
 * class fires the half notifications as a device would.
 */
#include "platform/sound/FakeSoundOutput.h"

#include <algorithm>

namespace pd {

FakeSoundOutput::~FakeSoundOutput() { closeDevice(); }

bool FakeSoundOutput::openDevice() {
    std::lock_guard lk(mutex_);
    if (failOpenDevice) {
        setErrorLocked("no sound device (fake)");
        return false;
    }
    deviceOpen_ = true;
    return true;
}

void FakeSoundOutput::closeDevice() {
    // Releasing the buffer first stops playback and wakes any waiter before the device counts as
    // closed.
    releaseBuffer();
    deviceOpen_ = false;
}

bool FakeSoundOutput::startBuffer(std::unique_lock<std::mutex>&) {
    if (failCreateBuffer) {
        setErrorLocked("the buffer cannot be created (fake)");
        return false;
    }
    ++buffersCreated_;
    played_.clear();
    return true;
}

bool FakeSoundOutput::lock(uint32_t offset, uint32_t bytes, SoundRegion& first,
                           SoundRegion& second) {
    if (failLock) {
        first = second = SoundRegion{};
        return false;
    }
    if (!LoopingSoundOutput::lock(offset, bytes, first, second)) return false;
    ++locks_;
    return true;
}

uint32_t FakeSoundOutput::advance(uint32_t bytes) {
    std::lock_guard lk(mutex_);
    uint32_t done = 0;
    uint8_t chunk[4096];
    // Each takeLocked stops at the middle or the end of the ring. For example, 10000 bytes on an
    // 8192-byte ring from cursor 0 go out as 4096, then 4096 (wrapping the cursor to 0), then
    // 1808.
    while (playing_ && done < bytes) {
        uint32_t want = std::min<uint32_t>(bytes - done, sizeof chunk);
        uint32_t n = takeLocked(chunk, want);
        if (n == 0) break;
        played_.insert(played_.end(), chunk, chunk + n);
        done += n;
    }
    return done;
}

bool FakeSoundOutput::idleWaiter() const {
    std::lock_guard lk(mutex_);
    return waiters_ > 0 && pending_ == 0;
}

std::vector<uint8_t> FakeSoundOutput::played() const {
    std::lock_guard lk(mutex_);
    return played_;
}

void FakeSoundOutput::clearPlayed() {
    std::lock_guard lk(mutex_);
    played_.clear();
}

}  // namespace pd

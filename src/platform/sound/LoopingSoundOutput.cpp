/*
 * Keeps a device-independent model of a looping play buffer. createBuffer sizes the ring, and
 * lock/unlock exchange a staged copy of a range with the caller. play, stop and setCursor drive
 * the playing state, and a bit set of pending notifications reaches waitEvent through a condition
 * variable. Public calls take mutex_, while the *Locked helpers assume it is held; backends use
 * them to move the cursor, and advanceLocked and setCursor fire Reached0 or ReachedHalf once per
 * arrival at offset 0 or the middle.
 */
#include "platform/sound/LoopingSoundOutput.h"

#include <algorithm>
#include <cstring>

namespace pd {

LoopingSoundOutput::~LoopingSoundOutput() = default;

bool LoopingSoundOutput::createBuffer(const PcmFormat& format, uint32_t bufferBytes) {
    std::unique_lock lk(mutex_);
    if (!deviceReady()) {
        error_ = "the sound device is not open";
        return false;
    }
    if (!ring_.empty()) {
        error_ = "a sound buffer already exists";
        return false;
    }
    uint32_t align = format.blockAlign();
    // The size must be a multiple of twice blockAlign so each half holds whole blocks. With an
    // align of 4, 8000 bytes pass (halves of 4000), but 8004 % 8 = 4 is refused.
    if (format.sampleRate == 0 || align == 0 || bufferBytes == 0 || bufferBytes % (2 * align)) {
        error_ = "unsupported buffer format";
        return false;
    }
    format_ = format;
    ring_.assign(bufferBytes, 0);
    cursor_ = 0;
    playing_ = false;
    pending_ = 0;
    firedAtCursor_ = false;
    locked_ = false;
    // If the backend hook fails, the ring is emptied again. hasBuffer then stays false, and a
    // later createBuffer is not refused as a duplicate.
    if (!startBuffer(lk)) {
        ring_.clear();
        return false;
    }
    return true;
}

void LoopingSoundOutput::releaseBuffer() {
    std::unique_lock lk(mutex_);
    if (ring_.empty()) return;
    // stopPlaying runs before endBuffer, but no Stopped bit is queued; pending bits are cleared,
    // and a waiter instead wakes on the empty ring.
    if (playing_) {
        stopPlaying(lk);
        playing_ = false;
    }
    endBuffer(lk);
    ring_.clear();
    ring_.shrink_to_fit();
    staging_.clear();
    locked_ = false;
    pending_ = 0;
    eventCv_.notify_all();  // a waiter sees no buffer and returns Stopped
}

bool LoopingSoundOutput::hasBuffer() const {
    std::lock_guard lk(mutex_);
    return !ring_.empty();
}

uint32_t LoopingSoundOutput::bufferBytes() const {
    std::lock_guard lk(mutex_);
    return static_cast<uint32_t>(ring_.size());
}

bool LoopingSoundOutput::lock(uint32_t offset, uint32_t bytes, SoundRegion& first,
                              SoundRegion& second) {
    std::lock_guard lk(mutex_);
    first = second = SoundRegion{};
    uint32_t size = static_cast<uint32_t>(ring_.size());
    // Only one lock may be open at a time. The range may be as long as the whole ring but no
    // longer, and it wraps to offset 0 when it runs past the end.
    if (locked_ || size == 0 || offset >= size || bytes == 0 || bytes > size) return false;
    if (refusesLocksLocked()) return false;
    // Example on a 1000-byte ring: offset 900 with 300 bytes gives a head of 100, so first copies
    // ring[900..1000) and second copies ring[0..200), both placed back to back in staging_.
    staging_.resize(bytes);
    uint32_t head = std::min(bytes, size - offset);
    std::memcpy(staging_.data(), ring_.data() + offset, head);
    std::memcpy(staging_.data() + head, ring_.data(), bytes - head);
    first = {staging_.data(), head};
    if (bytes > head) second = {staging_.data() + head, bytes - head};
    locked_ = true;
    lockOffset_ = offset;
    return true;
}

void LoopingSoundOutput::unlock(const SoundRegion& first, const SoundRegion& second) {
    std::lock_guard lk(mutex_);
    if (!locked_) return;
    locked_ = false;
    // Regions that do not start at staging_, or a byte count larger than what was staged, release
    // the lock without writing anything back.
    if (first.data != staging_.data()) return;  // not the regions of this lock
    uint32_t size = static_cast<uint32_t>(ring_.size());
    uint32_t bytes = first.bytes + second.bytes;
    if (bytes > staging_.size()) return;
    // Uses the same wrap split as lock, from the offset saved there. If the caller hands back
    // fewer bytes than it locked, only that prefix is copied into the ring.
    uint32_t head = std::min(bytes, size - lockOffset_);
    std::memcpy(ring_.data() + lockOffset_, staging_.data(), head);
    std::memcpy(ring_.data(), staging_.data() + head, bytes - head);
    unlockedLocked(lockOffset_, bytes);
}

bool LoopingSoundOutput::play() {
    std::unique_lock lk(mutex_);
    if (ring_.empty()) return false;
    if (playing_) return true;
    playing_ = true;
    // Starting on offset 0 or the middle fires that offset's notification at once, unless it
    // already fired while the cursor rested there.
    fireAtCursorLocked();
    startPlaying(lk);
    return true;
}

void LoopingSoundOutput::stop() {
    std::unique_lock lk(mutex_);
    if (ring_.empty() || !playing_) return;
    stopPlaying(lk);
    playing_ = false;
    // Stopped is queued as a pending bit like the other notifications, so waitEvent reports it in
    // bit order alongside any still pending.
    fireLocked(SoundEvent::Stopped);
}

bool LoopingSoundOutput::isPlaying() const {
    std::lock_guard lk(mutex_);
    return playing_;
}

uint32_t LoopingSoundOutput::cursor() const {
    std::lock_guard lk(mutex_);
    return cursor_;
}

bool LoopingSoundOutput::setCursor(uint32_t offset) {
    std::unique_lock lk(mutex_);
    uint32_t align = format_.blockAlign();
    // The new offset must lie inside the ring and on a block edge.
    if (ring_.empty() || offset >= ring_.size() || offset % align) return false;
    cursor_ = offset;
    ++cursorMoves_;
    // Clearing the flag lets a jump back onto the same boundary fire again.
    firedAtCursor_ = false;
    if (playing_) fireAtCursorLocked();
    cursorSetLocked();
    return true;
}

SoundEvent LoopingSoundOutput::waitEvent() {
    std::unique_lock lk(mutex_);
    ++waiters_;
    // waiters_ is counted around the wait so a backend can tell that a thread is blocked. An
    // emptied ring also ends the wait, which is how releaseBuffer unblocks it.
    eventCv_.wait(lk, [&] { return pending_ != 0 || ring_.empty(); });
    --waiters_;
    if (pending_ == 0) return SoundEvent::Stopped;
    // Each call returns one notification, lowest bit first, and clears only that bit. With bits 0
    // and 2 both pending, the first call returns event 0 and the next returns event 2.
    for (int e = 0; e < 3; ++e) {
        if (pending_ & (1u << e)) {
            pending_ &= ~(1u << e);
            return static_cast<SoundEvent>(e);
        }
    }
    return SoundEvent::Stopped;
}

std::string LoopingSoundOutput::lastError() const {
    std::lock_guard lk(mutex_);
    return error_;
}

uint32_t LoopingSoundOutput::peekLocked(uint8_t* out, uint32_t maxBytes) const {
    uint32_t size = static_cast<uint32_t>(ring_.size());
    if (size == 0) return 0;
    // Reading stops at the next boundary. On a 1000-byte ring, cursor 300 yields at most 200 bytes
    // (up to 500), and cursor 700 at most 300 (up to the end).
    uint32_t boundary = cursor_ < size / 2 ? size / 2 : size;
    uint32_t n = std::min(maxBytes, boundary - cursor_);
    if (out && n) std::memcpy(out, ring_.data() + cursor_, n);
    return n;
}

void LoopingSoundOutput::advanceLocked(uint32_t bytes) {
    uint32_t size = static_cast<uint32_t>(ring_.size());
    if (size == 0) return;
    uint32_t boundary = cursor_ < size / 2 ? size / 2 : size;
    uint32_t n = std::min(bytes, boundary - cursor_);
    if (n == 0) return;
    // The modulo turns a cursor that reaches the end into 0, which then fires Reached0.
    cursor_ = (cursor_ + n) % size;
    firedAtCursor_ = false;
    fireAtCursorLocked();
}

uint32_t LoopingSoundOutput::takeLocked(uint8_t* out, uint32_t maxBytes) {
    uint32_t n = peekLocked(out, maxBytes);
    advanceLocked(n);
    return n;
}

void LoopingSoundOutput::playedLocked(uint32_t bytes) {
    // Example on a 1000-byte ring: cursor 400 and 700 bytes move 100 to the middle (ReachedHalf),
    // 500 to the end (Reached0), then 100 more to 100.
    while (bytes > 0 && !ring_.empty()) {
        uint32_t before = cursor_;
        uint32_t size = static_cast<uint32_t>(ring_.size());
        uint32_t boundary = cursor_ < size / 2 ? size / 2 : size;
        uint32_t n = std::min(bytes, boundary - cursor_);
        advanceLocked(n);
        // Stops when a step moved nothing, so the loop cannot spin.
        if (cursor_ == before) break;
        bytes -= n;
    }
}

void LoopingSoundOutput::fireLocked(SoundEvent event) {
    // Notifications are bits, so one that fires again before waitEvent takes it is reported once.
    pending_ |= 1u << static_cast<int>(event);
    eventCv_.notify_all();
}

void LoopingSoundOutput::fireAtCursorLocked() {
    // Keeps a boundary from firing twice while the cursor rests on it, for example when play()
    // follows a stop at offset 0.
    if (firedAtCursor_) return;
    uint32_t size = static_cast<uint32_t>(ring_.size());
    if (cursor_ == 0) {
        fireLocked(SoundEvent::Reached0);
        firedAtCursor_ = true;
    } else if (cursor_ == size / 2) {
        fireLocked(SoundEvent::ReachedHalf);
        firedAtCursor_ = true;
    }
}

}  // namespace pd

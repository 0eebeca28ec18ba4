#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/sound/LoopingSoundOutput.h"

namespace pd {

// A sound backend for tests: nothing reaches a device; the "play clock" moves only when the
// test calls advance(). Every byte that passes the cursor while playing is appended to
// played(), so a test can compare what would have been heard.
//
// Threads: advance(), the failure switches and the inspection calls belong to the test
// thread; the worker uses the SoundOutput interface as with any backend.
class FakeSoundOutput : public LoopingSoundOutput {
public:
    FakeSoundOutput() = default;
    ~FakeSoundOutput() override;

    bool openDevice() override;
    void closeDevice() override;

    // Plays bytes bytes (only while playing; returns how many went out), firing the half
    // notifications the cursor reaches on the way.
    uint32_t advance(uint32_t bytes);

    // True while a thread is blocked in waitEvent with no notification pending: the worker
    // has done all it can until the clock moves.
    bool idleWaiter() const;

    std::vector<uint8_t> played() const;
    void clearPlayed();
    int playCalls() const { return playCalls_; }
    int stopCalls() const { return stopCalls_; }
    int buffersCreated() const { return buffersCreated_; }
    int locks() const { return locks_; }  // successful lock calls
    bool deviceOpen() const { return deviceOpen_; }

    // Failure switches: the next calls of openDevice / createBuffer / lock fail.
    std::atomic<bool> failOpenDevice{false};
    std::atomic<bool> failCreateBuffer{false};
    std::atomic<bool> failLock{false};

    bool lock(uint32_t offset, uint32_t bytes, SoundRegion& first, SoundRegion& second) override;

protected:
    bool deviceReady() const override { return deviceOpen_; }
    bool startBuffer(std::unique_lock<std::mutex>& lk) override;
    void endBuffer(std::unique_lock<std::mutex>& lk) override {}
    void startPlaying(std::unique_lock<std::mutex>& lk) override { ++playCalls_; }
    void stopPlaying(std::unique_lock<std::mutex>& lk) override { ++stopCalls_; }

private:
    std::atomic<bool> deviceOpen_{false};
    std::atomic<int> playCalls_{0};
    std::atomic<int> stopCalls_{0};
    std::atomic<int> buffersCreated_{0};
    std::atomic<int> locks_{0};
    std::vector<uint8_t> played_;  // guarded by mutex_
};

}  // namespace pd

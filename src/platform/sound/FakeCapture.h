#pragma once
#include <cstdint>
#include <vector>

#include "platform/sound/SoundCapture.h"

namespace pd {

// A capture device for tests: open fails when told to (lastError "no capture device");
// read hands out the given samples in pieces of at most 800 (100 ms at 8 kHz), without
// waiting, then silence until failAfter samples in all were read, after which it reports a
// lost device (-1). The rate asked at open is kept for the test to see.
class FakeCapture : public SoundCapture {
public:
    explicit FakeCapture(std::vector<int16_t> samples, bool openFails = false,
                         size_t failAfter = SIZE_MAX)
        : samples_(std::move(samples)), openFails_(openFails), failAfter_(failAfter) {}

    bool open(int sampleRate) override;
    long read(int16_t* samples, size_t count) override;
    void close() override { open_ = false; }

    int openedRate() const { return rate_; }
    size_t delivered() const { return at_; }

private:
    std::vector<int16_t> samples_;
    bool openFails_;
    size_t failAfter_;
    size_t at_ = 0;
    int rate_ = 0;
    bool open_ = false;
};

}  // namespace pd

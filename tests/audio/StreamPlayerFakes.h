#pragma once
// Fakes shared by the streaming engine tests: a decoder over PCM in memory and a listener
// that records what the worker reports.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "audio/PcmDecoder.h"
#include "audio/PlaybackListener.h"

namespace pd::test {

// Serves pcm as a decoder service would: exact requests while data lasts, 0 for the request
// that reaches the end (with the last bytes written all the same).
class FakePcmDecoder : public PcmDecoder {
public:
    FakePcmDecoder(std::vector<uint8_t> pcm, uint32_t rate) : pcm_(std::move(pcm)), rate_(rate) {}

    bool Open(const TrackHolder&) override {
        std::lock_guard lk(m_);
        ++opens;
        return openResult;
    }
    uint32_t SampleRate() const override { return rate_; }
    bool Start(uint32_t ms) override {
        std::lock_guard lk(m_);
        active_ = true;
        starts.push_back(ms);
        return startResult && place(ms);
    }
    bool Seek(uint32_t ms) override {
        std::lock_guard lk(m_);
        if (!active_) return false;
        seeks.push_back(ms);
        return place(ms);
    }
    uint32_t Read(uint8_t* buffer, uint32_t bytes) override {
        std::lock_guard lk(m_);
        if (!active_) return 0;
        ++reads;
        size_t left = pcm_.size() - pos_;
        size_t n = std::min<size_t>(bytes, left);
        std::memcpy(buffer, pcm_.data() + pos_, n);
        pos_ += n;
        return n == bytes ? bytes : 0;
    }
    void Stop() override {
        std::lock_guard lk(m_);
        active_ = false;
        ++stops;
    }

    std::vector<uint32_t> seekList() {
        std::lock_guard lk(m_);
        return seeks;
    }
    std::vector<uint32_t> startList() {
        std::lock_guard lk(m_);
        return starts;
    }

    bool openResult = true;
    bool startResult = true;
    std::atomic<int> opens{0}, reads{0}, stops{0};
    std::vector<uint32_t> starts, seeks;  // guarded by m_ while a worker runs

private:
    bool place(uint32_t ms) {
        uint64_t at = uint64_t{ms} * rate_ * 2 / 1000;
        at -= at % 2;
        pos_ = static_cast<size_t>(std::min<uint64_t>(at, pcm_.size()));
        return at <= pcm_.size();
    }

    std::mutex m_;
    std::vector<uint8_t> pcm_;
    uint32_t rate_;
    size_t pos_ = 0;
    bool active_ = false;
};

class RecordingListener : public PlaybackListener {
public:
    void playTime(uint32_t seconds, uint32_t peak) override {
        std::lock_guard lk(m_);
        times_.emplace_back(seconds, peak);
    }
    void stateChanged(TransportState state) override {
        std::lock_guard lk(m_);
        states_.push_back(state);
    }
    void trackEnded() override { ++ended; }
    bool playingRowSelected() override { return rowSelected; }
    void soundError(int id) override {
        std::lock_guard lk(m_);
        errors_.push_back(id);
    }

    std::pair<uint32_t, uint32_t> lastTime() {
        std::lock_guard lk(m_);
        return times_.empty() ? std::pair<uint32_t, uint32_t>{~0u, ~0u} : times_.back();
    }
    std::vector<TransportState> states() {
        std::lock_guard lk(m_);
        return states_;
    }
    std::vector<int> errors() {
        std::lock_guard lk(m_);
        return errors_;
    }

    std::atomic<int> ended{0};
    std::atomic<bool> rowSelected{true};

private:
    std::mutex m_;
    std::vector<std::pair<uint32_t, uint32_t>> times_;
    std::vector<TransportState> states_;
    std::vector<int> errors_;
};

// 16-bit little-endian PCM of n samples; sample i of half h (halfSamples each) is +/- amp(h).
inline std::vector<uint8_t> makePcm(size_t samples, size_t halfSamples) {
    std::vector<uint8_t> out(samples * 2);
    for (size_t i = 0; i < samples; ++i) {
        int16_t amp = static_cast<int16_t>(100 * (i / halfSamples + 1));
        int16_t v = (i % 2) ? amp : static_cast<int16_t>(-amp + static_cast<int16_t>(i % 7));
        std::memcpy(&out[i * 2], &v, 2);
    }
    return out;
}

}  // namespace pd::test

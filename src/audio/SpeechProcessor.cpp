#include "audio/SpeechProcessor.h"

#include <sonic.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/SilenceGate.h"
#include "audio/VoiceCleaner.h"

namespace pd {

namespace {
uint32_t pack(const ListeningOptions& o) {
    return static_cast<uint32_t>(ClampSpeedTenths(o.speedTenths)) | (o.skipSilence ? 0x100u : 0u) |
           (o.clearVoice ? 0x200u : 0u);
}
ListeningOptions unpack(uint32_t v) {
    ListeningOptions o;
    o.speedTenths = static_cast<int>(v & 0xff);
    o.skipSilence = (v & 0x100u) != 0;
    o.clearVoice = (v & 0x200u) != 0;
    return o;
}
sonicStream asSonic(void* p) {
    return static_cast<sonicStream>(p);
}
}  // namespace

void SpeechProcessor::SonicDeleter::operator()(void* stream) const {
    sonicDestroyStream(asSonic(stream));
}

SpeechProcessor::SpeechProcessor() : packed_(pack(ListeningOptions{})), loudness_(std::nan("")) {}
SpeechProcessor::~SpeechProcessor() = default;

void SpeechProcessor::setOptions(const ListeningOptions& options) {
    packed_ = pack(options);
}

ListeningOptions SpeechProcessor::options() const {
    return unpack(packed_);
}

void SpeechProcessor::setSpeechLoudness(std::optional<double> lufs) {
    loudness_ = lufs && std::isfinite(*lufs) ? *lufs : std::nan("");
}

void SpeechProcessor::begin(uint32_t sampleRate) {
    if (sampleRate == 0) sampleRate = 8000;
    if (sampleRate != rate_) {
        rate_ = sampleRate;
        gate_ = std::make_unique<SilenceGate>(rate_);
        cleaner_.reset();  // made on first use
        frame_ = gate_->frameSamples();
    }
    gate_->reset();
    sonic_.reset(sonicCreateStream(static_cast<int>(rate_), 1));
    speedTenths_ = ListeningOptions::kNormalSpeedTenths;
    frameBuf_.assign(frame_, 0);
    trackIn_ = keptIn_ = 0;
    keptOut_ = 0;
    sourceEnded_ = drained_ = false;
}

void SpeechProcessor::applySpeed(int tenths) {
    if (tenths == speedTenths_) return;
    speedTenths_ = tenths;
    if (sonic_) sonicSetSpeed(asSonic(sonic_.get()), static_cast<float>(tenths / 10.0));
}

void SpeechProcessor::feed(const std::vector<int16_t>& samples) {
    if (samples.empty()) return;
    keptIn_ += samples.size();
    if (sonic_)
        sonicWriteShortToStream(asSonic(sonic_.get()), const_cast<short*>(samples.data()),
                                static_cast<int>(samples.size()));
}

void SpeechProcessor::pullFrame(PcmDecoder& source, const ListeningOptions& options) {
    std::fill(frameBuf_.begin(), frameBuf_.end(), 0);
    // The read that reaches the end returns 0 but has written what was left; the rest of
    // the frame is silence.
    bool end = source.Read(reinterpret_cast<uint8_t*>(frameBuf_.data()),
                           static_cast<uint32_t>(frame_ * 2)) == 0;
    trackIn_ += frame_;
    if (options.clearVoice) {
        const double lufs = loudness_;
        const bool same = std::isnan(lufs) ? std::isnan(cleanerLoudness_) : lufs == cleanerLoudness_;
        if (!cleaner_ || !same) {
            cleaner_ = std::make_unique<VoiceCleaner>(
                rate_, std::isnan(lufs) ? std::nullopt : std::optional<double>(lufs));
            cleanerLoudness_ = lufs;
        }
        cleaner_->process(frameBuf_.data());
    }
    staged_.clear();
    if (options.skipSilence)
        gate_->push(frameBuf_.data(), frame_, staged_);
    else
        staged_.assign(frameBuf_.begin(), frameBuf_.end());
    if (end) gate_->release(staged_);
    feed(staged_);
    if (end) {
        if (sonic_) sonicFlushStream(asSonic(sonic_.get()));
        sourceEnded_ = true;
    }
}

size_t SpeechProcessor::fill(PcmDecoder& source, int16_t* out, size_t samples) {
    if (rate_ == 0) begin(source.SampleRate());
    ListeningOptions options = this->options();
    applySpeed(options.speedTenths);
    if (!options.skipSilence && gate_->held() > 0) {
        // Switched off inside a pause: what the gate held plays now.
        staged_.clear();
        gate_->release(staged_);
        feed(staged_);
    }
    size_t produced = 0;
    while (produced < samples && !drained_) {
        int got = sonic_ ? sonicReadShortFromStream(asSonic(sonic_.get()), out + produced,
                                                    static_cast<int>(samples - produced))
                         : 0;
        if (got > 0) {
            produced += static_cast<size_t>(got);
            keptOut_ += got * (speedTenths_ / 10.0);
            continue;
        }
        if (sourceEnded_) {
            drained_ = true;
            keptOut_ = static_cast<double>(keptIn_);
            break;
        }
        pullFrame(source, options);
    }
    return produced;
}

uint64_t SpeechProcessor::trackSamples() const {
    double backlog = std::clamp(static_cast<double>(keptIn_) - keptOut_, 0.0,
                                static_cast<double>(keptIn_));
    uint64_t pending = gate_ ? gate_->held() : 0;
    pending += static_cast<uint64_t>(backlog);
    return trackIn_ > pending ? trackIn_ - pending : 0;
}

}  // namespace pd

#include "operations/TrackRecorder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "audio/VoiceCodec.h"
#include "base/CodePage.h"
#include "operations/VolumeProbe.h"
#include "platform/sound/SoundCapture.h"
#include "storage/VoiceFolder.h"

namespace pd {
namespace {

constexpr uint64_t kReserveBytes = 64 * 1024;
constexpr uint64_t kRecordBytes = 1024;
constexpr uint64_t kMaxSingleFileBytes = (1ull << 31) - 1 - kVoiceHeaderBytes;

}  // namespace

RecordingBudget RecordingBudgetFor(VoiceFolder& folder, const std::string& cardRoot) {
    RecordingBudget budget;
    budget.files = std::max(0, kMaxMob - folder.usedCount());
    if (folder.firstFreeNumber() < 1) budget.files = 0;
    budget.freeBytes = volumeProbe().freeBytes(cardRoot);
    return budget;
}

int RecordingEndMessage(RecordingEnd end) {
    switch (end) {
        case RecordingEnd::FolderFull:
            return 10333;
        case RecordingEnd::DiskFull:
            return 10040;
        case RecordingEnd::DeviceLost:
            return 10416;
        default:
            return 0;
    }
}

TrackRecorder::TrackRecorder(CodecType codec, RecordingMode mode) : codec_(codec), mode_(mode) {}

TrackRecorder::~TrackRecorder() { stop(); }

int TrackRecorder::filesNeeded(uint64_t bytes) const {
    if (codec_ != CodecType::G726) return 1;
    const uint64_t perFile =
        static_cast<uint64_t>(CodecBlockBytes(codec_, mode_)) * kMaxG726FramesPerFile;
    return static_cast<int>(std::max<uint64_t>(1, (bytes + perFile - 1) / perFile));
}

uint64_t TrackRecorder::spaceNeeded(uint64_t bytes) const {
    const uint64_t header = codec_ == CodecType::G726 ? 0 : kVoiceHeaderBytes;
    return bytes + header + kRecordBytes * static_cast<uint64_t>(filesNeeded(bytes)) +
           kReserveBytes;
}

bool TrackRecorder::start(SoundCapture& capture, const RecordingBudget& budget) {
    if (running_ || worker_.joinable() || capture_) {
        error_ = "a recording was already made with this recorder";
        return false;
    }
    if (!CodecHasMode(codec_, mode_)) {
        error_ = "the codec has no such mode";
        return false;
    }
    budget_ = budget;
    if (budget.files < 1) {
        end_ = RecordingEnd::FolderFull;
        error_ = "the folder takes no more files";
        return false;
    }
    if (budget.freeBytes < spaceNeeded(CodecBlockBytes(codec_, mode_))) {
        end_ = RecordingEnd::DiskFull;
        error_ = "there is no free space";
        return false;
    }
    coder_ = MakeVoiceCodec(codec_);
    if (!coder_->InitEncoder(static_cast<int>(mode_))) {
        error_ = "the codec cannot encode";
        return false;
    }
    rate_ = CodecSampleRate(codec_, mode_);
    if (!capture.open(rate_)) {
        end_ = RecordingEnd::DeviceLost;
        error_ = capture.lastError();
        return false;
    }
    capture_ = &capture;
    running_ = true;
    worker_ = std::thread([this] { work(); });
    return true;
}

void TrackRecorder::work() {
    // 100 ms a block: the level meter's pace and the granularity of the limits.
    const size_t block = static_cast<size_t>(rate_) / 10;
    std::vector<int16_t> pcm(block);
    std::vector<uint8_t> coded(coder_->EncodeBound(block) + coder_->EncodeBound(0));
    const uint64_t blockBound = coded.size();
    RecordingEnd end = RecordingEnd::Stopped;
    while (!stopAsked_) {
        // Stop before a block that might not fit: what is recorded always can be stored.
        const uint64_t next = audio_.size() + blockBound;
        if (filesNeeded(next) > budget_.files ||
            (codec_ != CodecType::G726 && next > kMaxSingleFileBytes)) {
            end = RecordingEnd::FolderFull;
            break;
        }
        if (spaceNeeded(next) > budget_.freeBytes) {
            end = RecordingEnd::DiskFull;
            break;
        }
        size_t want = pcm.size();
        if (budget_.maxMs) {
            const uint64_t limit = uint64_t{budget_.maxMs} * static_cast<uint64_t>(rate_) / 1000;
            if (samples_ >= limit) break;
            want = static_cast<size_t>(std::min<uint64_t>(want, limit - samples_));
        }
        const long got = capture_->read(pcm.data(), want);
        if (got < 0) {
            error_ = capture_->lastError();
            end = RecordingEnd::DeviceLost;
            break;
        }
        if (got == 0) continue;
        int peak = 0;
        for (long i = 0; i < got; ++i) peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
        level_ = std::min(peak, 32767);
        const int bytes = coder_->Encode(pcm.data(), coded.data(), static_cast<int>(got));
        audio_.insert(audio_.end(), coded.begin(), coded.begin() + std::max(0, bytes));
        samples_ += static_cast<uint64_t>(got);
    }
    capture_->close();
    level_ = 0;
    end_ = end;
    running_ = false;
}

void TrackRecorder::stop() {
    stopAsked_ = true;
    if (worker_.joinable()) worker_.join();
}

EncodedTrack TrackRecorder::take() {
    stop();
    EncodedTrack track;
    if (!coder_ || samples_ == 0) return track;
    std::vector<uint8_t> tail(coder_->EncodeBound(0));
    const int bytes = coder_->Encode(nullptr, tail.data(), 0);
    audio_.insert(audio_.end(), tail.begin(), tail.begin() + std::max(0, bytes));
    track.audio = std::move(audio_);
    track.durationMs = static_cast<uint32_t>(samples_ * 1000 / static_cast<uint64_t>(rate_));
    coder_.reset();
    return track;
}

uint32_t TrackRecorder::elapsedMs() const {
    return rate_ ? static_cast<uint32_t>(samples_ * 1000 / static_cast<uint64_t>(rate_)) : 0;
}

RecordingDate RecordingDateAt(std::time_t t) {
    std::tm local{};
    if (!::localtime_r(&t, &local)) return {};
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

RecordingDate RecordingDateNow() { return RecordingDateAt(std::time(nullptr)); }

std::string RecordingTitle(const RecordingDate& d) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, d.hour,
                  d.minute);
    return text;
}

int StoreRecording(VoiceFolder& folder, CodecType codec, RecordingMode mode,
                   const std::string& titleUtf8, const RecordingDate& date,
                   const EncodedTrack& track) {
    if (track.audio.empty()) return 0;
    TrackInfo info;
    info.title1 = Utf8ToStore(titleUtf8);
    info.titleForm = 1;
    tkm::setDate(info, date);
    return RecordTrack(folder, codec, mode, info, track);
}

}  // namespace pd

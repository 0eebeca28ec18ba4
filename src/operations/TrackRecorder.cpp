/*
 * Records sound from a capture device into a spooled voice file within a folder's file and disk
 * budget, then stores it as a track. start checks the budget, opens the encoder and the capture,
 * and starts a worker thread. work reads 100 ms blocks, updates level_ and samples_, writes and
 * periodically syncs them, and stops before a block could exceed the budget. stop joins the
 * worker, finish completes the encoder once, and recordInto then stores the result in a folder.
 */
#include "operations/TrackRecorder.h"

#include <algorithm>
#include <cerrno>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "audio/VoiceCodec.h"
#include "operations/PackageWriter.h"
#include "operations/TrackFileEncoder.h"
#include "base/CodePage.h"
#include "operations/VolumeProbe.h"
#include "platform/sound/SoundCapture.h"
#include "storage/VoiceFolder.h"

namespace pd {
namespace {

// These are the disk space kept unused, the allowance for one record per file, and the largest
// audio size that stays within 2^31 - 1 bytes together with its header.
constexpr uint64_t kReserveBytes = 64 * 1024;
constexpr uint64_t kRecordBytes = 1024;
constexpr uint64_t kMaxSingleFileBytes = (1ull << 31) - 1 - kVoiceHeaderBytes;

}  // namespace

RecordingBudget RecordingBudgetFor(VoiceFolder& folder, const std::string& cardRoot) {
    RecordingBudget budget;
    // The count of numbers left below kMaxMob, floored at 0; it is none at all when the folder
    // reports no free number.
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
        case RecordingEnd::WriteFailed:
            return 10515;
        default:
            return 0;
    }
}

TrackRecorder::TrackRecorder(CodecType codec, RecordingMode mode) : codec_(codec), mode_(mode) {}

TrackRecorder::~TrackRecorder() {
    stop();
    // An unfinished recording is synced, with no error text, so that what was written stays on
    // disk.
    if (encoder_ && !finished_) encoder_->sync(nullptr);
}

// G.726 audio splits across files of kMaxG726FramesPerFile blocks each, so one byte over one
// file's size needs 2 files. Zero bytes still count as one file.
int TrackRecorder::filesNeeded(uint64_t bytes) const {
    if (codec_ != CodecType::G726) return 1;
    const uint64_t perFile =
        static_cast<uint64_t>(CodecBlockBytes(codec_, mode_)) * kMaxG726FramesPerFile;
    return static_cast<int>(std::max<uint64_t>(1, (bytes + perFile - 1) / perFile));
}

uint64_t TrackRecorder::spaceNeeded(uint64_t bytes) const {
    // Non-G.726 audio pays one header, each file adds kRecordBytes, and the reserve is always
    // kept. For example, B audio bytes of a one-file codec need B + kVoiceHeaderBytes + 1024 +
    // 65536.
    const uint64_t header = codec_ == CodecType::G726 ? 0 : kVoiceHeaderBytes;
    return bytes + header + kRecordBytes * static_cast<uint64_t>(filesNeeded(bytes)) +
           kReserveBytes;
}

bool TrackRecorder::start(SoundCapture& capture, const RecordingBudget& budget,
                          const std::string& spoolFolder) {
    // Refused while any state of an earlier started recording remains.
    if (running_ || worker_.joinable() || capture_ || encoder_) {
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
    // There must be room for at least one codec block plus the overheads that spaceNeeded adds.
    if (budget.freeBytes < spaceNeeded(CodecBlockBytes(codec_, mode_))) {
        end_ = RecordingEnd::DiskFull;
        error_ = "there is no free space";
        return false;
    }
    rate_ = CodecSampleRate(codec_, mode_);
    encoder_ = std::make_unique<TrackFileEncoder>(codec_, mode_, spoolFolder);
    encoder_->setDurable(true);
    encoder_->keepParts();
    if (!encoder_->start(rate_, &error_)) {
        end_ = RecordingEnd::WriteFailed;
        encoder_.reset();
        return false;
    }
    // What one 100 ms block of PCM and the stream's end can add to the stored audio at most.
    std::unique_ptr<VoiceCodec> coder = MakeVoiceCodec(codec_);
    if (!coder->InitEncoder(static_cast<int>(mode_))) {
        error_ = "the codec cannot encode";
        encoder_.reset();
        return false;
    }
    // A bound on one 100 ms block plus the stream's final flush, which work uses to stop before it
    // overruns.
    blockBound_ = coder->EncodeBound(static_cast<size_t>(rate_) / 10) + coder->EncodeBound(0);
    if (!capture.open(rate_)) {
        end_ = RecordingEnd::DeviceLost;
        error_ = capture.lastError();
        encoder_.reset();
        return false;
    }
    capture_ = &capture;
    running_ = true;
    // capture_ and running_ are set before the thread starts, since work reads them at once.
    worker_ = std::thread([this] { work(); });
    return true;
}

void TrackRecorder::work() {
    // 100 ms a block: the level meter's pace and the granularity of the limits.
    const size_t block = static_cast<size_t>(rate_) / 10;
    std::vector<int16_t> pcm(block);
    const uint64_t blockBound = blockBound_;
    uint64_t unsynced = 0;
    RecordingEnd end = RecordingEnd::Stopped;
    while (!stopAsked_) {
        // Stop before a block that might not fit: what is recorded always can be stored.
        const uint64_t next = encoder_->audioBytes() + blockBound;
        // Checks the size after one more worst-case block against the file count, the single-file
        // size and the free space.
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
            // For example, at 8000 Hz and maxMs 1050 the limit is 8400 samples, so after ten
            // 800-sample blocks the last read asks for 400.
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
        // The abs of -32768 is 32768, so the level is clamped to 32767.
        for (long i = 0; i < got; ++i) peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
        level_ = std::min(peak, 32767);
        unsynced += static_cast<uint64_t>(got);
        // About once a second what was recorded goes to the disk for good.
        const bool syncNow = unsynced >= static_cast<uint64_t>(rate_);
        if (!encoder_->write(pcm.data(), static_cast<size_t>(got), &error_) ||
            (syncNow && !encoder_->sync(&error_))) {
            // errno is read to tell a full disk or quota from other write or sync failures.
            end = errno == ENOSPC || errno == EDQUOT ? RecordingEnd::DiskFull
                                                     : RecordingEnd::WriteFailed;
            writeFailed_ = true;
            break;
        }
        if (syncNow) unsynced = 0;
        // Only samples that were written count toward the duration and the limit.
        samples_ += static_cast<uint64_t>(got);
    }
    capture_->close();
    level_ = 0;
    end_ = end;
    running_ = false;
}

void TrackRecorder::stop() {
    stopAsked_ = true;
    // Repeated calls only set the flag again; the join runs once.
    if (worker_.joinable()) worker_.join();
}

bool TrackRecorder::finish() {
    stop();
    // A second finish repeats the first result without touching the encoder.
    if (finished_) return !writeFailed_;
    finished_ = true;
    if (!encoder_) return false;
    if (!writeFailed_ && !encoder_->finish(&error_)) writeFailed_ = true;
    return !writeFailed_;
}

uint32_t TrackRecorder::durationMs() const {
    if (!encoder_ || writeFailed_) return 0;
    // While recording, the duration comes from the counted samples; after finish, it comes from
    // the encoder.
    return finished_ ? encoder_->durationMs() : elapsedMs();
}

uint64_t TrackRecorder::audioBytes() const { return encoder_ ? encoder_->audioBytes() : 0; }

int TrackRecorder::recordInto(VoiceFolder& folder, const TrackInfo& info) {
    // Only a finished, fully written, non-empty recording is stored.
    if (!finished_ || writeFailed_ || !encoder_ || samples_ == 0) return 0;
    return encoder_->record(folder, info);
}

uint32_t TrackRecorder::elapsedMs() const {
    // For example, 12000 samples at 8000 Hz give 1500 ms.
    return rate_ ? static_cast<uint32_t>(samples_ * 1000 / static_cast<uint64_t>(rate_)) : 0;
}

RecordingDate RecordingDateAt(std::time_t t) {
    std::tm local{};
    // A conversion failure gives a value-initialised date.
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

TrackInfo RecordingInfo(const std::string& titleUtf8, const RecordingDate& date) {
    TrackInfo info;
    info.title1 = Utf8ToStore(titleUtf8);
    info.titleForm = 1;
    tkm::setDate(info, date);
    return info;
}

}  // namespace pd

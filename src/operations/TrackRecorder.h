#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "operations/PackageWriter.h"
#include "storage/TkmRecord.h"
#include "storage/TrackTypes.h"

namespace pd {

class SoundCapture;
class VoiceCodec;
class VoiceFolder;

// Recording a message from a capture device into a new track.
//
// A TrackRecorder captures mono PCM at the codec's rate on its own worker thread and encodes
// it block by block as it comes (the stored audio stays in memory until the recording is
// stored). It stops by itself, keeping what was recorded, when the budget is reached: the
// voice object files the folder can still take (a G.726 track needs one file per 5040
// frames, other codecs one file; ADPCM2 and TRC files hold at most 2 GiB) or the free
// space (the audio, 1024 bytes of records a file and a 64 KiB reserve must fit), or when the
// device fails.
//
// Threads: start, stop, take and the destructor on one thread (the user's); elapsedMs,
// level, end and running may be read from any thread while the worker runs. The capture
// object is not owned and must outlive the recording (stop or destruction joins the worker).

// Why a recording ended.
enum class RecordingEnd {
    Running,
    Stopped,     // stop() was called
    FolderFull,  // no more voice object files (message 10333)
    DiskFull,    // the free space is used up (message 10040)
    DeviceLost,  // the capture device failed (message 10416)
};

// What a recording may use.
struct RecordingBudget {
    int files = 0;           // voice object files the folder can still take
    uint64_t freeBytes = 0;  // free bytes of the file system
    uint32_t maxMs = 0;      // the length asked for (ends as Stopped), 0: until stopped
};

// The budget of a voice folder on a card: files present and the card's free space (through
// volumeProbe()); 999 - the folder's files present, at least 0.
RecordingBudget RecordingBudgetFor(VoiceFolder& folder, const std::string& cardRoot);

// The message id for an end that is not the user's own stop (10333, 10040, 10416); 0 else.
int RecordingEndMessage(RecordingEnd end);

class TrackRecorder {
public:
    TrackRecorder(CodecType codec, RecordingMode mode);
    ~TrackRecorder();
    TrackRecorder(const TrackRecorder&) = delete;
    TrackRecorder& operator=(const TrackRecorder&) = delete;

    // Opens the capture at the codec's rate and starts the worker. False (nothing started)
    // when the codec has no such mode or cannot encode, the budget has no room for one file
    // (end() FolderFull or DiskFull), or the device cannot be opened (end() DeviceLost); the
    // reason is in error().
    bool start(SoundCapture& capture, const RecordingBudget& budget);
    // Asks the worker to end and waits for it; the capture is closed. Idempotent.
    void stop();
    // After stop: the recorded track (the encoder's last block flushed), empty audio when
    // nothing was captured. The recorder cannot be started again.
    EncodedTrack take();

    bool running() const { return running_; }
    uint32_t elapsedMs() const;
    // Peak level of the last captured block, 0..32767.
    int level() const { return level_; }
    RecordingEnd end() const { return end_; }
    const std::string& error() const { return error_; }
    int sampleRate() const { return rate_; }

private:
    void work();
    // The stored bytes' need in free space with bytes of audio.
    uint64_t spaceNeeded(uint64_t bytes) const;
    int filesNeeded(uint64_t bytes) const;

    CodecType codec_;
    RecordingMode mode_;
    int rate_ = 0;
    RecordingBudget budget_;
    SoundCapture* capture_ = nullptr;
    std::unique_ptr<VoiceCodec> coder_;
    std::thread worker_;
    std::atomic<bool> stopAsked_{false};
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> samples_{0};
    std::atomic<int> level_{0};
    std::atomic<RecordingEnd> end_{RecordingEnd::Running};
    std::string error_;
    std::vector<uint8_t> audio_;  // the worker's until it ends
};

// Stores a recording as a new track at the end of the folder: titleUtf8 as its first title,
// the date fields of *date (a local time), through RecordTrack. Returns the track's first
// MOB number, 0 when it could not be stored (nothing recorded, or a file could not be
// written).
using RecordingDate = tkm::RecordDate;
// The local date and time of t (now when not given); all zero when it cannot be converted.
RecordingDate RecordingDateAt(std::time_t t);
RecordingDate RecordingDateNow();
// "2026-12-15 23:57": the default title of a recording made at date.
std::string RecordingTitle(const RecordingDate& date);
int StoreRecording(VoiceFolder& folder, CodecType codec, RecordingMode mode,
                   const std::string& titleUtf8, const RecordingDate& date,
                   const EncodedTrack& track);

}  // namespace pd

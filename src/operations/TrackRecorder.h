#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "storage/TkmRecord.h"
#include "storage/TrackTypes.h"

namespace pd {

class SoundCapture;
class TrackFileEncoder;
class VoiceCodec;
class VoiceFolder;

// Recording a message from a capture device into a new track.
//
// A TrackRecorder captures mono PCM at the codec's rate on its own worker thread, encodes it
// block by block as it comes and writes the blocks straight into voice object files in a
// spool folder (TrackFileEncoder in durable mode: synced about once a second), so memory does
// not grow with the recording and a crash or a power cut keeps what was recorded up to the
// last sync (for a store, the spool is a RecordingSpool that RecoverRecordings turns into a
// track). It stops by itself, keeping what was recorded, when the budget is reached: the
// voice object files the folder can still take (a G.726 track needs one file per 5040
// frames, other codecs one file; ADPCM2 and TRC files hold at most 2 GiB) or the free
// space (the audio, 1024 bytes of records a file and a 64 KiB reserve must fit), or when the
// device fails or the spool cannot be written.
//
// Threads: start, stop, finish, recordInto and the destructor on one thread (the user's);
// elapsedMs, level, end and running may be read from any thread while the worker runs. The
// capture object is not owned and must outlive the recording (stop or destruction joins the
// worker). The part files are never removed by the recorder: they belong to the spool.

// Why a recording ended.
enum class RecordingEnd {
    Running,
    Stopped,      // stop() was called, or the length asked for was reached
    FolderFull,   // no more voice object files (message 10333)
    DiskFull,     // the free space is used up (message 10040)
    DeviceLost,   // the capture device failed (message 10416)
    WriteFailed,  // the spool could not be written (message 10515); what reached it stays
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

// The message id for an end that is not the user's own stop (10333, 10040, 10416, 10515);
// 0 else.
int RecordingEndMessage(RecordingEnd end);

class TrackRecorder {
public:
    TrackRecorder(CodecType codec, RecordingMode mode);
    ~TrackRecorder();
    TrackRecorder(const TrackRecorder&) = delete;
    TrackRecorder& operator=(const TrackRecorder&) = delete;

    // Opens the capture at the codec's rate and starts the worker, which writes the voice
    // object files into spoolFolder (an existing, empty folder on the file system of the
    // folder the track goes to). False (nothing started) when the codec has no such mode or
    // cannot encode, the budget has no room for one file (end() FolderFull or DiskFull), the
    // spool cannot be written (WriteFailed) or the device cannot be opened (end()
    // DeviceLost); the reason is in error().
    bool start(SoundCapture& capture, const RecordingBudget& budget,
               const std::string& spoolFolder);
    // Asks the worker to end and waits for it; the capture is closed. Idempotent.
    void stop();
    // After stop: ends the coded stream (the encoder's last block written, the last part
    // file synced and closed). False when the spool could not be written (then what reached
    // it in whole blocks is still the recording). Idempotent.
    bool finish();
    // After finish: the exact length of what was captured (0 when the spool failed: the
    // length then follows from the whole blocks on disk) and the stored audio bytes.
    uint32_t durationMs() const;
    uint64_t audioBytes() const;
    // After finish: whether anything was captured.
    bool captured() const { return samples_ > 0; }
    // After finish, for a recording into a package: moves the part files into the folder
    // and records them at its end (TrackFileEncoder::record). The MOB number of the track's
    // first file, 0 on failure.
    int recordInto(VoiceFolder& folder, const TrackInfo& info);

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
    uint64_t blockBound_ = 0;
    SoundCapture* capture_ = nullptr;
    std::unique_ptr<TrackFileEncoder> encoder_;  // the worker's while it runs
    std::thread worker_;
    std::atomic<bool> stopAsked_{false};
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> samples_{0};
    std::atomic<int> level_{0};
    std::atomic<RecordingEnd> end_{RecordingEnd::Running};
    std::string error_;
    bool finished_ = false;
    bool writeFailed_ = false;
};

using RecordingDate = tkm::RecordDate;
// The local date and time of t (now when not given); all zero when it cannot be converted.
RecordingDate RecordingDateAt(std::time_t t);
RecordingDate RecordingDateNow();
// "2026-12-15 23:57": the default title of a recording made at date.
std::string RecordingTitle(const RecordingDate& date);
// The track record fields a recording starts from: titleUtf8 as its first title (in the
// store's code page), title form 1, the date fields of date (a local time).
TrackInfo RecordingInfo(const std::string& titleUtf8, const RecordingDate& date);

}  // namespace pd

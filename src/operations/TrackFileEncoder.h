#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/StreamResampler.h"
#include "storage/TrackTypes.h"

namespace pd {

class VoiceCodec;
class VoiceFolder;

// Encodes one track as its PCM arrives, straight into its stored voice object file(s), so
// that a recording of any length is packed in bounded memory: the samples are resampled to
// the mode's rate (StreamResampler), coded block by block and appended to part files in a
// spool folder: one file with the 512-byte header for ADPCM2 and TRC; for G.726 a new file
// every kMaxG726FramesPerFile frames (the chain of PackageWriter.h). record() then moves the
// parts into a voice folder and records them exactly as RecordTrack records an EncodedTrack
// of the same audio, so the stored files and records are the same byte for byte whichever
// way a track was coded, and whatever pieces the PCM came in.
// Durable mode (setDurable before start, for recordings): each part file and its folder entry
// are synced when the part is made and when it is closed, and sync() writes and syncs what
// was coded so far, so a power cut loses at most what came after the last sync.
// Contract: one thread at a time; one track per object; start, write..., finish, then record.
// Part files not recorded are removed by the destructor unless keepParts() was called.
class TrackFileEncoder {
public:
    // spoolFolder: an existing folder on the same file system as the voice folders that
    // record() will move the parts into.
    TrackFileEncoder(CodecType codec, RecordingMode mode, std::string spoolFolder);
    ~TrackFileEncoder();
    TrackFileEncoder(const TrackFileEncoder&) = delete;
    TrackFileEncoder& operator=(const TrackFileEncoder&) = delete;

    // inputRate: the sample rate (Hz) of the PCM to come. False with a reason in *error when
    // the codec has no such mode, cannot be started (TRC library missing: "Can't load
    // trc.dll" shown), the rate cannot be resampled or the spool cannot be written.
    bool start(int inputRate, std::string* error);
    // Codes count mono samples at the input rate. False with a reason in *error on a
    // resampler failure or when a part file cannot be written.
    bool write(const int16_t* samples, size_t count, std::string* error);
    // Ends the stream: the resampler's and the coder's rest, the last part file closed.
    bool finish(std::string* error);
    // Writes what was coded so far to the open part file and, in durable mode, syncs it.
    // False with a reason in *error (errno kept) when it cannot be written.
    bool sync(std::string* error);

    void setDurable(bool on) { durable_ = on; }
    // The part files stay when this object ends (they belong to a recording's spool).
    void keepParts() { keepParts_ = true; }

    // After finish: the duration of the resampled audio, rounded down to a millisecond, and
    // the stored audio bytes of all parts (without headers).
    uint32_t durationMs() const;
    uint64_t audioBytes() const { return audioBytes_; }

    // Moves the finished parts into the folder under free MOB numbers (protected once there)
    // and records them at the end of its playlist, with info's titles, title form and date
    // (codec, mode, sizes, duration, kind and link set here, as RecordTrack sets them).
    // Returns the MOB number of the track's first file; 0 when a file cannot be moved in or
    // no number is free (parts moved so far stay).
    int record(VoiceFolder& folder, const TrackInfo& info);

private:
    struct Part {
        std::string path;
        uint64_t bytes = 0;  // audio bytes, without the header
    };
    bool openPart(std::string* error);
    bool closePart(std::string* error);
    bool append(const uint8_t* bytes, size_t count, std::string* error);
    bool putRaw(const uint8_t* bytes, size_t count, std::string* error);
    bool flushBuffer(std::string* error);

    CodecType codec_;
    RecordingMode mode_;
    std::string spool_;
    bool g726_ = false;
    uint64_t perPart_ = 0;  // audio bytes a part holds at most (G.726), 0 for no limit
    std::unique_ptr<VoiceCodec> coder_;
    StreamResampler resampler_;
    std::vector<int16_t> resampled_;
    std::vector<uint8_t> coded_;
    std::vector<uint8_t> buffer_;  // bytes of the open part not yet written
    int fd_ = -1;
    std::vector<Part> parts_;
    uint64_t samples_ = 0;  // at the mode's rate
    uint64_t audioBytes_ = 0;
    int rate_ = 0;
    bool finished_ = false;
    bool durable_ = false;
    bool keepParts_ = false;
};

}  // namespace pd

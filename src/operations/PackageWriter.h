#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/TrackTypes.h"

namespace pd {

class TrackFileEncoder;
class VoiceCard;
class VoiceFolder;
class WavReader;

// Making voice packages (.QKX) from PCM: each track is encoded in one codec and mode, stored
// in a fresh SD-Voice tree under a "QX2MAIL" top folder through VoiceFolder, and the tree is
// zipped.
//
// Stored forms: ADPCM2 and TRC tracks are one voice object file, the 512-byte header and
// then the codec's blocks (headerBytes 512, dataBytes the audio bytes). G.726 tracks have no
// header; a track longer than one file can describe (5040 frames) becomes a chain of files
// of at most 5040 frames each: kinds first, middle..., last, linked in order and standing
// together in the playlist. Every record describes its own file (its data bytes, and as its
// duration its frames x 100 ms), except that the first record's duration is the whole
// track's, as the track list and the playlist totals read it there.

// Whether the codec has the mode: ADPCM2 HQ, SP, LP; TRC HQ, SP, FQ; G.726 SP, LP.
bool CodecHasMode(CodecType codec, RecordingMode mode);

// The header of ADPCM2 and TRC voice object files for this codec and mode.
std::array<uint8_t, kVoiceHeaderBytes> VoiceObjectHeader(CodecType codec, RecordingMode mode);

// Frames of one G.726 voice object file at most.
constexpr uint32_t kMaxG726FramesPerFile = 5040;

// Stored audio of one track (the blocks, without any file header) and its duration.
struct EncodedTrack {
    std::vector<uint8_t> audio;
    uint32_t durationMs = 0;
};

// Encodes samples at sampleRate Hz for the codec and mode (resampled to the mode's rate
// first). The duration is that of the resampled samples, rounded down to a millisecond.
// False when the codec has no such mode, the codec cannot be started (TRC library missing:
// "Can't load trc.dll" shown) or resampling fails.
bool EncodeTrack(CodecType codec, RecordingMode mode, const int16_t* samples, size_t count,
                 int sampleRate, EncodedTrack& out);

// Stores an encoded track at the end of the folder's playlist: writes its voice object
// file(s) under free MOB numbers (protected after writing) and records each through the
// folder. info gives the titles, title form and date; codec, mode, sizes, duration, kind and
// link are set here. Returns the MOB number of the track's first file, 0 when a file cannot
// be written or no number is free (files written so far stay).
// Contract: user-interface thread (the folder's).
int RecordTrack(VoiceFolder& folder, CodecType codec, RecordingMode mode, const TrackInfo& info,
                const EncodedTrack& track);

// What RecordTrack and TrackFileEncoder::record share: records a track whose stored audio is
// in partBytes.size() files (more than one for a G.726 chain only), partBytes[i] audio bytes
// each, at the end of the folder's playlist. For each file in order it takes the first free
// MOB number and calls place(i, path of that number's voice file), which must put the file
// there (false: stop); then records it and links it to the one before. Returns the first
// MOB number, 0 on failure (files placed so far stay).
int RecordTrackFiles(VoiceFolder& folder, CodecType codec, RecordingMode mode,
                     const TrackInfo& info, uint32_t durationMs,
                     const std::vector<uint64_t>& partBytes,
                     const std::function<bool(size_t, const std::string&)>& place);

// Writes every file and folder below root (a folder path) into a new ZIP archive at zipPath,
// named relative to root with '/' separators, folders first, in name order. Files get the
// permissions 0644 and folders 0755 in the archive. Voice object files (MOBnnn.VM1) are
// stored without compression (they are coded audio), every other file is deflated. False with a reason in *error.
bool ZipTree(const std::string& root, const std::string& zipPath, std::string* error);

// One package being made. begin() makes a private working folder holding the tree
// QX2MAIL/SD_VOICE/SD_VC001 and a spool; addTrack and addWavTrack encode one track as its
// samples come (TrackFileEncoder: bounded memory for any length) and record it; finish
// zips the tree to the output path. The working folder is removed by the destructor.
// Contract: one thread; one package per object.
class PackageWriter {
public:
    PackageWriter(CodecType codec, RecordingMode mode);
    ~PackageWriter();
    PackageWriter(const PackageWriter&) = delete;
    PackageWriter& operator=(const PackageWriter&) = delete;

    bool begin(std::string* error);
    // Returns the track's first MOB number, 0 on failure (reason in *error).
    int addTrack(const TrackInfo& info, const int16_t* samples, size_t count, int sampleRate,
                 std::string* error);
    // The same for the samples that an opened WAV reader has left, read a piece at a time;
    // a read that fails midway fails the track.
    int addWavTrack(const TrackInfo& info, WavReader& wav, std::string* error);
    bool finish(const std::string& outPath, std::string* error);

    // The card root of the tree being made (".../QX2MAIL/"), empty before begin().
    const std::string& treeRoot() const { return treeRoot_; }
    VoiceFolder* folder() const { return folder_; }

private:
    int recordTrack(TrackFileEncoder& encoder, const TrackInfo& info, std::string* error);

    CodecType codec_;
    RecordingMode mode_;
    std::string workFolder_;
    std::string spool_;
    std::string treeRoot_;
    std::unique_ptr<VoiceCard> card_;
    VoiceFolder* folder_ = nullptr;
};

}  // namespace pd

#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/TrackTypes.h"

namespace pd {

// Where a recording into a store lives until it is a track, so that a crash, a kill or a
// power cut never loses what was recorded.
//
// Layout: "<card root>.pocketdeck-recordings/<pid>-XXXXXX/" on the card itself (the same file
// system as its voice folders) holds "recording.txt", the manifest (the voice folder's number,
// codec, mode, titles, title form and date), and the voice object files as they are being
// written, "part1.vm1", "part2.vm1"... (ADPCM2 and TRC: one file with the 512-byte header;
// G.726: one file a 5040 frames, the chain of PackageWriter.h). The folder is outside
// SD_VOICE, so check and repair never see it and no other writer takes its names.
//
// A spool is owned by the process that holds an exclusive flock on its manifest: the recorder
// from create() until the track is committed or the spool removed, and a recovery from
// adopt(). The kernel drops the lock with the process, so a killed recording can be adopted
// at once, while a running one is never taken from its recorder.
//
// Durability: the manifest and the folder entries are synced when made; the recorder syncs
// the part files about once a second (TrackFileEncoder's durable mode). After a power cut a
// part holds what was synced, possibly with a cut-off block at its end; parts() measures
// whole blocks only.
//
// Contract: one thread at a time; failures return false / nullptr with a reason in *error
// and leave nothing behind.
class RecordingSpool {
public:
    // A part file and the audio it holds in whole blocks (without a header).
    struct Part {
        std::string path;
        uint64_t audioBytes = 0;
    };

    // The folder that holds every spool of a card ("<root>.pocketdeck-recordings").
    static std::string spoolRoot(const std::string& cardRoot);

    // Makes a new spool for a recording into voice folder folderNumber of the card; info
    // gives the titles, the title form and the date (store bytes).
    static std::unique_ptr<RecordingSpool> create(const std::string& cardRoot, int folderNumber,
                                                  CodecType codec, RecordingMode mode,
                                                  const TrackInfo& info, std::string* error);
    // Takes over the spool at path left by a recording that no longer runs. nullptr when a
    // living recorder still holds it, or when it is no spool (no readable manifest: *error
    // says so, and the caller may remove the folder).
    static std::unique_ptr<RecordingSpool> adopt(const std::string& path, std::string* error);

    ~RecordingSpool();  // lets the lock go; the files stay until remove()
    RecordingSpool(const RecordingSpool&) = delete;
    RecordingSpool& operator=(const RecordingSpool&) = delete;

    const std::string& path() const { return path_; }
    int folderNumber() const { return folderNumber_; }
    CodecType codec() const { return codec_; }
    RecordingMode mode() const { return mode_; }
    // The titles, title form and date the recording was begun with.
    const TrackInfo& info() const { return info_; }

    // The part files in chain order, each measured on disk and cut to whole blocks; a part
    // without one whole block ends the list (nothing after it can belong to the track).
    std::vector<Part> parts() const;
    // Removes the part files, the manifest and the folder (and the spool root when empty).
    void remove();

private:
    RecordingSpool() = default;
    bool writeManifest(std::string* error);
    bool readManifest(std::string* error);

    std::string path_;
    int lockFd_ = -1;
    int folderNumber_ = 1;
    CodecType codec_ = CodecType::G726;
    RecordingMode mode_ = RecordingMode::SP;
    TrackInfo info_;
};

// Syncs a folder's entries (after a file in it was made, renamed or removed); false on failure.
bool SyncFolder(const std::string& folder);

}  // namespace pd

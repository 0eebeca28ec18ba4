#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "storage/ManagementSnapshot.h"
#include "storage/TrackHolder.h"

namespace pd {

class ProgressPort;

// Copies one whole track (a single file or a chain) from one voice folder into another under
// new MOB numbers, recording each file in the destination as it lands. Before it starts it
// keeps a safety copy of the destination's management files in memory (ManagementSnapshot:
// the playlist, the track file's length and the old bytes of each record it is about to
// write); when that copy cannot be made the track is refused before anything changes. When a
// file cannot be copied or recorded, when the destination runs out of numbers, or when the
// user cancels, it removes the files it made and puts the management files back, byte for
// byte.
// Contract: user-interface thread only; one transfer at a time. Messages go through the
// message port (10333 no free number, 10015 a management file could not be restored).
class TrackMover {
public:
    static TrackMover& instance();
    TrackMover();

    // The destination holder arrives with its MOB number chosen (the destination folder's
    // firstFreeNumber) and its info copied from the source track. Returns 1 on success (the
    // destination holder then names the last file written), 0 after undoing everything.
    // progress may be nullptr; it is used only when showProgress is true.
    int transferTrack(TrackHolder& source, TrackHolder& destination, ProgressPort* progress,
                      bool showProgress);

    // With on, the source's voice files are renamed into the destination instead of copied
    // where the file system allows (else copied as usual): for a source that is thrown away
    // afterwards, such as an unpacked package. Its files are then gone from the source, also
    // when the track fails.
    void moveSourceFiles(bool on) { moveSources_ = on; }

    // Size of one copy step.
    static constexpr size_t kChunkBytes = 65536;

    // The folder earlier versions kept their safety copies in; removed at construction and
    // never made again.
    const std::string& safetyFolder() const { return safetyFolder_; }

private:
    bool transferFile(const TrackHolder& source, const TrackHolder& destination, TrackKind kind);
    bool copyBytes(const std::string& from, const std::string& to);
    void undo();

    uint64_t bytesTotal_ = 0;
    uint64_t bytesDone_ = 0;
    ProgressPort* progress_ = nullptr;
    std::array<std::string, 999> created_;
    std::string destinationPath_;
    std::string safetyFolder_;
    ManagementSnapshot safetyCopy_;
    FolderInterface* destination_ = nullptr;
    bool showProgress_ = false;
    bool moveSources_ = false;
    int fileIndex_ = 0;
};

}  // namespace pd

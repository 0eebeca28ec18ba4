#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "storage/TrackHolder.h"

namespace pd {

class ProgressPort;

// Copies one whole track (a single file or a chain) from one voice folder into another under
// new MOB numbers, recording each file in the destination as it lands. Before it starts it
// keeps a safety copy of the destination's management files; when a file cannot be copied or
// recorded, when the destination runs out of numbers, or when the user cancels, it removes
// the files it made and puts the management files back, byte for byte.
// When the safety copy cannot be made (a full working folder), nothing is copied: the
// transfer is refused with the working folder's message (ReportWorkingFolderError).
// Contract: user-interface thread only; one transfer at a time. Messages go through the
// message port (10333 no free number, 10015 a management file could not be restored, the
// system error of a voice file that could not be copied: 10040 for a full card).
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

    // Size of one copy step.
    static constexpr size_t kChunkBytes = 65536;

    const std::string& safetyFolder() const { return safetyFolder_; }

private:
    bool transferFile(const TrackHolder& source, const TrackHolder& destination, TrackKind kind);
    bool makeSafetyCopy();  // false (errno set) when a copy could not be made
    void undo();

    uint64_t bytesTotal_ = 0;
    uint64_t bytesDone_ = 0;
    ProgressPort* progress_ = nullptr;
    std::array<std::string, 999> created_;
    std::string destinationPath_;
    std::string safetyFolder_;
    FolderInterface* destination_ = nullptr;
    bool showProgress_ = false;
    int fileIndex_ = 0;
};

}  // namespace pd

/*
 * Reads a G.726 track that may span several linked voice files. Setup fixes the frame size and
 * byte rate from the mode and resets the chain state. SeekMs, and OpenAt through it, turns a time
 * into a byte offset, and walkTo opens the link holding that offset. ReadBlock reads up to one
 * frame from the current link and walks on to the next link when this one is used up.
 * runningTotal_ and leftInLink_, set by walkTo, tell ReadBlock where the next link begins and how
 * much of the current one is left.
 */
#include "audio/G726TrackStream.h"

#include <algorithm>

#include "base/ErrorReport.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace pd {

uint32_t G726TrackStream::Setup(const TrackHolder& track) {
    track_ = track;
    sampleRate_ = 8000;
    if (track.info.mode == RecordingMode::LP) {
        blockSize_ = 204;
        byteRate_ = 2040;
    } else {
        blockSize_ = 404;
        byteRate_ = 4040;
    }
    firstMob_ = track.mob;
    currentMob_ = 0;
    runningTotal_ = 0;
    leftInLink_ = 0;
    path_ = voiceFilePath(track.folder ? track.folder->folderPath() : std::string(), track.mob);
    limit_ = track.info.fileBytes;
    return sampleRate_;
}

bool G726TrackStream::OpenAt(uint32_t ms) {
    return SeekMs(ms);
}

bool G726TrackStream::SeekMs(uint32_t ms) {
    const int64_t offset = BlockOffsetForMs(ms);
    // An offset equal to the limit is allowed; ReadBlock then finds the end.
    if (offset > limit_) return false;
    position_ = offset;
    return walkTo(offset);
}

bool G726TrackStream::walkTo(int64_t b) {
    if (!track_.folder) return false;
    int mob = firstMob_;
    int64_t total = 0;
    TrackBasics link;
    for (int links = 0;; ++links) {
        if (links >= kMaxChainLinks) {
            ReportText("Link ptr error\n");
            return false;
        }
        track_.folder->readBasic(mob, link);
        const int64_t size = link.dataBytes;
        if (b < size) break;
        total += size;
        b -= size;
        const int next = track_.folder->nextFileOf(mob);  // only a first or middle file links on
        if (next == 0) return false;
        mob = next;
    }
    const std::string path = voiceFilePath(track_.folder->folderPath(), mob);
    if (!openFile(path)) {
        ReportError(10058);
        return false;
    }
    // headerBytes skips the link's file header before the audio.
    if (!seekFile(static_cast<int64_t>(link.headerBytes) + b)) return false;
    path_ = path;
    currentMob_ = mob;
    // The track offset where the next link starts, which ReadBlock walks to.
    runningTotal_ = total + link.dataBytes;
    leftInLink_ = link.dataBytes - b;
    return true;
}

int G726TrackStream::ReadBlock(uint8_t* buffer) {
    // Walking to runningTotal_ skips the current link whole and opens the next one at its start.
    if (leftInLink_ <= 0 && !walkTo(runningTotal_)) return 0;
    // A link with 100 bytes left and 204-byte frames yields a short 100-byte block.
    const int want = static_cast<int>(std::min<int64_t>(blockSize_, leftInLink_));
    const int got = readFile(buffer, want);
    if (got <= 0) return 0;
    leftInLink_ -= got;
    position_ += got;
    return got;
}

}  // namespace pd

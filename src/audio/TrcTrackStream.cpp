/*
 * Sets up TRC track streams: the rate, block size and byte rate for the track's mode, the file
 * from its folder and MOB number, and its fileBytes as the length limit.
 */
#include "audio/TrcTrackStream.h"

#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace pd {

uint32_t TrcTrackStream::Setup(const TrackHolder& track) {
    track_ = track;
    switch (track.info.mode) {
        case RecordingMode::SP:
            sampleRate_ = 8000;
            blockSize_ = 528;
            byteRate_ = 548.5677083333334;
            break;
        case RecordingMode::FQ:
            sampleRate_ = 8000;
            blockSize_ = 512;
            byteRate_ = 914.2857142857142;
            break;
        default:
            sampleRate_ = 12000;
            blockSize_ = 512;
            byteRate_ = 1828.5714285714287;
            break;
    }
    // Without a folder, the path is built from an empty folder path.
    path_ = voiceFilePath(track.folder ? track.folder->folderPath() : std::string(), track.mob);
    limit_ = track.info.fileBytes;
    return sampleRate_;
}

}  // namespace pd

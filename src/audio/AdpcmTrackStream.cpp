/*
 * Prepares a one-file ADPCM2 track: Setup picks the sample rate and stored byte rate from the
 * recording mode, points path_ at the track's voice file, bounds reading at dataBytes and returns
 * the sample rate.
 */
#include "audio/AdpcmTrackStream.h"

#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace pd {

uint32_t AdpcmTrackStream::Setup(const TrackHolder& track) {
    track_ = track;
    // The block is 512 bytes in every mode; only the rates differ.
    blockSize_ = 512;
    switch (track.info.mode) {
        case RecordingMode::LP:
            sampleRate_ = 6400;
            byteRate_ = 1606.2745098039215;
            break;
        case RecordingMode::SP:
            sampleRate_ = 8000;
            byteRate_ = 4015.6862745098038;
            break;
        default:
            sampleRate_ = 16000;
            byteRate_ = 8031.3725490196075;
            break;
    }
    // A track with no folder passes an empty folder path.
    path_ = voiceFilePath(track.folder ? track.folder->folderPath() : std::string(), track.mob);
    limit_ = track.info.dataBytes;
    return sampleRate_;
}

}  // namespace pd

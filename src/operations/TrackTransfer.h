#pragma once

#include "operations/TransferLimits.h"
#include "storage/TrackHolder.h"

namespace pd {

class ProgressPort;
class TrackClipboard;
class VoiceCard;

// Runs transfer batches: copies tracks into one destination voice folder, one after the
// other, each first admitted against the destination's limits and free space (questions and
// refusals through the message port), then copied with TrackMover (which undoes a track it
// cannot finish). Tracks always keep their codec. Tracks transferred before a refusal, a
// failure or a cancellation stay in the destination; nothing is rolled back.
//
// Progress: beginProgress opens the port in percent mode (message 10330, percent 0..100,
// items 0..N); per track the percent goes 0 -> 100 (inside TrackMover by bytes) and the item
// to i; after the last track the item is N. Cancellation is polled after the admission and
// after the copy of each track (and inside the copy). After each track the batch pauses
// 100 ms through pauseForDisplay (no pause unless a hook is installed).
//
// Contract: user-interface thread only; one batch at a time. The progress port is not owned
// and may be nullptr (nothing shown, never cancelled). Free space, drive kind and write
// protection come from volumeProbe().
class TrackTransfer {
public:
    static TrackTransfer& instance();

    // Opens progress for a batch of n tracks (see above); progress may be nullptr.
    void beginProgress(ProgressPort* progress, int n);
    void endProgress();
    ProgressPort& progress();

    // Both batches hold the destination's playlist writes (FolderInterface::holdWrites): the
    // playlist is written every kTracksPerFlush tracks and once at the end, however the batch
    // ends; a playlist that cannot be written makes the batch fail. A track that fails is
    // still undone whole, the held playlist included.
    static constexpr int kTracksPerFlush = 100;

    // The clipboard's tracks into destination.folder (destination.rootPath names its card).
    // Title 10454 and message 10455. Returns 1 when every track was transferred, 0 when one
    // was refused or failed, or the user cancelled (progress is then closed).
    int pasteBatch(TrackClipboard& clipboard, TrackHolder& destination, VoiceCard& destinationCard);

    // The tracks at play-order positions 0..n-1 of source.folder into destination.folder.
    // The source is a scratch copy (an unpacked package): its voice files are moved into the
    // destination where the file system allows (TrackMover::moveSourceFiles).
    // Counts the codec families itself. Returns 1 when the batch ran to its end, 0 at the
    // first refused or failed track or after a cancellation. lastImportCount() tells how many
    // tracks arrived.
    int importBatch(TrackHolder& source, TrackHolder& destination, VoiceCard& sourceCard,
                    VoiceCard& destinationCard, int n);
    int lastImportCount() const { return count_; }

    // Admission of the track in source (its info read) into destination.folder under limits:
    // files needed E (1 for codecs 1 and 4, else the track's file count) plus the files
    // present D must stay below 1000 (10333); on a removable card a folder reaching 100 files
    // with ADPCM tracks in the batch asks once (10335 only ADPCM, 10338 mixed), and a card
    // reaching 999 tracks asks once (10340); the free bytes must exceed E * 1024 + fileBytes
    // (10040); the destination's first free number (10333 when none) becomes destination.mob.
    // Returns 1 admitted, 0 refused.
    int admit(TransferLimits& limits, TrackHolder& source, TrackHolder& destination);

    // Files a track needs in the destination (E above).
    static int filesNeeded(TrackHolder& source);

private:
    enum class Step { Done, Refused, Cancelled, CopiedThenCancelled };
    // One track: admission, copy, cancellation polls, progress and the pause.
    Step transferOne(TransferLimits& limits, TrackHolder& source, TrackHolder& destination);
    TransferLimits makeLimits(VoiceCard& card, int adpcm, int g726, int trc);
    int pasteTracks(TrackClipboard& clipboard, TrackHolder& destination, VoiceCard& destinationCard);
    int importTracks(TrackHolder& source, TrackHolder& destination, VoiceCard& destinationCard,
                     int n);
    // After each track that arrived: writes the held playlist every kTracksPerFlush tracks.
    bool trackArrived(FolderInterface& destination);

    int sinceFlush_ = 0;

    ProgressPort* progress_ = nullptr;
    int count_ = 0;
};

}  // namespace pd

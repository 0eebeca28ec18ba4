/*
 * Holds the single program-wide track clipboard. copy resets it and fills a fixed array of track
 * identities from the selected rows, reading each through the one source holder. It also tallies
 * three codecs. paste checks that the destination card is writable, then hands the whole clipboard
 * to the TrackTransfer batch between its progress calls, and resets it. The holder's mob and info
 * are overwritten for each copied track, so after copy they describe the last one.
 */
#include "operations/TrackClipboard.h"

#include "base/ErrorReport.h"
#include "operations/TrackSelection.h"
#include "operations/TrackTransfer.h"
#include "operations/UndoStore.h"
#include "operations/VolumeProbe.h"
#include "storage/VoiceCard.h"

namespace pd {

TrackClipboard& TrackClipboard::instance() {
    static TrackClipboard clipboard;
    return clipboard;
}

void TrackClipboard::reset() {
    count_ = 0;
    sourceHolder_.reset();
    items_.fill(TrackIdentity{});
}

int TrackClipboard::copy(const TrackSelection& selection, VoiceCard& card, VoiceFolder& folder) {
    // Reset comes first so that a copy with nothing selected leaves an empty clipboard rather than
    // the previous content.
    reset();
    sourceHolder_ = std::make_unique<TrackHolder>();
    sourceHolder_->rootPath = card.rootPath();
    sourceHolder_->folder = &folder;
    sourceCard_ = &card;
    sourceFolderNumber_ = folder.number();
    sourceCardPath_ = card.rootPath();
    adpcm_ = g726_ = trc_ = 0;

    const int selected = selection.selectedCount();
    if (selected <= 0) {
        sourceHolder_.reset();
        return 0;
    }
    // Rows past kMaxItems are dropped without notice: with 1200 rows selected, 999 are recorded
    // and the result is still 1.
    for (int i = 0; i < selected && count_ < kMaxItems; ++i) {
        int position = selection.selectedAt(i).position;
        TrackHolder& holder = *sourceHolder_;
        holder.mob = folder.numberAt(position);
        folder.readInfo(holder.mob, holder.info);
        items_[static_cast<size_t>(count_++)] = identityOf(folder, holder.mob);
        switch (holder.info.codec) {
            case CodecType::Adpcm2:
                ++adpcm_;
                break;
            case CodecType::G726:
                ++g726_;
                break;
            case CodecType::Trc:
                ++trc_;
                break;
            default:
                break;
        }
    }
    return 1;
}

int TrackClipboard::paste(VoiceCard& destinationCard, VoiceFolder& destinationFolder,
                          ProgressPort* progress) {
    if (volumeProbe().isReadOnly(destinationCard.rootPath())) {
        ReportError(10044);
        return 0;
    }
    // The undo point goes when the paste commits a change to the store (UndoStore listens).
    TrackTransfer& transfer = TrackTransfer::instance();
    TrackHolder destination{destinationCard.rootPath(), &destinationFolder, 0, {}};
    transfer.beginProgress(progress, count_);
    int result = transfer.pasteBatch(*this, destination, destinationCard);
    transfer.endProgress();
    // The reset runs whatever the batch returned, so after a failed paste there is nothing left to
    // paste again.
    reset();
    return result;
}

}  // namespace pd

/*
 * Copies tracks one by one into a single destination voice folder. pasteBatch and importBatch each
 * hold the destination's playlist writes, reset the flush counter and hand off to pasteTracks or
 * importTracks. Those loops run every track through transferOne, which admits it against a
 * TransferLimits built once per batch and then copies it with TrackMover. The progress port set by
 * beginProgress is shared by every step until endProgress clears it, so beginProgress should come
 * before a batch and endProgress after it. count_ and sinceFlush_ are per-batch state on the
 * singleton.
 */
#include "operations/TrackTransfer.h"

#include "base/ErrorReport.h"
#include "base/Ports.h"
#include "base/ProgressPort.h"
#include "operations/DisplayPause.h"
#include "operations/NullProgress.h"
#include "operations/TrackClipboard.h"
#include "operations/VolumeProbe.h"
#include "operations/StoreWriteScope.h"
#include "storage/TrackMover.h"
#include "storage/VoiceCard.h"

namespace pd {

namespace {
// Stands in whenever progress_ is null, so no step has to check for a missing port.
NullProgress noProgress;
constexpr int kTrackPauseMs = 100;
}  // namespace

TrackTransfer& TrackTransfer::instance() {
    static TrackTransfer transfer;
    return transfer;
}

ProgressPort& TrackTransfer::progress() {
    return progress_ ? *progress_ : noProgress;
}

void TrackTransfer::beginProgress(ProgressPort* progress, int n) {
    progress_ = progress;
    // Read only after progress_ is assigned, so p is the new port, or the null one when nullptr
    // was passed.
    ProgressPort& p = this->progress();
    p.create(true);
    p.setMessage(loadString(10330));
    p.setPercentRange(0, 100);
    p.setItemRange(0, n);
}

void TrackTransfer::endProgress() {
    progress().close();
    progress_ = nullptr;
}

TransferLimits TrackTransfer::makeLimits(VoiceCard& card, int adpcm, int g726, int trc) {
    TransferLimits limits;
    limits.card = &card;
    limits.driveKind = volumeProbe().driveKind(card);
    limits.cardPath = card.rootPath();
    limits.requestedCodec = TransferLimits::kKeepCodec;
    limits.adpcmCount = adpcm;
    limits.g726Count = g726;
    limits.trcCount = trc;
    return limits;
}

int TrackTransfer::filesNeeded(TrackHolder& source) {
    // Adpcm1 and Trc2 tracks take a single file; every other codec takes as many files as the
    // source folder reports for the track's MOB number.
    if (source.info.codec == CodecType::Adpcm1 || source.info.codec == CodecType::Trc2) return 1;
    return source.folder->partCount(source.mob);
}

int TrackTransfer::admit(TransferLimits& limits, TrackHolder& source, TrackHolder& destination) {
    const int needed = filesNeeded(source);
    const int present = destination.folder->usedCount();
    const bool removable = limits.driveKind == VoiceCard::kDriveRemovable;
    constexpr unsigned kQuestion = box::YesNo | box::IconQuestion;

    // Example: a 3-file track into a folder holding 997 files gives 1000 and is refused; with 996
    // files present the sum is 999 and the track passes.
    if (needed + present >= 1000) {
        ReportError(10333);
        return 0;
    }
    // Asked at most once per batch. Any answer but Yes refuses this track, and a refused track
    // ends the batch.
    if (removable && needed + present >= 100 && limits.adpcmCount > 0 && !limits.askedFolderSize) {
        limits.askedFolderSize = true;
        bool onlyAdpcm = limits.g726Count == 0 && limits.trcCount == 0;
        if (messages().showMessage(loadString(onlyAdpcm ? 10335 : 10338), kQuestion) != IdYes)
            return 0;
    }
    // The +1 counts the track about to be added.
    if (removable && limits.card && limits.card->totalTrackCount() + 1 >= 1000 &&
        !limits.askedCardSize) {
        limits.askedCardSize = true;
        if (messages().showMessage(loadString(10340), kQuestion) != IdYes) return 0;
    }
    // Example: 2 files with fileBytes 300000 need 302048 bytes. The free space must be strictly
    // greater, so exactly 302048 free bytes is still refused.
    uint64_t need = static_cast<uint64_t>(needed) * 1024u + source.info.fileBytes;
    if (volumeProbe().freeBytes(limits.cardPath) <= need) {
        ReportError(10040);
        return 0;
    }
    int number = destination.folder->firstFreeNumber();
    if (number <= 0) {
        ReportError(10333);
        return 0;
    }
    destination.mob = number;
    return 1;
}

TrackTransfer::Step TrackTransfer::transferOne(TransferLimits& limits, TrackHolder& source,
                                               TrackHolder& destination) {
    if (!admit(limits, source, destination)) return Step::Refused;
    // A cancellation noticed here leaves nothing of this track written.
    if (progress().cancelled()) return Step::Cancelled;
    if (!TrackMover::instance().transferTrack(source, destination, &progress(), true))
        return Step::Refused;
    // The copy has already arrived, so the caller counts it as transferred even though the batch
    // stops.
    if (progress().cancelled()) return Step::CopiedThenCancelled;
    progress().setPercent(100);
    pauseForDisplay(kTrackPauseMs);
    return Step::Done;
}

namespace {

// Holds a folder's playlist writes for the life of a batch.
class HeldWrites {
public:
    explicit HeldWrites(FolderInterface* folder) : folder_(folder) {
        if (folder_) folder_->holdWrites(true);
    }
    ~HeldWrites() { release(); }
    // Writes what is held and stops holding; false when the playlist could not be written.
    bool release() {
        // A null folder, or one already released, reports success. This makes the destructor a
        // no-op after an explicit release.
        if (!folder_) return true;
        const bool written = folder_->flushWrites() != 0;
        folder_->holdWrites(false);
        folder_ = nullptr;
        return written;
    }

private:
    FolderInterface* folder_;
};

}  // namespace

bool TrackTransfer::trackArrived(FolderInterface& destination) {
    // Example with kTracksPerFlush 100: calls 1 to 99 return true without writing. The 100th call
    // writes the playlist and starts the count again.
    if (++sinceFlush_ < kTracksPerFlush) return true;
    sinceFlush_ = 0;
    return destination.flushWrites() != 0;
}

int TrackTransfer::pasteBatch(TrackClipboard& clipboard, TrackHolder& destination,
                              VoiceCard& destinationCard) {
    StoreWriteScope scope(destination.rootPath, {destination.folder}, StoreWriteScope::Stale::Reload);
    // A refused scope returns before any writes are held.
    if (!scope.ok()) return 0;
    HeldWrites held(destination.folder);
    sinceFlush_ = 0;
    const int result = pasteTracks(clipboard, destination, destinationCard);
    // Whatever pasteTracks returned, the held playlist is written here. A failed write turns even
    // a complete paste into 0.
    return held.release() ? result : 0;
}

int TrackTransfer::importBatch(TrackHolder& source, TrackHolder& destination, VoiceCard& sourceCard,
                               VoiceCard& destinationCard, int n) {
    (void)sourceCard;
    // Reset so that lastImportCount describes only this batch.
    count_ = 0;
    HeldWrites held(destination.folder);
    sinceFlush_ = 0;
    // The unpacked package is thrown away afterwards: its files are moved, not copied.
    TrackMover::instance().moveSourceFiles(true);
    const int result = importTracks(source, destination, destinationCard, n);
    // Switched back off so later transfers copy their source files again.
    TrackMover::instance().moveSourceFiles(false);
    return held.release() ? result : 0;
}

int TrackTransfer::pasteTracks(TrackClipboard& clipboard, TrackHolder& destination,
                               VoiceCard& destinationCard) {
    const int n = clipboard.count();
    TrackHolder* source = clipboard.sourceHolder();
    // A non-empty clipboard needs a source holder and card. An empty one goes on and returns 1
    // with the item set to 0.
    if (n > 0 && (!source || !clipboard.sourceCard())) return 0;
    if (n > 0) {
        // The source folder is looked up by its number on each paste rather than kept from the
        // copy.
        source->folder = clipboard.sourceCard()->findFolder(clipboard.sourceFolderNumber());
        if (!source->folder) return 0;
    }
    TransferLimits limits = makeLimits(destinationCard, clipboard.adpcmCount(),
                                       clipboard.g726Count(), clipboard.trcCount());
    progress().setTitle(loadString(10454));
    progress().setMessage(loadString(10455));

    // The tracks copied, by identity: another program may have reordered, deleted or replaced
    // them since the copy. One that is no longer the track copied refuses the whole paste.
    if (n > 0) source->folder->reloadIfChanged();
    for (int i = 0; i < n; ++i) {
        const TrackIdentity& copied = clipboard.identityAt(i);
        // Every identity is checked before the first track is copied, so a mismatch refuses the
        // paste with nothing transferred.
        if (copied.mob < 1 || identityOf(*source->folder, copied.mob) != copied) {
            ReportError(20002);
            return 0;
        }
    }
    for (int i = 0; i < n; ++i) {
        progress().setPercent(0);
        progress().setItem(i);
        source->mob = clipboard.identityAt(i).mob;
        source->folder->readInfo(source->mob, source->info);
        // The new track starts from the source's record fields.
        destination.info = source->info;
        Step step = transferOne(limits, *source, destination);
        if (step == Step::Cancelled || step == Step::CopiedThenCancelled) {
            // Only a cancellation closes progress here; a refusal leaves the port open for the
            // caller.
            progress().close();
            return 0;
        }
        if (step == Step::Refused) return 0;
        if (!trackArrived(*destination.folder)) return 0;
    }
    progress().setItem(n);
    return 1;
}

int TrackTransfer::importTracks(TrackHolder& source, TrackHolder& destination,
                               VoiceCard& destinationCard, int n) {
    int adpcm = 0, g726 = 0, trc = 0;
    for (int i = 0; i < n; ++i) {
        TrackBasics basics;
        source.folder->readBasic(source.folder->numberAt(i), basics);
        // Only the codec is needed for the counts. Codecs outside these cases count in no family.
        switch (basics.codec) {
            case CodecType::Adpcm2:
            case CodecType::Adpcm1:
                ++adpcm;
                break;
            case CodecType::G726:
                ++g726;
                break;
            case CodecType::Trc:
            case CodecType::Trc2:
                ++trc;
                break;
            default:
                break;
        }
    }
    TransferLimits limits = makeLimits(destinationCard, adpcm, g726, trc);

    bool cancelled = false;
    for (int i = 0; i < n; ++i) {
        progress().setPercent(0);
        progress().setItem(i);
        source.mob = source.folder->numberAt(i);
        // A position without a track number ends the batch at once.
        if (source.mob < 1) return 0;
        source.folder->readInfo(source.mob, source.info);
        destination.info = source.info;
        Step step = transferOne(limits, source, destination);
        if (step == Step::Refused) return 0;
        if (step != Step::Cancelled) ++count_;  // a track cancelled after its copy has arrived
        if (step == Step::Cancelled || step == Step::CopiedThenCancelled) {
            cancelled = true;
            break;
        }
        if (!trackArrived(*destination.folder)) return 0;
    }
    // The item reaches n only when every track arrived.
    if (!cancelled) progress().setItem(n);
    return cancelled ? 0 : 1;
}

}  // namespace pd

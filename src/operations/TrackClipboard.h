#pragma once
#include <array>
#include <memory>
#include <string>

#include "storage/StoreTransaction.h"
#include "storage/TrackHolder.h"

namespace pd {

class ProgressPort;
class TrackSelection;
class VoiceCard;
class VoiceFolder;

// The program's one track clipboard: the identities (MOB number and record fingerprint, see
// StoreTransaction.h) of the tracks copied from the folder shown at the time, to be pasted
// once into the folder shown later. A paste whose source tracks changed since the copy (the
// folder reordered, a track deleted or replaced) pastes only tracks that are still the ones
// copied; when one is not, the paste is refused with message 20002 before anything is written. It remembers the source
// card and the folder's number (not the folder object), so a rescan in between is harmless.
//
// GUI use: copy(trackList, currentCard, currentFolder) for the copy command; for paste the
// player stops playback, calls paste(currentCard, currentFolder, progressWindow), then
// refills the list (the clipboard is empty again either way).
// Contract: user-interface thread only. The source card must outlive the clipboard's content
// (cards come from CardRegistry, which keeps them for the life of the program).
class TrackClipboard {
public:
    static constexpr int kMaxItems = 999;

    static TrackClipboard& instance();

    // Resets, then records the selected rows' tracks in folder (list order) and counts the
    // codecs (0, 2, 3; others are not counted). Returns 1 when at least one track was
    // recorded, else 0 and the clipboard stays empty.
    int copy(const TrackSelection& selection, VoiceCard& card, VoiceFolder& folder);

    // Transfers the recorded tracks into destinationFolder of destinationCard. A
    // write-protected card is refused with 10044 and nothing changes. Otherwise the paste batch
    // runs with progress (its commit clears the undo point of the store: an undo must never
    // drop pasted tracks) and the clipboard is reset. Returns 1 on success, 0 when refused or failed
    // (tracks pasted before a failure stay). With an empty clipboard: a batch of no tracks,
    // nothing changes, result 1.
    int paste(VoiceCard& destinationCard, VoiceFolder& destinationFolder, ProgressPort* progress);

    // Empties the clipboard.
    void reset();

    int count() const { return count_; }
    const TrackIdentity& identityAt(int index) const { return items_[static_cast<size_t>(index)]; }
    int adpcmCount() const { return adpcm_; }
    int g726Count() const { return g726_; }
    int trcCount() const { return trc_; }
    VoiceCard* sourceCard() const { return sourceCard_; }
    int sourceFolderNumber() const { return sourceFolderNumber_; }
    // The holder the paste batch reads source tracks through (nullptr when empty).
    TrackHolder* sourceHolder() { return sourceHolder_.get(); }

private:
    std::array<TrackIdentity, kMaxItems> items_{};
    int count_ = 0;
    std::unique_ptr<TrackHolder> sourceHolder_;
    VoiceCard* sourceCard_ = nullptr;
    int sourceFolderNumber_ = 0;
    std::string sourceCardPath_;
    int adpcm_ = 0, g726_ = 0, trc_ = 0;
};

}  // namespace pd

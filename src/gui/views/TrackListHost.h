#pragma once
#include "storage/TrackTypes.h"

class QWidget;

namespace pd {

class VoiceFolder;

// What the track list asks of the player controller that owns it.
// Contract: user-interface thread only.
class TrackListHost {
public:
    virtual ~TrackListHost() = default;
    // A click, a navigation key or a drag start on the list (refreshes the panel's selection).
    virtual void SetActivePane(int pane) = 0;
    virtual void SetLastList(QWidget* list) = 0;
    virtual void UpdateButtons() = 0;
    virtual void RefreshSelectionInfo(bool withTotals) = 0;
    // The list's own commands: 10278 title edit, 10277 delete, 57634 copy, 57637 paste.
    virtual void ListCommand(int id) = 0;
    // A sort is about to reorder folder's playlist (the core records its undo point).
    virtual void BeforeSort(VoiceFolder* folder) {}
    // Whether the track clipboard holds tracks (enables paste).
    virtual bool ClipboardHasTracks() { return false; }
    // Whether the current track's title may be edited in the shown title form.
    virtual bool TitleEditAllowed() { return true; }
    // The list's selection or contents changed: the edit window updates its buttons.
    virtual void EditButtonsChanged() {}
    // Whether the track (MOB number mob of folder, record info) was heard to its end: the
    // list marks such rows.
    virtual bool TrackHeard(VoiceFolder* folder, int mob, const TrackInfo& info) { return false; }
    // Tracks are about to be decoded for a drag out of the list: playback stops.
    virtual void StopForExport() {}
};

}  // namespace pd

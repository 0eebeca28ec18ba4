#pragma once

namespace pd {

struct TrackInfo;

class PlayerControl;
class TrackListCtrl;

// The in-place title edit of the track list's one selected row (command 10278 of the list's
// menu, 10272 F2 of the edit window):
//   - nothing unless exactly one row is selected;
//   - a write-protected card: message 10044, nothing else;
//   - under LanguageCode 2 with KanaMode 1, a G.726 track in the second-title-only form has
//     no title1 to edit: nothing happens, without a message;
//   - playback stops (the playing-row mark cleared), the TitleEditor opens over the row's
//     title cell; after an accepted edit the cell shows the new title (string 10100 when
//     empty) at once;
//   - in every case after the editor: the panel's selection display (with totals) and the
//     transport buttons are refreshed, and the keyboard focus is back on the edited row
//     (unless another window took it during the edit).
// Returns 1 when a new title was stored.
// Contract: user-interface thread; list is the controller's list.
int EditSelectedTitle(TrackListCtrl& list, PlayerControl& core);

// Whether the title shown now can be edited for current, the controller's current track:
// false only under LanguageCode 2 with KanaMode 1 for a G.726 track in the second-title-only
// form (title form 2), which has no title1. The list's "Edit title" item follows it.
bool ShownTitleEditable(const TrackInfo& current);

}  // namespace pd

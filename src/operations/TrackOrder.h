#pragma once
#include <string>
#include <vector>

#include "storage/StoreTransaction.h"

namespace pd {

class VoiceFolder;

// Reordering a folder's play order: moving selected tracks to a drop position and sorting by
// a track list column. Both record an undo point of kind 5 first (UndoStore backs up the
// folder's management files) and change only SD_VOICE.PLM; every MOB number stays.
//
// GUI use: the track list's drop target calls moveTracks with its selected rows and the drop
// row, its header click calls sortTracks with the column and the shared direction; both then
// refill the rows from the folder.
// Contract: user-interface thread only; positions count from 0.

// Moves the tracks at the selected positions (ascending) so that they stand together, in
// their previous order, before the track now at target (target == track count: at the end).
// Nothing moves when the track at target is itself selected. The playlist is written once, so
// an interrupted move leaves the old order or the new one. Returns 1 when something moved, 0
// when nothing had to or the change was refused (lock 20001, folder changed on disk 20002),
// -1 when the playlist could not be written (the folder is read again from disk, which still
// holds the order before).
int moveTracks(VoiceFolder& folder, const std::string& cardRoot, const std::vector<int>& selected,
               int target);

// Puts the folder's tracks in the order given, by identity (the track list's header sort: the
// list sorts its rows and hands their tracks over). Refused (0, message 20002) when a track
// changed since it was shown or the order does not name every track of the folder once;
// 20001/20002 as above. Records an undo point (kind 5). 1 written, 0 refused or not written.
int applyOrder(VoiceFolder& folder, const std::string& cardRoot,
               const std::vector<TrackIdentity>& order);

// The sortable track list columns.
enum class SortColumn { Title = 1, Length = 2, Date = 3, Size = 4 };

// The cell text of a track list column, as the list shows it (title by KanaMode, string
// 10100 when empty; "%02d:%02d:%02d"; the date in the language's order or "-"; kilobytes with
// thousands separators and " KB"). Bytes in the store's code page.
std::string columnText(VoiceFolder& folder, int position, SortColumn column);
// The list's comparison of two cell texts of a column: <0, 0, >0. Title and length ignore
// case (double-byte characters compared as they are); dates compare year, month, day and time
// (as texts, ignoring case, for language 2); sizes compare as numbers.
int compareColumnTexts(const std::string& a, const std::string& b, SortColumn column);

// Sorts the folder's tracks by the column's texts, ascending or descending; equal texts keep
// their order (the order the list's bubble sort of adjacent rows ends in). Returns 1 (also when
// nothing had to move), 0 when the playlist could not be written (nothing changed on disk;
// the folder is read again).
int sortTracks(VoiceFolder& folder, const std::string& cardRoot, SortColumn column,
               bool descending);

}  // namespace pd

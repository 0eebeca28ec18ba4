#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "storage/TrackTypes.h"

namespace pd {

class RecordingSpool;
class VoiceFolder;

// Turning a recording's spool (RecordingSpool) into a track of the store: once when the
// recording ends (CommitRecording), or after a crash, a kill or a power cut at the next start
// of the player or `pocketdeck-cli repair` (RecoverRecordings).
//
// The commit is the recorder's only write into the store and the store is locked only for
// it: it is one StoreTransaction (the store's lock, a folder another program changed read
// again, an intent journal; storage/StoreTransaction.h), keeps a safety copy of the management files (ManagementSnapshot), then
// for each part file takes the folder's first free MOB number, puts the file there (a hard
// link to the spool's file, or on a file system without links a synced copy; a name that is
// taken is never written over) and syncs the folder before the records and the playlist name
// it (RecordTrackFiles). The spool's files stay until the track is complete, so an
// interrupted commit loses nothing. When a step fails, the files it placed are removed and
// the management files put back byte for byte: the voice folder is as it was, and the
// recording stays in its spool. The transaction records no undo point, so its commit clears
// the undo point of the folder: an undo never restores over a number the recording took.

// Commits the spool's whole blocks as a new last track of folder (a voice folder of the card
// at cardRoot) with info's titles, title form and date. durationMs: the recording's exact
// length, 0 to take it from the whole blocks. Returns the MOB number of the track's first
// file and removes the spool; 0 when nothing was recorded (the spool is removed) or the
// track could not be stored (the folder unchanged, the reason shown through the message
// port, the spool kept).
// Contract: user-interface thread (the folder's).
int CommitRecording(VoiceFolder& folder, const std::string& cardRoot, RecordingSpool& spool,
                    const TrackInfo& info, uint32_t durationMs);

// Turns every recording of the card that no running recorder holds into a track at the end
// of its voice folder (the one it was begun in, else the card's last), with the titles and
// date it was begun with and the length of its whole blocks. A recording whose commit had
// already finished (a track with its date, codec and size is in the folder) is only tidied
// away; one without a whole block is removed. Returns one line per recording, e.g.
// "SD_VC001: kept an interrupted recording (12.3 s) as track 4"; empty when there was none.
// Contract: user-interface thread; no other writer of this process works on the card.
std::vector<std::string> RecoverRecordings(const std::string& cardRoot);

// The length in ms of audioBytes of stored audio in the codec and mode (whole blocks at the
// codec's samples per block); 0 when the codec cannot be started.
uint32_t StoredAudioMs(CodecType codec, RecordingMode mode, uint64_t audioBytes);

}  // namespace pd

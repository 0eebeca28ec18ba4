#pragma once
#include <functional>
#include <string>
#include <vector>

namespace pd {

class VoiceFolder;

// Reads every voice folder of a card and lists each inconsistency between its playlist, its
// track records and its voice object files, one line per fault, e.g.
// "SD_VC001: number 7 is listed twice in the playlist". Reads only; never repairs and never
// shows a message. An empty list means the card is consistent. Among the faults are those an
// interrupted operation can leave: a voice object file the playlist does not list (a copy cut
// short), a listed number without its file, a chain that stops early, totals that disagree
// with the records, and temporary copies of interrupted rewrites. Besides: a record whose
// codec disagrees with its file's header, a chain mixing codecs, a link in a record that ends
// its track, and a voice file that is not a regular file of one name. The files are found
// whatever the case of their names (sd_voice/sd_vc001/sd_voice.plm). A track record of a number
// the playlist lists as free is not a fault: the playlist decides which numbers are in use,
// and the next track recorded under that number rewrites the record.
// Contract: any thread that no one else uses the card's files from.
std::vector<std::string> checkCard(const std::string& rootPath);

// The faults of one track of a folder (n its first MOB number): each record of its chain
// against itself and its file (RecordCheck), and the first record's duration against the data
// of the whole chain. Empty when the track's records tell the truth about its files. For
// commands that must not act on a record that lies (the export).
std::vector<std::string> checkTrack(VoiceFolder& folder, int n);

// Runs perFolder on every voice folder of the card (path without trailing '/', label
// "SD_VCnnn") in folder order and joins the lines it returns.
std::vector<std::string> forEachVoiceFolder(
    const std::string& rootPath,
    const std::function<std::vector<std::string>(const std::string& folderPath,
                                                 const std::string& label)>& perFolder);

// The MOB number of a voice object file name "MOBnnn.VM1" written in any case, else 0.
int voiceFileNumber(const std::string& name);

// What is wrong with the directory entry at a voice object file's path as a voice file, as a
// phrase to follow its name ("is a symbolic link, not a voice file", "is a folder, not a voice
// file", "is not a regular file ...", "has 2 names (a hard link) ..."); empty for a regular
// file with one name, or nothing at the path.
std::string voiceFileOddity(const std::string& path);

// Whether a file name in a voice folder is the temporary copy of an interrupted rewrite: the
// playlist written beside itself ("SD_VOICE.PLM.new"), a management file put back after a
// failed copy ("<name>.replace") or a file an undo was putting back (".<name>.restore").
bool isInterruptedWriteLeftover(const std::string& name);

// The same for one voice folder (path without trailing '/'); lines start with label + ": ".
std::vector<std::string> checkFolder(const std::string& folderPath, const std::string& label);

// The faults of checkFolder, each marked by what it concerns: the playlist and the track
// records (inPlaylist), or only files beside them (a voice object file the playlist does not
// list, a leftover of an interrupted write, a record that disagrees with itself or its file),
// which rewriting the playlist does not mend. Runs of neighbouring playlist slots with the
// same fault are one line ("playlist slots 0–998 hold the invalid number 0").
struct FolderFault {
    bool inPlaylist;
    std::string text;
};
std::vector<FolderFault> findFolderFaults(const std::string& folderPath, const std::string& label);

}  // namespace pd

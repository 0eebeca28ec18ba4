#pragma once
#include <string>
#include <vector>

namespace pd {

// Puts a card back into a consistent state after an operation was cut short (a crash, a
// killed process, a card pulled out), keeping every intact track exactly as it is: its
// playlist entries in their order, its records and its voice object files are not rewritten.
//
// In each voice folder a track is intact when its playlist entries form a whole track (a
// one-file entry, or first, middles and last), every number appears once, each record's kind
// matches its entry, the records link the chain in playlist order and every voice object
// file exists. What is not part of an intact track is taken away:
//  - playlist entries of broken tracks (a chain cut short, a number without its file); the
//    playlist is then rebuilt from the intact tracks in their order with fresh free numbers
//    and totals, and written beside itself and renamed over;
//  - the records of those numbers (marked free);
//  - voice object files that no intact track uses (a copy that never reached the playlist,
//    the files of a broken track);
//  - temporary copies of interrupted rewrites (SD_VOICE.PLM.new, *.replace, *.restore).
// An interrupted import or paste is thereby rolled back, an interrupted delete finished.
// A folder whose playlist or track file is missing or unreadable is left alone.
// Returns one line per change, e.g. "SD_VC001: removed MOB007.VM1, which no track uses";
// empty when there was nothing to do. Shows no message.
// Contract: any single thread that no one else uses the card's files from.
std::vector<std::string> repairCard(const std::string& rootPath);

// The same for one voice folder (path without trailing '/'); lines start with label + ": ".
std::vector<std::string> repairFolder(const std::string& folderPath, const std::string& label);

}  // namespace pd

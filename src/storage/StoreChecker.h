#pragma once
#include <string>
#include <vector>

namespace pd {

// Reads every voice folder of a card and lists each inconsistency between its playlist, its
// track records and its voice object files, one line per fault, e.g.
// "SD_VC001: number 7 is listed twice in the playlist". Reads only; never repairs and never
// shows a message. An empty list means the card is consistent.
// Contract: any thread that no one else uses the card's files from.
std::vector<std::string> checkCard(const std::string& rootPath);

// The same for one voice folder (path without trailing '/'); lines start with label + ": ".
std::vector<std::string> checkFolder(const std::string& folderPath, const std::string& label);

}  // namespace pd

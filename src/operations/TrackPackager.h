#pragma once
#include <string>
#include <vector>

namespace pd {

class FolderInterface;
class ProgressPort;

// Makes a voice package (.QKX) of chosen tracks of a voice folder without re-encoding: each
// track's voice object files are copied byte for byte (a G.726 chain whole, in order) into a
// fresh SD-Voice tree with their records (codec, mode, sizes, titles, date) through
// TrackMover, in the order given, and the tree is zipped (ZipTree). Importing the package
// into another store therefore gives the same voice data, titles and dates.
// The archive is written by libzip under a temporary name beside outPath and renamed at the
// end, so a failed package leaves no partial file.
// Contract: user-interface thread (the folder's); progress may be nullptr (nothing shown,
// never cancelled). Returns false with a short reason in *error when a track is missing or
// unreadable, a copy fails, the user cancels, or the archive cannot be written.
bool PackTracks(const std::string& rootPath, FolderInterface& folder,
                const std::vector<int>& firstMobs, const std::string& outPath, std::string* error,
                ProgressPort* progress = nullptr);

}  // namespace pd

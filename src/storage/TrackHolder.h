#pragma once
#include <string>

#include "storage/TrackTypes.h"

namespace pd {

class FolderInterface;

// Names one track (or one file of a chained track) for an operation: the card root, the
// folder, the MOB number and a work record of its TrackInfo. The player's current track, the
// one it hands to the playback engine and the decoder, is one of these.
// Ownership: the folder belongs to its card; the holder never owns it.
struct TrackHolder {
    std::string rootPath;               // the card's root path, ending in '/'
    FolderInterface* folder = nullptr;  // the voice folder holding the track
    int mob = 0;                        // MOB number of the track's first voice object file
    TrackInfo info;
};

}  // namespace pd

#pragma once
#include <string>

#include "storage/TrackTypes.h"

namespace pd {

class FolderInterface;

// Names one track (or one file of a chained track) for an operation: the card root, the
// folder, the MOB number and a work record of its TrackInfo. The current-track holder of the
// player is one of these.
// Ownership: the folder belongs to its card; the holder never owns it.
struct TrackHolder {
    std::string rootPath;
    FolderInterface* folder = nullptr;
    int mob = 0;
    TrackInfo info;
};

}  // namespace pd

#pragma once

namespace pd {

class VoiceCard;
class VoiceFolder;

// What the player controller holds of the store: the current card and folder, and the folder
// reference of the playing-track record. Cards consult it when a rescan replaces their folder
// objects, so that nobody keeps a folder from before the scan.
// Contract: user-interface thread only. The player controller installs itself; with nothing
// installed, cards have nobody to re-point.
class CurrentSelection {
public:
    virtual ~CurrentSelection() = default;
    virtual VoiceCard* currentCard() = 0;
    virtual VoiceFolder* currentFolder() = 0;
    // Makes folder current (may be nullptr) and re-points every list item that referred to
    // the old one.
    virtual void setCurrentFolder(VoiceFolder* folder) = 0;
    // Forgets the folder of the playing-track record.
    virtual void clearPlayingFolder() = 0;
};

CurrentSelection* currentSelection();
void setCurrentSelection(CurrentSelection* selection);

}  // namespace pd

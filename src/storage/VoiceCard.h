#pragma once
#include <memory>
#include <string>
#include <vector>

#include "storage/VoiceFolder.h"

namespace pd {

// One card in memory: a root folder (ending in '/') whose SD_VOICE/ holds voice folders
// SD_VC001..SD_VC999. A scan lists the voice folders without opening any file; each
// VoiceFolder loads its management files on first use. The text "@" is a placeholder card
// that has no drive and never holds folders.
// Ownership: the card owns its VoiceFolder objects; a scan destroys the old ones, so folder
// pointers from before a scan must not be used after it (refresh re-points the current
// selection for that reason).
// Contract: user-interface thread only.
class VoiceCard {
public:
    static constexpr int kDriveFixed = 2;
    static constexpr int kDriveRemovable = 4;

    virtual ~VoiceCard() = default;

    void scan(const std::string& rootPath);
    void refresh();

    // nullptr for an index outside 0..folderCount-1 (and the playing-track record forgets
    // its folder).
    VoiceFolder* folderAt(int index);
    int folderCount() const { return static_cast<int>(folders_.size()); }
    // The first folder with that number; else the last folder; nullptr when there is none.
    VoiceFolder* findFolder(int number);
    int totalTrackCount();
    std::string rootPath() const { return rootPath_; }
    int driveKind() const { return driveKind_; }
    int deviceClass() const { return deviceClass_; }

private:
    std::vector<std::unique_ptr<VoiceFolder>> folders_;
    std::string rootPath_;
    int driveKind_ = 0;
    int deviceClass_ = 0;
};

// Path of voice folder number under a card root ("<root>SD_VOICE/SD_VC%03d", no trailing '/').
std::string voiceFolderPath(const std::string& root, int number);
// Path of a voice object file in a voice folder ("<folder>/MOB%03d.VM1").
std::string voiceFilePath(const std::string& folder, int mob);

// Makes sure the root holds SD_VOICE/SD_VC001 with its management files. Returns 1 always;
// failures show up when the folder is used. A root whose SD_VC001 exists is left as it is.
int ensureVoiceLayout(const std::string& root);

}  // namespace pd

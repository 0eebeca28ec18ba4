#pragma once
#include <string>

namespace pd {

// Base of the two management files of a voice folder (SD_VOICE.TKM, SD_VOICE.PLM): the
// folder path, the loaded flag and lazy loading.
// Contract: user-interface thread only; no file handle stays open between operations.
class ManagementFile {
public:
    virtual ~ManagementFile() = default;

    // Stores the folder path (no trailing '/'); no file access. Returns 1.
    int setFolder(const std::string& folderPath) {
        folderPath_ = folderPath;
        return 1;
    }
    const std::string& folderPath() const { return folderPath_; }
    bool isLoaded() const { return loaded_; }

    // Reads the file; failures are reported through the message port and leave it unloaded,
    // so the next access tries again.
    virtual void load() = 0;
    void ensureLoaded() {
        if (!loaded_) load();
    }

    // How many writes of this file have failed so far (refused, not opened, or short). Callers
    // that must know whether a change reached the disk compare the count before and after.
    int writeFailures() const { return writeFailures_; }

protected:
    std::string folderPath_;
    bool loaded_ = false;
    int writeFailures_ = 0;
};

}  // namespace pd

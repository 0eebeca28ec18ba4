/*
 * Finds a card's voice folders and builds their paths. A scan lists the SD_VOICE entries whose
 * names start with SD_VC in any case and marks the numbers 1 to 999 read from their last three
 * characters. It then makes one VoiceFolder for each marked number, in ascending order. refresh
 * rescans and re-points the current selection's folder, because a scan destroys the old objects.
 * ensureVoiceLayout creates SD_VC001 and its management files inside a store transaction.
 */
#include "storage/VoiceCard.h"

#include "storage/StoreTransaction.h"

#include <dirent.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/CodePage.h"
#include "base/Ports.h"
#include "platform/Paths.h"
#include "platform/Volume.h"
#include "storage/CurrentSelection.h"

namespace pd {

// The store's names are written in upper case and found in any case (PathInFolder).
std::string voiceFolderPath(const std::string& root, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "SD_VC%03d", number);
    std::string top = root;
    EnsureTrailingSeparator(top);
    return PathInFolder(top + NameInFolder(top, "SD_VOICE"), name);
}

std::string voiceFilePath(const std::string& folder, int mob) {
    char name[16];
    std::snprintf(name, sizeof name, "MOB%03d.VM1", mob);
    return PathInFolder(folder, name);
}

void VoiceCard::scan(const std::string& rootPath) {
    folders_.clear();
    rootPath_ = rootPath;
    // The placeholder card "@" keeps an empty folder list and leaves the drive fields as they
    // were.
    if (rootPath_ == "@") return;
    deviceClass_ = 6;
    driveKind_ = IsRemovableDrive(rootPath_) ? kDriveRemovable : kDriveFixed;

    // Marking numbers first merges duplicates (SD_VC001 and sd_vc001 give one folder) and yields
    // ascending order whatever order readdir returns.
    std::array<bool, kMaxFolders + 1> found{};
    std::string top = PathInFolder(rootPath_, "SD_VOICE");
    if (DIR* dir = ::opendir(top.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() < 5 || !SameNameIgnoringCase(name.substr(0, 5), "SD_VC")) continue;
            if (!IsDirectory(top + "/" + name)) continue;
            // Only the last three characters count: SD_VC012 gives 12, while SD_VCX7 gives "CX7",
            // which strtol reads as 0, so it is skipped.
            std::string last3 = name.size() >= 3 ? name.substr(name.size() - 3) : name;
            long number = std::strtol(last3.c_str(), nullptr, 10);
            if (number >= 1 && number <= kMaxFolders) found[number] = true;
        }
        ::closedir(dir);
    }
    for (int number = 1; number <= kMaxFolders; ++number) {
        if (!found[number]) continue;
        auto folder = std::make_unique<VoiceFolder>();
        folder->init(number, voiceFolderPath(rootPath_, number), kMaxMob);
        folders_.push_back(std::move(folder));
    }
}

void VoiceCard::refresh() {
    CurrentSelection* selection = currentSelection();
    VoiceFolder* current = selection ? selection->currentFolder() : nullptr;
    // -1 means there was no current folder, so the selection is not touched after the rescan.
    int remembered = current ? current->number() : -1;
    scan(rootPath_);
    if (selection && selection->currentCard() == this && remembered != -1)
        selection->setCurrentFolder(findFolder(remembered));
}

VoiceFolder* VoiceCard::folderAt(int index) {
    if (index < 0 || index >= folderCount()) {
        if (CurrentSelection* selection = currentSelection()) selection->clearPlayingFolder();
        return nullptr;
    }
    return folders_[static_cast<size_t>(index)].get();
}

VoiceFolder* VoiceCard::findFolder(int number) {
    if (folders_.empty()) return nullptr;
    for (auto& folder : folders_) {
        if (folder->number() == number) return folder.get();
    }
    // A missing number falls back to the last folder: asking for 5 among folders 1 and 3 returns
    // folder 3.
    return folders_.back().get();
}

int VoiceCard::totalTrackCount() {
    int total = 0;
    for (auto& folder : folders_) total += folder->trackCount();
    return total;
}

int ensureVoiceLayout(const std::string& root) {
    std::string base = root;
    EnsureTrailingSeparator(base);
    std::string first = voiceFolderPath(base, 1);
    if (IsDirectory(first)) return 1;
    StoreTransaction change(base, {}, StoreTransaction::Stale::Reload, StoreLock::Report::Quiet);
    if (!change.ok()) return 1;
    CreateDirectoryPath(first);
    VoiceCard card;
    card.scan(base);
    // Because findFolder can fall back to another folder, the number check keeps new management
    // files from overwriting a folder other than SD_VC001.
    if (VoiceFolder* folder = card.findFolder(1); folder && folder->number() == 1) {
        folder->createFolder(first, Utf8ToStore(loadString(10101) + "1"),
                             Utf8ToStore(loadString(10102) + "1"), true);
    }
    return 1;
}

}  // namespace pd

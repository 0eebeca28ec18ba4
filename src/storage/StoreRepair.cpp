#include "storage/StoreRepair.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "platform/FileAttributes.h"
#include "platform/Paths.h"
#include "storage/PlmFile.h"
#include "storage/StoreChecker.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace pd {
namespace {

std::string mobName(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "MOB%03d.VM1", n);
    return name;
}

}  // namespace

std::vector<std::string> repairFolder(const std::string& folderPath, const std::string& label) {
    std::vector<std::string> done;
    auto note = [&](const std::string& text) { done.push_back(label + ": " + text); };

    // Temporary copies of interrupted rewrites go first: they are never the live file.
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folderPath.c_str())) {
        while (dirent* entry = ::readdir(dir)) names.push_back(entry->d_name);
        ::closedir(dir);
    }
    for (const auto& name : names) {
        if (!isInterruptedWriteLeftover(name)) continue;
        std::string path = folderPath + "/" + name;
        SetProtected(path, false);
        if (::unlink(path.c_str()) == 0)
            note("removed " + name + ", left over from an interrupted write");
    }

    VoiceFolder folder;
    folder.init(1, folderPath, kMaxMob);
    PlmFile& plm = folder.plm();
    TkmFile& tkm = folder.tkm();
    if (!IsRegularFile(plm.filePath()) || !IsRegularFile(tkm.filePath())) return done;
    plm.load();
    tkm.load();
    if (!plm.isLoaded() || !tkm.isLoaded()) return done;

    // The intact tracks, in playlist order.
    std::vector<uint16_t> kept;
    std::set<int> keptNumbers, dropped;
    std::vector<uint16_t> inUse;
    for (int slot = 0; slot < PlmFile::kTableEntries; ++slot) {
        uint16_t e = plm.entryAt(slot);
        if (playlist::kindOf(e) <= 3) inUse.push_back(e);
    }
    for (size_t i = 0; i < inUse.size();) {
        // A track: a one-file entry, or a first entry with the middles and the last after it.
        size_t end = i + 1;
        if (playlist::kindOf(inUse[i]) == 1) {
            while (end < inUse.size() && playlist::kindOf(inUse[end]) == 2) ++end;
            if (end < inUse.size() && playlist::kindOf(inUse[end]) == 3) ++end;
        }
        bool intact = playlist::kindOf(inUse[i]) == 0 ||
                      (playlist::kindOf(inUse[i]) == 1 && playlist::kindOf(inUse[end - 1]) == 3);
        std::set<int> numbers;
        for (size_t k = i; k < end; ++k) {
            const int n = playlist::numberOf(inUse[k]);
            const bool valid = isMobNumber(n);
            if (!valid || keptNumbers.count(n) || numbers.count(n) ||
                tkm.imageSize() < static_cast<size_t>(n) * kRecordSize ||
                tkm.kindOf(n) != playlist::kindOf(inUse[k]) ||
                tkm.link(n) != (k + 1 < end ? playlist::numberOf(inUse[k + 1]) : 0) ||
                !IsRegularFile(voiceFilePath(folderPath, n)))
                intact = false;
            if (valid) numbers.insert(n);
        }
        if (intact) {
            kept.insert(kept.end(), inUse.begin() + static_cast<long>(i),
                        inUse.begin() + static_cast<long>(end));
            keptNumbers.insert(numbers.begin(), numbers.end());
        } else {
            dropped.insert(numbers.begin(), numbers.end());
            char text[80];
            std::snprintf(text, sizeof text,
                          "dropped the broken track at number %d from the playlist",
                          playlist::numberOf(inUse[i]));
            note(text);
        }
        i = end;
    }
    for (int n : keptNumbers) dropped.erase(n);

    // The playlist is rebuilt only when the checker finds it wrong; an intact one stays as it is.
    bool playlistWrong = false;
    for (const FolderFault& fault : findFolderFaults(folderPath, ""))
        playlistWrong = playlistWrong || fault.inPlaylist;
    if (playlistWrong || kept.size() != inUse.size()) {
        plm.replaceTable(kept);
        note("rebuilt the playlist from its intact tracks");
    }
    for (int n : dropped) {
        if (tkm.kindOf(n) <= 3) tkm.removeTrack(n, false);
    }

    // Voice object files that no intact track uses.
    for (const auto& name : names) {
        int number = 0;
        char tail[8] = {};
        if (name.size() != 10 || std::sscanf(name.c_str(), "MOB%3d.%3s", &number, tail) != 2 ||
            std::string(tail) != "VM1" || name != mobName(number) || keptNumbers.count(number))
            continue;
        std::string path = folderPath + "/" + name;
        SetProtected(path, false);
        if (::unlink(path.c_str()) == 0) note("removed " + name + ", which no track uses");
    }
    return done;
}

std::vector<std::string> repairCard(const std::string& rootPath) {
    return forEachVoiceFolder(rootPath, repairFolder);
}

}  // namespace pd

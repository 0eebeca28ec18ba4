#include "storage/StoreRepair.h"

#include "storage/StoreJournal.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/FileAttributes.h"
#include "platform/Paths.h"
#include "storage/PlmFile.h"
#include "storage/RecordCheck.h"
#include "storage/StoreChecker.h"
#include "storage/StoreLock.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace pd {
namespace {

std::string mobName(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "MOB%03d.VM1", n);
    return name;
}

// Whether record n describes the voice object file MOBnnn.VM1 as it is: the record is in use
// (kind 0..3), carries its tag and its own number, its codec is known and the file holds
// exactly the bytes the record says. A copy cut short is not described by its record.
bool describesFile(TkmFile& tkm, const std::string& folderPath, int n) {
    if (!isMobNumber(n) || tkm.imageSize() < static_cast<size_t>(n) * kRecordSize) return false;
    if (tkm.kindOf(n) > 3) return false;
    const std::string path = voiceFilePath(folderPath, n);
    if (!IsRegularFile(path)) return false;
    const tkm::Record r = tkm.record(n);
    for (const std::string& fault : recordFaults(r, n, FileSize(path))) {
        // A wrong date or second tag does not make the file any less the record's.
        if (fault.find("impossible date") == std::string::npos &&
            fault.find("second tag") == std::string::npos)
            return false;
    }
    return true;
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

    // Voice object files outside the kept tracks whose records describe a whole track (a
    // one-file track, or a first file whose links lead through described middle files to a
    // described last file) go back into the playlist, by ascending number: a track found is
    // better than a track lost.
    std::set<int> present;
    for (const auto& name : names) {
        int number = 0;
        char tail[8] = {};
        if (name.size() == 10 && std::sscanf(name.c_str(), "MOB%3d.%3s", &number, tail) == 2 &&
            std::string(tail) == "VM1" && name == mobName(number))
            present.insert(number);
    }
    std::set<int> described;
    for (int n : present)
        if (!keptNumbers.count(n) && describesFile(tkm, folderPath, n)) described.insert(n);
    std::vector<uint16_t> found;
    for (int n : described) {
        const int kind = tkm.kindOf(n);
        if (kind != 0 && kind != 1) continue;
        std::vector<int> chain{n};
        bool whole = kind == 0 && tkm.link(n) == 0;
        for (int current = n; kind == 1 && chain.size() <= static_cast<size_t>(kMaxChainLinks);) {
            const int next = tkm.link(current);
            if (!described.count(next) || keptNumbers.count(next) ||
                std::find(chain.begin(), chain.end(), next) != chain.end())
                break;
            const int nextKind = tkm.kindOf(next);
            if (nextKind != 2 && nextKind != 3) break;
            chain.push_back(next);
            if (nextKind == 3) {
                whole = tkm.link(next) == 0;
                break;
            }
            current = next;
        }
        if (!whole || kept.size() + found.size() + chain.size() > static_cast<size_t>(kMaxMob))
            continue;
        for (size_t k = 0; k < chain.size(); ++k) {
            found.push_back(playlist::makeEntry(tkm.kindOf(chain[k]), chain[k]));
            keptNumbers.insert(chain[k]);
            dropped.erase(chain[k]);
        }
        char text[120];
        std::snprintf(text, sizeof text,
                      "put the track at number %d back into the playlist: its files are whole",
                      n);
        note(text);
    }
    kept.insert(kept.end(), found.begin(), found.end());

    // The playlist is rebuilt only when the checker finds it wrong; an intact one stays as it is.
    bool playlistWrong = false;
    for (const FolderFault& fault : findFolderFaults(folderPath, ""))
        playlistWrong = playlistWrong || fault.inPlaylist;
    if (playlistWrong || kept.size() != inUse.size() || !found.empty()) {
        plm.replaceTable(kept);
        note("rebuilt the playlist from its intact tracks");
    }
    // Voice object files that belong to no whole track go: a copy cut short, a file without a
    // record, a part of a chain whose other files are gone. Whole tracks were put back above.
    std::set<int> keptFiles = keptNumbers;
    for (int number : present) {
        if (keptNumbers.count(number)) continue;
        const std::string name = mobName(number);
        std::string path = folderPath + "/" + name;
        SetProtected(path, false);
        if (::unlink(path.c_str()) == 0) note("removed " + name + ", which belongs to no whole track");
    }
    for (int n : dropped) {
        if (!keptFiles.count(n) && tkm.kindOf(n) <= 3) tkm.removeTrack(n, false);
    }
    return done;
}

std::vector<std::string> repairCard(const std::string& rootPath) {
    StoreLock lock(rootPath, StoreLock::Report::Quiet);
    if (!lock.held()) return {"the store is being changed by another program: nothing repaired"};
    recoverInterrupted(rootPath);  // an interrupted change goes back exactly, from its journal
    return forEachVoiceFolder(rootPath, repairFolder);
}

}  // namespace pd

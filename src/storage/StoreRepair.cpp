#include "storage/StoreRepair.h"

#include "storage/StoreJournal.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "base/ByteOrder.h"
#include "platform/FileAttributes.h"
#include "platform/Paths.h"
#include "storage/FreshFile.h"
#include "storage/PlmFile.h"
#include "storage/RecordCheck.h"
#include "storage/RecordRebuild.h"
#include "storage/RecoveryFolder.h"
#include "storage/StoreChecker.h"
#include "storage/StoreLock.h"
#include "storage/TkmRecord.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace pd {
namespace {

std::string mobName(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "MOB%03d.VM1", n);
    return name;
}

std::string printed(const char* pattern, int a, int b = 0, int c = 0) {
    char text[200];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

// The voice object files of a folder as they stand: regular files by number, under the name
// they have (any case), and whatever else stands at a voice file's name (a link, a pipe, a
// folder), which is never read as audio.
struct VoiceFiles {
    std::map<int, std::string> regular;
    std::map<int, std::string> odd;
};

VoiceFiles voiceFilesIn(const std::string& folderPath, const std::vector<std::string>& names) {
    VoiceFiles files;
    for (const auto& name : names) {
        const int n = voiceFileNumber(name);
        if (n == 0) continue;
        struct stat st{};
        if (::lstat((folderPath + "/" + name).c_str(), &st) != 0) continue;
        auto& into = S_ISREG(st.st_mode) ? files.regular : files.odd;
        if (!into.count(n)) into[n] = name;
    }
    return files;
}

// Whether record n is a track record of its own number at all (its tag, number and a kind in
// use), whatever it says about its file.
bool recordInUse(TkmFile& tkm, int n) {
    if (!isMobNumber(n) || tkm.imageSize() < static_cast<size_t>(n) * kRecordSize) return false;
    const tkm::Record r = tkm.record(n);
    return r[tkm::kTag] == 'M' && r[tkm::kTag + 1] == '4' && ReadBE16(&r[tkm::kNumber]) == n &&
           tkm::kindOf(r) <= 3;
}

// Whether record n describes the voice object file at path as it is: in use, its codec known
// and the one the file's header names, and the file holding exactly the bytes the record says.
// A copy cut short is not described by its record.
bool describesFile(TkmFile& tkm, int n, const std::string& path) {
    if (!recordInUse(tkm, n)) return false;
    const tkm::Record r = tkm.record(n);
    for (const std::string& fault : recordFaults(r, n, FileSize(path))) {
        // A wrong date or second tag does not make the file any less the record's.
        if (fault.find("impossible date") == std::string::npos &&
            fault.find("second tag") == std::string::npos)
            return false;
    }
    return codecHeaderFault(r, n, fileCodecName(path)).empty();
}

// Gives a voice file that has other names (a hard link) bytes of its own: a fresh copy renamed
// over it, so that nothing written through another name changes the track.
bool unshare(const std::string& path) {
    std::string temporary;
    const int out = CreateFreshFile(path, temporary);
    if (out < 0) return false;
    FILE* in = std::fopen(path.c_str(), "rb");
    bool ok = in != nullptr;
    char buffer[65536];
    while (ok) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, in);
        if (got == 0) {
            ok = !std::ferror(in);
            break;
        }
        ok = ::write(out, buffer, got) == static_cast<ssize_t>(got);
    }
    if (in) std::fclose(in);
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    SetProtected(path, false);
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace

std::vector<std::string> repairFolder(const std::string& folderPath, const std::string& label) {
    std::vector<std::string> done;
    auto note = [&](const std::string& text) { done.push_back(label + ": " + text); };
    // No audio is ever deleted: what cannot be placed in a track is kept in the recovery folder.
    auto keepAside = [&](const std::string& name, const std::string& why) {
        const std::string kept = keepInRecoveryFolder(folderPath + "/" + name, folderPath);
        if (kept.empty())
            note("could not move " + name + " (" + why + ") to " + recoveryFolderOf(folderPath) +
                 ": " + std::strerror(errno));
        else
            note("moved " + name + ", " + why + ", to " + kept);
    };

    // Temporary copies of interrupted rewrites go first: they are never the live file. Those
    // of voice files are kept aside, the management files' copies removed.
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folderPath.c_str())) {
        while (dirent* entry = ::readdir(dir)) names.push_back(entry->d_name);
        ::closedir(dir);
    }
    for (const auto& name : names) {
        if (!isInterruptedWriteLeftover(name)) continue;
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.find(".VM1") != std::string::npos) {
            keepAside(name, "left over from an interrupted write");
            continue;
        }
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
    const VoiceFiles files = voiceFilesIn(folderPath, names);
    auto pathOf = [&](int n) { return folderPath + "/" + files.regular.at(n); };

    std::vector<uint16_t> inUse;
    for (int slot = 0; slot < PlmFile::kTableEntries; ++slot) {
        uint16_t e = plm.entryAt(slot);
        if (playlist::kindOf(e) <= 3) inUse.push_back(e);
    }

    // Records lost (a track file cut short, a record overwritten) of numbers the playlist
    // lists are made again from their voice files.
    std::set<int> rebuilt;
    for (uint16_t e : inUse) {
        const int n = playlist::numberOf(e);
        if (!isMobNumber(n) || !files.regular.count(n) || recordInUse(tkm, n) || rebuilt.count(n))
            continue;
        TrackInfo info;
        if (!trackInfoFromVoiceFile(pathOf(n), info)) continue;
        tkm.createRecord(n, info, static_cast<uint16_t>(playlist::kindOf(e)));
        if (recordInUse(tkm, n)) {
            rebuilt.insert(n);
            note("made the lost record of " + mobName(n) + " again from the file");
        }
    }

    // The tracks the playlist lists, each with the files of it that are left, in play order.
    // A whole track (a one-file entry, or first, middles and last) keeps every file that is
    // there (faults of a file stay visible to the check); a track whose copy never finished
    // keeps only the files its records describe exactly. Files of another codec than the
    // track's first are split off as tracks of their own.
    struct Track {
        std::vector<int> parts;
        bool shortened = false;  // its first record's duration must follow the files left
    };
    std::vector<Track> tracks;
    std::set<int> placed, listed;
    for (size_t i = 0; i < inUse.size();) {
        size_t end = i + 1;
        if (playlist::kindOf(inUse[i]) == 1) {
            while (end < inUse.size() && playlist::kindOf(inUse[end]) == 2) ++end;
            if (end < inUse.size() && playlist::kindOf(inUse[end]) == 3) ++end;
        }
        const int firstKind = playlist::kindOf(inUse[i]);
        const bool whole = firstKind == 0 || (firstKind == 1 && playlist::kindOf(inUse[end - 1]) == 3);
        Track track;
        bool anyRebuilt = false;
        for (size_t k = i; k < end; ++k) {
            const int n = playlist::numberOf(inUse[k]);
            if (isMobNumber(n)) listed.insert(n);
            if (!isMobNumber(n) || placed.count(n) || !files.regular.count(n) ||
                std::find(track.parts.begin(), track.parts.end(), n) != track.parts.end() ||
                !recordInUse(tkm, n) || (!whole && !describesFile(tkm, n, pathOf(n))))
                continue;
            track.parts.push_back(n);
            anyRebuilt = anyRebuilt || rebuilt.count(n);
        }
        const int first = playlist::numberOf(inUse[i]);
        const size_t count = end - i;
        i = end;
        if (track.parts.empty()) {
            note(printed("dropped the track at number %d from the playlist: none of its files is left", first));
            continue;
        }
        Track others;
        const std::string codec = recordCodecName(tkm.record(track.parts[0]));
        for (auto it = track.parts.begin(); it != track.parts.end();) {
            if (recordCodecName(tkm.record(*it)) != codec) {
                others.parts.push_back(*it);
                it = track.parts.erase(it);
            } else {
                ++it;
            }
        }
        track.shortened = track.parts.size() != count || anyRebuilt;
        if (track.parts.size() != count)
            note(printed("kept the track at number %d with the %d of its %d files that are whole",
                         track.parts[0], static_cast<int>(track.parts.size()), static_cast<int>(count)));
        placed.insert(track.parts.begin(), track.parts.end());
        tracks.push_back(track);
        for (int n : others.parts) {
            placed.insert(n);
            tracks.push_back({{n}, true});
            note(printed("made number %d a track of its own: its codec differs from the rest of its track", n));
        }
    }

    // Voice files outside the playlist's tracks whose records describe a track's first file
    // go back into the playlist by ascending number, with the files their links lead to that
    // their records describe: a track found is better than a track lost.
    for (const auto& [n, name] : files.regular) {
        if (placed.count(n) || !describesFile(tkm, n, pathOf(n))) continue;
        const int kind = tkm.kindOf(n);
        if (kind != 0 && kind != 1) continue;
        if (tracks.size() >= static_cast<size_t>(kMaxMob)) break;
        Track track{{n}, false};
        const std::string codec = recordCodecName(tkm.record(n));
        for (int current = n; kind == 1 && track.parts.size() <= static_cast<size_t>(kMaxChainLinks);) {
            const int next = tkm.chainNext(current);
            if (!isMobNumber(next) || placed.count(next) || !files.regular.count(next) ||
                std::find(track.parts.begin(), track.parts.end(), next) != track.parts.end() ||
                !describesFile(tkm, next, pathOf(next)) ||
                (tkm.kindOf(next) != 2 && tkm.kindOf(next) != 3) ||
                recordCodecName(tkm.record(next)) != codec)
                break;
            track.parts.push_back(next);
            if (tkm.kindOf(next) == 3) break;
            current = next;
        }
        const int lastKind = tkm.kindOf(track.parts.back());
        track.shortened = kind == 1 && lastKind != 3;
        placed.insert(track.parts.begin(), track.parts.end());
        tracks.push_back(track);
        note(printed("put the track at number %d back into the playlist: its files are whole", n));
    }

    // Each record's kind and link as its track's place says; a link left in a record that ends
    // its track is cleared. A track that lost files takes the duration of those left.
    bool recordsChanged = false;
    std::vector<uint16_t> kept;
    size_t files_in_tracks = 0;
    for (const Track& track : tracks) files_in_tracks += track.parts.size();
    if (files_in_tracks > static_cast<size_t>(kMaxMob)) return done;  // cannot happen: numbers are unique
    for (const Track& track : tracks) {
        const size_t size = track.parts.size();
        uint64_t data = 0;
        for (size_t k = 0; k < size; ++k) {
            const int n = track.parts[k];
            const int kind = size == 1 ? 0 : k == 0 ? 1 : k + 1 == size ? 3 : 2;
            const int link = k + 1 < size ? track.parts[k + 1] : 0;
            const tkm::Record r = tkm.record(n);
            const uint16_t flags = ReadBE16(&r[tkm::kFlags]);
            if ((flags & tkm::kKindMask) != kind || (flags & ~(tkm::kKindMask | tkm::kLockBit))) {
                tkm.setFlags(n, static_cast<uint16_t>((flags & tkm::kLockBit) | kind));
                recordsChanged = true;
            }
            if (tkm.link(n) != link) {
                tkm.setLink(n, link);
                recordsChanged = true;
                if (kind == 0 || kind == 3)
                    note(printed("cleared the link to %d in the record of number %d, which ends its track",
                                 ReadBE16(&r[tkm::kLink]), n));
            }
            data += recordDataBytes(tkm.record(n));
            kept.push_back(playlist::makeEntry(kind, n));
        }
        if (track.shortened) {
            const tkm::Record first = tkm.record(track.parts[0]);
            const uint32_t duration = static_cast<uint32_t>(nominalDurationMs(first, data));
            if (duration != ReadBE32(&first[tkm::kDuration])) {
                tkm.setDuration(track.parts[0], duration);
                recordsChanged = true;
            }
        }
    }

    // The playlist is rebuilt only when something in it is wrong; an intact one stays as it is.
    bool playlistWrong = recordsChanged || kept != inUse;
    for (const FolderFault& fault : findFolderFaults(folderPath, ""))
        playlistWrong = playlistWrong || fault.inPlaylist;
    if (playlistWrong) {
        plm.replaceTable(kept);
        note("rebuilt the playlist from its tracks");
    }

    // Whatever stands at a voice file's name without being part of a track is kept aside.
    for (const auto& [n, name] : files.regular)
        if (!placed.count(n)) keepAside(name, "which belongs to no whole track");
    for (const auto& [n, name] : files.odd)
        keepAside(name, "which is not a regular file");
    // Voice files with other names get bytes of their own.
    for (int n : placed) {
        struct stat st{};
        if (::lstat(pathOf(n).c_str(), &st) == 0 && st.st_nlink > 1) {
            if (unshare(pathOf(n)))
                note("gave " + files.regular.at(n) + " a copy of its own: it had other names (a hard link)");
        }
    }
    // Records of numbers no track uses any more are marked free.
    for (int n : listed)
        if (!placed.count(n) && recordInUse(tkm, n)) tkm.removeTrack(n, false);
    return done;
}

std::vector<std::string> repairCard(const std::string& rootPath) {
    StoreLock lock(rootPath, StoreLock::Report::Quiet);
    if (!lock.held()) return {"the store is being changed by another program: nothing repaired"};
    recoverInterrupted(rootPath);  // an interrupted change goes back exactly, from its journal
    return forEachVoiceFolder(rootPath, repairFolder);
}

}  // namespace pd

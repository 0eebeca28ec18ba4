/*
 * Checks each voice folder of a card for disagreements between its playlist, its track records and
 * its voice object files, and returns them as lines of text. findFolderFaults reads SD_VOICE.PLM
 * at its fixed size and SD_VOICE.TKM whole, and decodes every playlist slot into a kind and a
 * number. It then makes passes over that table in turn: the order and uniqueness of the slots, the
 * free entries, the header totals, kinds and links against the records, the files, each record
 * against its file with each track's duration, and last the folder's names. SlotRuns gathers the
 * faults of single slots so that they print as ranges; checkTrack checks one chain through TkmFile
 * instead of the raw bytes.
 */
#include "storage/StoreChecker.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "base/ByteOrder.h"
#include "platform/Paths.h"
#include "storage/PlmFile.h"
#include "storage/RecordCheck.h"
#include "storage/TkmRecord.h"
#include "storage/TrackTypes.h"
#include "storage/VoiceCard.h"

namespace pd {
namespace {

// As this file reads them, kinds 0 and 1 start a track (1 continues into the next slot), 2 and 3
// are later parts (3 ends the chain), 4 and 5 are free (5 for numbers above the highest in use),
// and anything above 5 is unknown.
struct Entry {
    int kind;
    int number;
};

// Arguments the format does not use are ignored, and text longer than 199 bytes is cut.
std::string fmt(const char* format, int a, int b = 0, int c = 0) {
    char buf[200];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

// Faults of single playlist slots, gathered so that a run of neighbouring slots with the same
// fault reads as one line ("slots 0–998 hold the invalid number 0"), not one line per slot.
class SlotRuns {
public:
    // pattern has one %s for the slot or slots ("slot 7" / "slots 0–998") and up to two %d.
    void add(const char* pattern, int slot, int a = 0, int b = 0) {
        // index_ finds a pattern's run by key, while runs_ keeps the runs in the order their keys
        // first appeared, which is the order emit prints them in.
        Key key{pattern, a, b};
        auto it = index_.find(key);
        if (it == index_.end()) {
            it = index_.emplace(key, runs_.size()).first;
            runs_.push_back({key, {}});
        }
        // Callers add slots in ascending order, so the slots of each run ascend, which emit's
        // search for consecutive stretches depends on.
        runs_[it->second].slots.push_back(slot);
    }
    template <typename Emit>
    void emit(Emit&& out) const {
        for (const Run& run : runs_) {
            for (size_t i = 0; i < run.slots.size();) {
                // Extends j over slots that follow one another: slots 0, 1, 2 and 5 print as
                // "slots 0–2" and "slot 5".
                size_t j = i;
                while (j + 1 < run.slots.size() && run.slots[j + 1] == run.slots[j] + 1) ++j;
                char where[48];
                if (i == j)
                    std::snprintf(where, sizeof where, "slot %d", run.slots[i]);
                else
                    std::snprintf(where, sizeof where, "slots %d\u2013%d", run.slots[i], run.slots[j]);
                std::string pattern = std::get<0>(run.key);
                // Only the first " holds " and the first " has " are changed: "playlist %s holds
                // the invalid number %d" becomes "playlist slots 0–998 hold the invalid number 0".
                if (i != j) {
                    // The plural form of the verb after the slots.
                    for (auto [one, many] : {std::pair{" holds ", " hold "}, {" has ", " have "}}) {
                        size_t at = pattern.find(one);
                        if (at != std::string::npos) pattern.replace(at, std::strlen(one), many);
                    }
                }
                // Text longer than 239 bytes is cut.
                char text[240];
                std::snprintf(text, sizeof text, pattern.c_str(), where, std::get<1>(run.key),
                              std::get<2>(run.key));
                out(std::string(text));
                i = j + 1;
            }
        }
    }

private:
    using Key = std::tuple<std::string, int, int>;
    struct Run {
        Key key;
        std::vector<int> slots;
    };
    std::map<Key, size_t> index_;
    std::vector<Run> runs_;
};

}  // namespace

int voiceFileNumber(const std::string& name) {
    if (name.size() != 10 || !SameNameIgnoringCase(name.substr(0, 3), "MOB") ||
        !SameNameIgnoringCase(name.substr(6), ".VM1"))
        return 0;
    int n = 0;
    for (size_t i = 3; i < 6; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        n = n * 10 + (name[i] - '0');
    }
    // 0 also stands for a name that is not a voice file, so a number that isMobNumber rejects
    // cannot be told apart from a wrong name.
    return isMobNumber(n) ? n : 0;
}

std::string voiceFileOddity(const std::string& path) {
    struct stat st{};
    // An entry that cannot be examined, such as a missing one, counts as nothing odd. lstat
    // reports a link itself rather than what it points to.
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) return "is a symbolic link, not a voice file";
    if (S_ISDIR(st.st_mode)) return "is a folder, not a voice file";
    if (!S_ISREG(st.st_mode)) return "is not a regular file (a pipe or a device)";
    if (st.st_nlink > 1)
        return "has " + std::to_string(st.st_nlink) +
               " names (a hard link): writing through another name changes this track";
    return {};
}

bool isInterruptedWriteLeftover(const std::string& name) {
    auto endsWith = [&](const std::string& tail) {
        // The name must be longer than the suffix, so a file named ".new" alone does not count.
        return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith(".new") || endsWith(".replace") || endsWith(".restore");
}

// Keeps only the text and drops the inPlaylist mark.
std::vector<std::string> checkFolder(const std::string& folderPath, const std::string& label) {
    std::vector<std::string> lines;
    for (FolderFault& f : findFolderFaults(folderPath, label)) lines.push_back(std::move(f.text));
    return lines;
}

std::vector<FolderFault> findFolderFaults(const std::string& folderPath, const std::string& label) {
    std::vector<FolderFault> faults;
    // fault marks a fault as one of the playlist and records (inPlaylist true); fileFault marks
    // one of the files beside them.
    auto fault = [&](const std::string& text) { faults.push_back({true, label + ": " + text}); };
    auto fileFault = [&](const std::string& text) { faults.push_back({false, label + ": " + text}); };

    std::vector<unsigned char> plm;
    {
        // The names are found in any case (a card written by another system).
        FILE* f = std::fopen(PathInFolder(folderPath, "SD_VOICE.PLM").c_str(), "rb");
        // Every later pass reads the playlist table, so without the file nothing else is checked.
        if (!f) {
            fault("SD_VOICE.PLM is missing");
            return faults;
        }
        // resize fills with zeros, so a file that is too short is checked as if its missing bytes
        // were zero.
        plm.resize(kPlmSize);
        size_t got = std::fread(plm.data(), 1, plm.size(), f);
        std::fclose(f);
        if (got < static_cast<size_t>(kPlmSize))
            fault(fmt("SD_VOICE.PLM is %d bytes long instead of 2560", static_cast<int>(got)));
    }
    std::vector<unsigned char> tkm;
    // A missing track file leaves tkm empty, so record() gives null for every number and every
    // listed number then shows a kind mismatch.
    if (FILE* f = std::fopen(PathInFolder(folderPath, "SD_VOICE.TKM").c_str(), "rb")) {
        unsigned char buf[4096];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) tkm.insert(tkm.end(), buf, buf + got);
        std::fclose(f);
    } else {
        fault("SD_VOICE.TKM is missing");
    }
    // Record n occupies bytes (n−1)·kRecordSize up to n·kRecordSize. The result is null for a
    // number isMobNumber rejects, or for a record that runs past the end of the file.
    auto record = [&](int n) -> const unsigned char* {
        size_t end = static_cast<size_t>(n) * kRecordSize;
        return (isMobNumber(n) && end <= tkm.size()) ? tkm.data() + end - kRecordSize : nullptr;
    };

    std::array<Entry, kMaxMob> table{};
    for (int slot = 0; slot < kMaxMob; ++slot) {
        uint16_t v = ReadBE16(plm.data() + PlmFile::kTableOffset + 2 * slot);
        table[static_cast<size_t>(slot)] = {playlist::kindOf(v), playlist::numberOf(v)};
    }

    // Numbers in use, their uniqueness, and tracks standing before the free entries.
    std::map<int, int> slotOfNumber;
    int tracks = 0, used = 0, highest = 0;
    uint32_t duration = 0;
    bool seenFree = false;
    SlotRuns slotFaults;
    for (int slot = 0; slot < kMaxMob; ++slot) {
        const Entry& e = table[static_cast<size_t>(slot)];
        // Slots of an unknown kind go into none of the later checks.
        if (e.kind > 5) {
            slotFaults.add("playlist %s has the unknown kind %d", slot, e.kind);
            continue;
        }
        // Any later slot holding a track is reported as standing after a free entry.
        if (e.kind >= 4) {
            seenFree = true;
            continue;
        }
        if (seenFree) slotFaults.add("playlist %s holds a track after a free entry", slot);
        // An invalid number stays out of slotOfNumber and therefore out of every later per-number
        // check.
        if (!isMobNumber(e.number)) {
            slotFaults.add("playlist %s holds the invalid number %d", slot, e.number);
            continue;
        }
        // Each repeat of a number is reported again; slotOfNumber keeps the last slot it was seen
        // in.
        if (slotOfNumber.count(e.number))
            fault(fmt("number %d is listed twice in the playlist", e.number));
        slotOfNumber[e.number] = slot;
        ++used;
        if (e.number > highest) highest = e.number;
        // Only the first slot of a track counts as a track and adds the duration of its record. A
        // number without a record adds nothing.
        if (e.kind == 0 || e.kind == 1) {
            ++tracks;
            if (const unsigned char* r = record(e.number)) duration += ReadBE32(r + tkm::kDuration);
        }
    }
    // Free entries: the numbers not in use, ascending, tagged below/above the highest.
    int expectFree = 1;
    // expectFree is the smallest number that is neither in use nor given to an earlier free slot.
    // With 1, 2 and 4 in use, the free slots must hold 3 (kind 4, below the highest) and then 5, 6
    // and so on (kind 5). A mismatch still advances it, so one wrong slot does not shift every
    // later one.
    for (int slot = 0; slot < kMaxMob; ++slot) {
        const Entry& e = table[static_cast<size_t>(slot)];
        if (e.kind != 4 && e.kind != 5) continue;
        while (expectFree <= kMaxMob && slotOfNumber.count(expectFree)) ++expectFree;
        if (e.number != expectFree) {
            slotFaults.add("free playlist %s holds %d instead of %d", slot, e.number, expectFree);
        } else if ((e.kind == 5) != (e.number > highest)) {
            fault(fmt("free number %d has kind %d", e.number, e.kind));
        }
        ++expectFree;
    }
    // The runs print here, after the duplicates and free-kind faults already reported.
    slotFaults.emit(fault);
    // used counts every valid number in a track slot, parts included, while the track count covers
    // only the first slots of tracks.
    const int countSaid = ReadBE16(plm.data() + PlmFile::kTrackCountOffset);
    const int usedSaid = ReadBE16(plm.data() + PlmFile::kUsedOffset);
    const uint32_t durationSaid = ReadBE32(plm.data() + PlmFile::kDurationOffset);
    if (countSaid != tracks)
        fault(fmt("the track count says %d, the playlist holds %d", countSaid, tracks));
    if (usedSaid != used)
        fault(fmt("the count of numbers in use says %d, the playlist holds %d", usedSaid, used));
    if (durationSaid != duration)
        fault(fmt("the total duration says %d ms, the tracks add up to %d ms",
                  static_cast<int>(durationSaid), static_cast<int>(duration)));

    // Kinds and chains against the track records.
    for (int slot = 0; slot < kMaxMob; ++slot) {
        const Entry& e = table[static_cast<size_t>(slot)];
        // Without a record, recordKind is -1, so a missing record always shows as a kind mismatch.
        if (e.kind > 3 || !isMobNumber(e.number)) continue;
        const unsigned char* r = record(e.number);
        int recordKind = r ? (ReadBE16(r + tkm::kFlags) & tkm::kKindMask) : -1;
        if (recordKind != e.kind)
            fault(fmt("number %d has kind %d in the playlist but %d in SD_VOICE.TKM", e.number, e.kind, recordKind));
        int link = r ? ReadBE16(r + tkm::kLink) : 0;
        // Kinds 1 and 2 must link to the number in the very next slot, and that slot must be of
        // kind 2 or 3. For example, number 7 of kind 1 linking to 9 is correct when the next slot
        // holds 9 of kind 3. Kinds 0 and 3 must link to 0.
        bool continues = e.kind == 1 || e.kind == 2;
        if (continues) {
            const Entry* next = slot + 1 < kMaxMob ? &table[static_cast<size_t>(slot + 1)] : nullptr;
            if (!next || link != next->number || (next->kind != 2 && next->kind != 3))
                fault(fmt("number %d links to %d, which does not follow it in the playlist", e.number, link));
        } else if (link != 0) {
            fault(fmt("number %d ends its track but links to %d", e.number, link));
        }
    }

    // Voice object files against the playlist.
    for (const auto& [number, slot] : slotOfNumber) {
        // slotOfNumber holds only the valid numbers of track slots, so a free number without a
        // file is not a fault.
        if (!IsRegularFile(voiceFilePath(folderPath, number)))
            fault(fmt("MOB%03d.VM1 is missing", number));
    }

    // Each record in use against itself and its file, and each track's duration against the
    // data of all its files. Rewriting the playlist does not mend these.
    for (const auto& [number, slot] : slotOfNumber) {
        const unsigned char* r = record(number);
        // The record is copied because the RecordCheck functions take a tkm::Record. A size of -1
        // marks a file that is missing or not a regular file.
        if (!r) continue;  // reported with the kinds above
        tkm::Record copy;
        std::copy(r, r + kRecordSize, copy.begin());
        const std::string path = voiceFilePath(folderPath, number);
        const long long size = IsRegularFile(path) ? FileSize(path) : -1;
        for (const std::string& text : recordFaults(copy, number, size)) fileFault(text);
        // The codec in the file's header is compared only when there is a file to read it from.
        if (size >= 0) {
            const std::string other = codecHeaderFault(copy, number, fileCodecName(path));
            if (!other.empty()) fileFault(other);
        }
        const Entry& e = table[static_cast<size_t>(slot)];
        // A kind 1 start adds the data of each following part until a kind 3 part or a slot of
        // another kind; the first record's duration is then compared with the sum. A kind 0 start
        // skips the loop and is checked against its own data only.
        if (e.kind != 0 && e.kind != 1) continue;
        uint64_t data = recordDataBytes(copy);
        const std::string codec = recordCodecName(copy);
        for (int next = slot + 1; e.kind == 1 && next < kMaxMob; ++next) {
            const Entry& part = table[static_cast<size_t>(next)];
            if (part.kind != 2 && part.kind != 3) break;
            if (const unsigned char* pr = record(part.number)) {
                tkm::Record partRecord;
                std::copy(pr, pr + kRecordSize, partRecord.begin());
                data += recordDataBytes(partRecord);
                const std::string partCodec = recordCodecName(partRecord);
                if (partCodec != codec && isMobNumber(part.number))
                    fileFault("number " + std::to_string(part.number) + " is " +
                              (partCodec.empty() ? std::string("of an unknown codec") : partCodec) +
                              " in a track of " + (codec.empty() ? "an unknown codec" : codec) +
                              " (a chain mixing codecs)");
            }
            // Kind 3 ends the chain.
            if (part.kind == 3) break;
        }
        const std::string wrong = durationFault(copy, number, data);
        if (!wrong.empty()) fileFault(wrong);
    }
    // The faults found while reading the folder's names: the MOB name is rebuilt in upper case
    // from the name's digits, so "mob012.vm1" is reported as "MOB012.VM1 is not in the playlist".
    // Only voice file names are examined for oddities, but every name is examined for leftovers.
    if (DIR* dir = ::opendir(folderPath.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            const int number = voiceFileNumber(name);
            if (number > 0 && !slotOfNumber.count(number))
                fileFault("MOB" + name.substr(3, 3) + ".VM1 is not in the playlist");
            if (number > 0) {
                const std::string kind = voiceFileOddity(folderPath + "/" + name);
                if (!kind.empty()) fileFault(name + " " + kind);
            }
            if (isInterruptedWriteLeftover(name))
                fileFault(name + " is left over from an interrupted write");
        }
        ::closedir(dir);
    }
    return faults;
}

std::vector<std::string> checkTrack(VoiceFolder& folder, int n) {
    std::vector<std::string> faults;
    TkmFile& tkm = folder.tkm();
    uint64_t data = 0;
    int current = n;
    // Follows the chain with chainNext for at most kMaxChainLinks + 1 records, stopping at a link
    // of 0 or at a number that isMobNumber rejects.
    for (int links = 0; isMobNumber(current) && links <= kMaxChainLinks; ++links) {
        const std::string path = voiceFilePath(folder.folderPath(), current);
        const long long size = FileSize(path);  // -1 unless a regular file
        // A missing file ends the check at once, without the duration fault, since the chain's
        // data cannot be summed.
        if (size < 0) {
            faults.push_back(fmt("MOB%03d.VM1 is missing", current));
            return faults;
        }
        const tkm::Record r = tkm.record(current);
        for (std::string& text : recordFaults(r, current, size)) faults.push_back(text);
        std::string other = codecHeaderFault(r, current, fileCodecName(path));
        if (!other.empty()) faults.push_back(std::move(other));
        data += recordDataBytes(r);
        current = tkm.chainNext(current);
        if (current == 0) break;
    }
    // The duration lies in the first record, n, and is compared with the data of every record
    // visited.
    const std::string wrong = durationFault(tkm.record(n), n, data);
    if (!wrong.empty()) faults.push_back(wrong);
    return faults;
}

std::vector<std::string> forEachVoiceFolder(
    const std::string& rootPath,
    const std::function<std::vector<std::string>(const std::string&, const std::string&)>&
        perFolder) {
    std::vector<std::string> lines;
    VoiceCard card;
    card.scan(rootPath);
    for (int i = 0; i < card.folderCount(); ++i) {
        VoiceFolder* folder = card.folderAt(i);
        char label[16];
        // The label comes from the folder's number, so it reads "SD_VC001" whatever the case of
        // the name on the card.
        std::snprintf(label, sizeof label, "SD_VC%03d", folder->number());
        auto more = perFolder(folder->folderPath(), label);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    return lines;
}

// checkFolder runs on each folder that VoiceCard::scan finds, in the order of folderAt.
std::vector<std::string> checkCard(const std::string& rootPath) {
    return forEachVoiceFolder(rootPath, checkFolder);
}

}  // namespace pd

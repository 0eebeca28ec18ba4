#include "operations/MailImporter.h"

#include <dirent.h>
#include <signal.h>
#include <strings.h>
#include <cctype>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "base/ByteOrder.h"
#include "base/ErrorReport.h"
#include "base/Ports.h"
#include "base/ProgressPort.h"
#include "operations/StoreWriteScope.h"
#include "platform/TempFolders.h"
#include "operations/TrackTransfer.h"
#include "operations/UndoStore.h"
#include "operations/VolumeProbe.h"
#include "platform/FileTree.h"
#include "platform/FolderNameIndex.h"
#include "platform/Paths.h"
#include "storage/RecordCheck.h"
#include "storage/TkmRecord.h"
#include "storage/StoreChecker.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace pd {

MailImporter& MailImporter::instance() {
    static MailImporter importer;
    return importer;
}

MailImporter::MailImporter() : unpackRoot_(MailUnpackRoot()) {
    removeAbandonedUnpackFolders();
}

MailImporter::~MailImporter() { removeAbandonedUnpackFolders(); }

namespace {

// The name of an import's own unpack folder: "<pid>-XXXXXX", made by mkdtemp.
bool ownerOfUnpackFolder(const std::string& name, long& pid) {
    char* end = nullptr;
    pid = std::strtol(name.c_str(), &end, 10);
    return pid > 0 && end && *end == '-';
}

bool sameName(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

// "SD_VCnnn" (any case): nnn, else 0.
int voiceFolderNumber(const std::string& name) {
    if (name.size() != 8 || ::strncasecmp(name.c_str(), "SD_VC", 5) != 0) return 0;
    int n = 0;
    for (size_t i = 5; i < 8; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

void reportWithName(int id, const std::string& name) { ReportErrorWithName(id, name); }

}  // namespace

void MailImporter::removeAbandonedUnpackFolders() {
    // Folders of processes that no longer run, and this process's own but for the imports
    // running now: another program's running import keeps its folder.
    const long self = static_cast<long>(::getpid());
    DIR* dir = ::opendir(unpackRoot_.c_str());
    if (!dir) return;
    std::vector<std::string> abandoned;
    while (dirent* entry = ::readdir(dir)) {
        long pid = 0;
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (activeFolders_.count(unpackRoot_ + name + "/")) continue;
        if (!ownerOfUnpackFolder(name, pid) || pid == self ||
            (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            abandoned.push_back(name);
    }
    ::closedir(dir);
    for (const auto& name : abandoned) removeTree(unpackRoot_ + name);
    ::rmdir(unpackRoot_.c_str());
}

bool MailImporter::isPackageName(const std::string& path) {
    return path.size() >= 4 && ::strcasecmp(path.c_str() + path.size() - 4, ".QKX") == 0;
}

int MailImporter::testPackage(const std::string& path) const {
    return PackageReader(limits_).test(path) == PackageReader::Result::Ok ? 1 : 0;
}

bool MailImporter::packageFileIsReadable(const std::string& path) const {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            reportWithName(20014, path);
        else
            ReportSystemError(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        reportWithName(20015, path);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reportWithName(20016, path);
        return false;
    }
    return true;
}

namespace {

// The message of a package the reader refused: one for each reason.
void reportRefusal(const PackageRefusal& refusal) {
    using Reason = PackageRefusal::Reason;
    switch (refusal.reason) {
        case Reason::Traversal:
            reportWithName(20040, refusal.entry);
            break;
        case Reason::TooManyEntries:
            reportWithName(20041, refusal.entry);
            break;
        case Reason::TooLarge:
            reportWithName(20042, refusal.entry);
            break;
        case Reason::Method:
            reportWithName(20043, refusal.entry);
            break;
        case Reason::Link:
            reportWithName(20012, refusal.entry);
            break;
        default:
            ReportError(10393);
            break;
    }
}

std::string entryName(const PackageEntry& e) {
    std::string name;
    for (const auto& part : e.parts) name += (name.empty() ? "" : "/") + part;
    return name;
}

}  // namespace

int MailImporter::importPackage(const std::string& path, VoiceCard& destinationCard,
                                VoiceFolder& destinationFolder, ProgressPort* progress) {
    lastCount_ = 0;
    StoreWriteScope scope(destinationCard.rootPath(), {&destinationFolder},
                          StoreWriteScope::Stale::Reload);
    if (!scope.ok()) return 0;
    TrackHolder destination{destinationCard.rootPath(), &destinationFolder, 0, {}};
    if (volumeProbe().isReadOnly(destinationCard.rootPath())) {
        ReportError(10044);
        return 0;
    }
    if (!packageFileIsReadable(path)) return 0;

    // What the package holds, from its directory alone. The reader keeps the package open
    // for the unpacking below: its directory is read once.
    PackageReader reader(limits_);
    std::vector<PackageEntry> entries;
    if (reader.list(path, entries) != PackageReader::Result::Ok) {
        reportRefusal(reader.refusal());
        return 0;
    }
    if (entries.empty()) {
        ReportError(20013);
        return 0;
    }
    // The tree: QR3MAIL/ when the package has one, else QX2MAIL/; then its lowest-numbered
    // voice folder SD_VOICE/SD_VCnnn. Only files of that folder are ever unpacked.
    bool second = false;
    for (const auto& e : entries)
        if (!e.parts.empty() && sameName(e.parts[0], "QR3MAIL")) second = true;
    const char* tree = second ? "QR3MAIL" : "QX2MAIL";
    int chosen = 0;
    std::string chosenName;
    for (const auto& e : entries) {
        if (e.parts.size() < 3 || !sameName(e.parts[0], tree) || !sameName(e.parts[1], "SD_VOICE"))
            continue;
        const int n = voiceFolderNumber(e.parts[2]);
        if (n >= 1 && (chosen == 0 || n < chosen)) {
            chosen = n;
            chosenName = e.parts[2];
        }
    }
    if (chosen == 0) {
        ReportError(20010);
        return 0;
    }
    // The files of the chosen voice folder, by name in upper case.
    std::map<std::string, const PackageEntry*> files;
    for (const auto& e : entries) {
        if (e.parts.size() != 4 || e.directory || !sameName(e.parts[0], tree) ||
            !sameName(e.parts[1], "SD_VOICE") || e.parts[2] != chosenName)
            continue;
        std::string key = e.parts[3];
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!files.count(key)) files[key] = &e;
    }
    // A voice folder without its playlist holds no track; without its track file it cannot
    // say what its tracks are.
    const PackageEntry* plmEntry = files.count("SD_VOICE.PLM") ? files["SD_VOICE.PLM"] : nullptr;
    const PackageEntry* tkmEntry = files.count("SD_VOICE.TKM") ? files["SD_VOICE.TKM"] : nullptr;
    if (!plmEntry) {
        ReportError(20011);
        return 0;
    }
    for (const PackageEntry* e : {plmEntry, tkmEntry}) {
        if (e && e->skipped == PackageEntry::Skip::Link) {
            reportWithName(20012, e->parts[3]);
            return 0;
        }
        if (e && e->skipped == PackageEntry::Skip::Encrypted) {
            reportWithName(20044, e->parts[3]);
            return 0;
        }
    }
    if (!tkmEntry) {
        ReportError(20045);
        return 0;
    }
    // The management files have fixed largest sizes; nothing larger is unpacked.
    if (plmEntry->size > static_cast<uint64_t>(kPlmSize) ||
        tkmEntry->size > static_cast<uint64_t>(kMaxMob) * kRecordSize) {
        reportWithName(20042, entryName(plmEntry->size > kPlmSize ? *plmEntry : *tkmEntry));
        return 0;
    }

    // Each import unpacks into a fresh folder of its own, so two imports never share one and
    // nothing a previous import left is ever read. What an earlier import could not remove
    // (a deletion the system refused) goes now.
    removeAbandonedUnpackFolders();
    CreateDirectoryPath(unpackRoot_);
    if (volumeProbe().freeBytes(unpackRoot_) < plmEntry->size + tkmEntry->size + 65536) {
        ReportError(20017);
        ::rmdir(unpackRoot_.c_str());
        return 0;
    }
    std::string pattern = unpackRoot_ + std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        ReportSystemError(errno);
        return 0;
    }
    const std::string folder = std::string(name.data()) + "/";
    activeFolders_.insert(folder);
    int result =
        importFrom(reader, path, folder, tree, files, destinationCard, destination, progress);
    activeFolders_.erase(folder);
    removeTree(folder);  // when this fails, the next import or the program's end removes it
    ::rmdir(unpackRoot_.c_str());  // only when no other import is using it
    return result;
}

bool MailImporter::unpackSome(PackageReader& reader, const std::string& path,
                              const std::string& folder,
                              const std::map<const PackageEntry*, uint64_t>& caps) {
    // The reader's entries are its own copies: they are matched by their names.
    std::map<std::vector<std::string>, uint64_t> byName;
    for (const auto& [entry, cap] : caps) byName[entry->parts] = cap;
    PackageReader::Result unpacked = reader.unpack(
        path, folder, [&](const PackageEntry& e) { return byName.count(e.parts) != 0; },
        [&](const PackageEntry& e) { return byName.at(e.parts); });
    if (unpacked == PackageReader::Result::Ok) return true;
    const int err = errno;
    if (unpacked == PackageReader::Result::Refused)
        reportRefusal(reader.refusal());
    else if (err == ENOSPC || err == EDQUOT)
        ReportError(20017);  // the working folder is full, not the card
    else
        ReportWorkingFolderError(err, unpackRoot_);  // the unpacking writes only there
    return false;
}

int MailImporter::importFrom(PackageReader& reader, const std::string& path,
                             const std::string& folder, const char* tree,
                             const std::map<std::string, const PackageEntry*>& files,
                             VoiceCard& destinationCard, TrackHolder& destination,
                             ProgressPort* progress) {
    // First the management files alone: they name the voice files to unpack.
    const PackageEntry* plmEntry = files.at("SD_VOICE.PLM");
    const PackageEntry* tkmEntry = files.at("SD_VOICE.TKM");
    if (!unpackSome(reader, path, folder, {{plmEntry, kPlmSize}, {tkmEntry, uint64_t{kMaxMob} * kRecordSize}}))
        return 0;
    // The tree under its own name as stored, found again on disk.
    std::string treeRoot = folder;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (sameName(entry->d_name, tree)) treeRoot = folder + entry->d_name + "/";
        ::closedir(dir);
    }
    VoiceCard package;
    package.scan(treeRoot);
    VoiceFolder* source = package.folderCount() > 0 ? package.folderAt(0) : nullptr;
    if (!source) {
        ReportError(20010);
        return 0;
    }
    const int n = source->plm().exists() ? source->trackCount() : 0;
    if (n <= 0) {
        ReportError(20011);
        return 0;
    }
    // The voice files the tracks name, each at exactly the size its record gives: only these
    // are unpacked, and none past that size.
    std::map<const PackageEntry*, uint64_t> voiceFiles;
    uint64_t needed = 0;
    std::vector<int> numbers;
    for (int position = 0; position < n; ++position) {
        int current = source->numberAt(position);
        for (int links = 0; isMobNumber(current) && links <= kMaxChainLinks; ++links) {
            char mob[16];
            std::snprintf(mob, sizeof mob, "MOB%03d.VM1", current);
            auto it = files.find(mob);
            if (it == files.end()) {
                reportWithName(20018, mob);
                return 0;
            }
            const PackageEntry* e = it->second;
            if (e->skipped == PackageEntry::Skip::Link || e->skipped == PackageEntry::Skip::Encrypted) {
                reportWithName(e->skipped == PackageEntry::Skip::Link ? 20012 : 20044, mob);
                return 0;
            }
            if (e->skipped != PackageEntry::Skip::No) {
                reportWithName(20018, mob);
                return 0;
            }
            const tkm::Record record = source->tkm().record(current);
            const uint64_t said = static_cast<uint64_t>(ReadBE32(&record[tkm::kHeaderBytes])) +
                                  recordDataBytes(record);
            if (e->size != said) {  // refused before a byte of it is unpacked
                reportWithName(20019, mob);
                return 0;
            }
            if (!voiceFiles.count(e)) needed += e->size;
            voiceFiles[e] = said;
            numbers.push_back(current);
            current = source->tkm().chainNext(current);
            if (current == 0) break;
        }
    }
    if (volumeProbe().freeBytes(unpackRoot_) < needed + 65536) {
        ReportError(20017);
        return 0;
    }
    if (!unpackSome(reader, path, folder, voiceFiles)) return 0;
    // Nothing changes the private unpack folder now but the moves out of it: its names are
    // read once for every voice file looked for in another case.
    FolderNameIndex unpackedNames({folder});
    // Every file of every track must be what its record says before anything is transferred.
    for (int number : numbers) {
        const std::string wrong = codecHeaderFault(source->tkm().record(number), number,
                                                   fileCodecName(voiceFilePath(source->folderPath(), number)));
        if (!wrong.empty()) {
            char mob[16];
            std::snprintf(mob, sizeof mob, "MOB%03d.VM1", number);
            reportWithName(20046, mob);
            return 0;
        }
    }
    for (int position = 0; position < n; ++position) {
        const int first = source->numberAt(position);
        if (!checkTrack(*source, first).empty()) {
            char mob[16];
            std::snprintf(mob, sizeof mob, "MOB%03d.VM1", first);
            reportWithName(20019, mob);
            return 0;
        }
    }

    TrackHolder sourceHolder{treeRoot, source, 0, {}};
    // The undo point goes when the import commits a change to its store (UndoStore listens).
    TrackTransfer& transfer = TrackTransfer::instance();
    transfer.beginProgress(progress, n);
    transfer.progress().setTitle(loadString(10464));
    transfer.progress().setMessage(loadString(10465));
    int result = transfer.importBatch(sourceHolder, destination, package, destinationCard, n);
    lastCount_ = transfer.lastImportCount();
    transfer.endProgress();
    return result;
}

}  // namespace pd

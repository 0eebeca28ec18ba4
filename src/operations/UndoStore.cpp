#include "operations/UndoStore.h"

#include <dirent.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/CodePage.h"
#include "base/ErrorReport.h"
#include "base/Language.h"
#include "operations/StoreWriteScope.h"
#include "platform/TempFolders.h"
#include "operations/TrackDeleter.h"
#include "platform/FileAttributes.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/TempFolders.h"
#include "storage/CardRegistry.h"
#include "storage/PlmFile.h"
#include "storage/TkmFile.h"
#include "storage/VoiceCard.h"

namespace pd {

std::string backupFolderFor(const std::string& backupRoot, int folderNumber) {
    char name[16];
    std::snprintf(name, sizeof name, "SD_VC%03d", folderNumber);
    std::string root = backupRoot;
    EnsureTrailingSeparator(root);
    return root + name;
}

UndoStore& UndoStore::instance() {
    static UndoStore store;
    return store;
}

UndoStore::UndoStore() : undoRoot_(UndoWorkFolder()) {
    removeTree(undoRoot_);
}

void UndoStore::clear() {
    switch (kind_) {
        case kTitle:
        case kFolderFiles:
            removeTree(undoRoot_);
            break;
        case kDeletion:
            TrackDeleter::instance().clear();
            break;
        default:
            break;
    }
    kind_ = kNone;
}

void UndoStore::setFolder(const VoiceFolder* folder) {
    folderNumber_ = folder ? folder->number() : 0;
}

void UndoStore::recordTitle(const std::string& cardRoot, VoiceFolder& folder, int n,
                            const std::string& oldText) {
    clear();
    removeTree(undoRoot_);
    cardRoot_ = cardRoot;
    setFolder(&folder);
    trackNumber_ = n;
    savedText_ = oldText;
    kind_ = kTitle;
}

int UndoStore::recordFolderFiles(const std::string& cardRoot, VoiceFolder& folder) {
    cardRoot_ = cardRoot;
    clear();
    removeTree(undoRoot_);  // leftovers of a kind that cleared another root
    kind_ = kFolderFiles;
    int ok = backupManagementFiles(folder);
    setFolder(&folder);
    return ok;
}

namespace {

bool copyProtectedCopy(const std::string& from, const std::string& to) {
    SetProtected(to, false);
    bool ok = copyFile(from, to);
    SetProtected(to, true);
    return ok;
}

}  // namespace

int UndoStore::backupManagementFiles(VoiceFolder& folder, const std::string& backupRoot) {
    std::string target =
        backupFolderFor(backupRoot.empty() ? undoBackupRoot() : backupRoot, folder.number());
    if (!IsDirectory(target)) CreateDirectoryPath(target);
    for (const char* name : {PlmFile::kFileName, TkmFile::kFileName}) {
        std::string copy = target + "/" + name;
        if (PathExists(copy)) continue;
        if (!copyProtectedCopy(PathInFolder(folder.folderPath(), name), copy)) {
            int saved = errno;
            SetProtected(copy, false);
            ::unlink(copy.c_str());  // a partial copy must not pass for the oldest state
            errno = saved;
            return 0;
        }
    }
    return 1;
}

int UndoStore::backupTrackFiles(VoiceFolder& folder, int n, const std::string& backupRoot) {
    std::string target =
        backupFolderFor(backupRoot.empty() ? undoBackupRoot() : backupRoot, folder.number());
    std::vector<std::string> copied;
    // A copy that failed part-way must not stay: the restore would take it for the track.
    auto failed = [&copied](int err) {
        for (const auto& copy : copied) {
            SetProtected(copy, false);
            ::unlink(copy.c_str());
        }
        errno = err;
        return 0;
    };
    int current = n;
    for (int links = 0; links <= kMaxChainLinks; ++links) {
        if (!isMobNumber(current)) return failed(EINVAL);
        std::string copy = voiceFilePath(target, current);
        SetProtected(copy, false);
        copied.push_back(copy);
        if (!copyFile(voiceFilePath(folder.folderPath(), current), copy)) return failed(errno);
        const int next = folder.nextFileOf(current);
        if (next == 0) return 1;
        current = next;
    }
    return failed(ELOOP);  // a chain longer than a folder can hold
}

namespace {

struct Placed {
    std::string temporary;
    std::string target;
    bool protect;  // the backup copy was read-only
};

bool isManagementFile(const std::string& name) {
    return name == PlmFile::kFileName || name == TkmFile::kFileName;
}

}  // namespace

namespace {

// How a failed restore names what it could not put back: the track's title from the backup's
// records (its file name when untitled), or the management file's folder and name.
std::string restoredName(const std::string& from, const std::string& name) {
    std::string folderName = from.substr(from.find_last_of('/') + 1);
    std::string shown = folderName + "/" + name;
    int n = 0;
    if (std::sscanf(name.c_str(), "MOB%3d.VM1", &n) == 1 && isMobNumber(n)) {
        TkmFile records;
        records.setFolder(from);
        TrackInfo info = records.readInfo(n);
        std::string title = StoreToUtf8(kanaMode() == 1 ? info.title1 : info.title2);
        if (!title.empty()) shown = "\"" + title + "\" (" + shown + ")";
    }
    return shown;
}

void reportNotRestored(const std::string& from, const std::string& name, int err) {
    ReportText(FormatWithText(10901, restoredName(from, name)) + "\n" + SystemErrorMessage(err));
}

}  // namespace

bool UndoStore::restoreFolder(const std::string& from, const std::string& to) {
    if (!IsDirectory(to)) CreateDirectoryPath(to);
    std::vector<std::string> voiceFiles, managementFiles;
    if (DIR* dir = ::opendir(from.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (!IsRegularFile(from + "/" + name)) continue;
            if (isManagementFile(name)) {
                managementFiles.push_back(name);
            } else if (!PathExists(PathInFolder(to, name))) {
                // Never over a live file: a voice object file still in the folder belongs to a
                // track that is there (one whose deletion did not happen, or one put back by an
                // earlier attempt), and its bytes are the ones to keep.
                voiceFiles.push_back(name);
            }
        }
        ::closedir(dir);
    }
    std::sort(voiceFiles.begin(), voiceFiles.end());
    // SD_VOICE.TKM sorts before SD_VOICE.PLM in reverse name order.
    std::sort(managementFiles.rbegin(), managementFiles.rend());
    // Voice object files first: the management files then never name a file that is missing.
    // The playlist goes last, as it decides which numbers are in use.
    std::vector<Placed> placed;
    std::string failed;
    int error = 0;
    for (const auto* group : {&voiceFiles, &managementFiles}) {
        for (const auto& name : *group) {
            std::string source = from + "/" + name;
            Placed p{to + "/." + name + ".restore", PathInFolder(to, name), IsReadOnly(source)};
            SetProtected(p.temporary, false);
            if (!copyFile(source, p.temporary)) {
                error = errno;
                ::unlink(p.temporary.c_str());
                failed = name;
                break;
            }
            placed.push_back(p);
        }
        if (!failed.empty()) break;
    }
    if (!failed.empty()) {
        for (const auto& p : placed) ::unlink(p.temporary.c_str());
        reportNotRestored(from, failed, error);
        return false;
    }
    // A file that cannot be put in place stops the restore: the voice object files it added
    // are taken away again, so the playlist (renamed last) never lists a file that is missing
    // and no restored file stays unlisted. A track file put back before that lists only
    // numbers the playlist does not use.
    std::vector<std::string> added;
    bool stopped = false;
    for (const auto& p : placed) {
        if (stopped) {
            ::unlink(p.temporary.c_str());
            continue;
        }
        SetProtected(p.temporary, true);
        if (!p.protect) SetReadOnly(p.temporary, false);
        const bool existed = PathExists(p.target);
        if (::rename(p.temporary.c_str(), p.target.c_str()) != 0) {
            int err = errno;
            ::unlink(p.temporary.c_str());
            reportNotRestored(from, p.target.substr(p.target.find_last_of('/') + 1), err);
            stopped = true;
            for (const auto& file : added) {
                SetProtected(file, false);
                ::unlink(file.c_str());
            }
        } else if (!existed) {
            added.push_back(p.target);
        }
    }
    return !stopped;
}

int UndoStore::restore(const std::string& cardRoot, const std::string& backupRoot) {
    std::string card = cardRoot.empty() ? cardRoot_ : cardRoot;
    std::string root = backupRoot.empty() ? undoBackupRoot() : backupRoot;
    EnsureTrailingSeparator(root);
    EnsureTrailingSeparator(card);
    std::array<bool, kMaxFolders + 1> marked{};
    if (DIR* dir = ::opendir(root.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name.rfind("SD_VC", 0) != 0 || !IsDirectory(root + name)) continue;
            long number = std::strtol(name.substr(name.size() - 3).c_str(), nullptr, 10);
            if (number >= 1 && number <= kMaxFolders) marked[static_cast<size_t>(number)] = true;
        }
        ::closedir(dir);
    }
    int result = 1;
    for (int i = 1; i <= kMaxFolders; ++i) {
        if (marked[static_cast<size_t>(i)] &&
            !restoreFolder(backupFolderFor(root, i), voiceFolderPath(card, i)))
            result = 0;
    }
    return result;
}

VoiceFolder* UndoStore::findRecordedFolder(VoiceCard* currentCard) {
    VoiceCard* card = currentCard && currentCard->rootPath() == cardRoot_
                          ? currentCard
                          : CardRegistry::instance().findOrCreate(cardRoot_);
    VoiceFolder* folder = card ? card->findFolder(folderNumber_) : nullptr;
    return folder && folder->number() == folderNumber_ ? folder : nullptr;
}

int UndoStore::undo(VoiceCard* currentCard) {
    int undone = kind_;
    if (kind_ == kNone) return kNone;
    // An undo puts back files from before the change: refused, keeping the undo point, when
    // another program changed the folders since (its tracks would be lost).
    std::vector<FolderInterface*> folders{findRecordedFolder(currentCard)};
    if (kind_ == kDeletion && currentCard && currentCard->rootPath() == cardRoot_)
        for (int i = 0; i < currentCard->folderCount(); ++i)
            folders.push_back(currentCard->folderAt(i));
    StoreWriteScope scope(cardRoot_, folders, StoreWriteScope::Stale::Refuse);
    if (!scope.ok()) return kNone;
    bool restored = true;
    switch (kind_) {
        case kTitle:
            if (VoiceFolder* folder = findRecordedFolder(currentCard)) {
                const int failures = folder->tkm().writeFailures();
                folder->setTitle(trackNumber_, savedText_, kanaMode());
                restored = folder->tkm().writeFailures() == failures;
            }
            break;
        case kFolderFiles:
            restored = restore(cardRoot_, undoBackupRoot()) == 1;
            if (VoiceFolder* folder = findRecordedFolder(currentCard)) folder->reload();
            break;
        case kDeletion:
            restored = TrackDeleter::instance().restore() == 1;
            if (currentCard) currentCard->refresh();
            break;
        default:
            return kNone;
    }
    // A restore that did not finish keeps its backup and the undo point: nothing the user
    // could still get back is thrown away, and the undo can be tried again.
    if (!restored) return kNone;
    clear();
    return undone;
}

}  // namespace pd

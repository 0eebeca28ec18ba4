#include "operations/UndoStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <array>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/CodePage.h"
#include "base/ErrorReport.h"
#include "base/Language.h"
#include "operations/StoreWriteScope.h"
#include "platform/FileOps.h"
#include "operations/TrackDeleter.h"
#include "operations/TrackFileBackup.h"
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
    StoreTransaction::setCommitListener(
        [this](const StoreTransaction::Committed& change) { changeCommitted(change); });
}

namespace {

std::string canonicalRootOf(const std::string& root) {
    char resolved[PATH_MAX];
    std::string path = root.empty() ? std::string(".") : root;
    if (::realpath(path.c_str(), resolved)) path = resolved;
    EnsureTrailingSeparator(path);
    return path;
}

// The management files of a folder as they are on disk now, as one number.
uint64_t stateOf(const std::string& folder) {
    uint64_t hash = 1469598103934665603ull;
    for (const char* name : {PlmFile::kFileName, TkmFile::kFileName}) {
        std::vector<char> bytes;
        FILE* in = std::fopen(PathInFolder(folder, name).c_str(), "rb");
        if (in) {
            char buf[1 << 16];
            size_t got;
            while ((got = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.insert(bytes.end(), buf, buf + got);
            std::fclose(in);
        }
        hash = (hash ^ (in ? bytes.size() + 1 : 0)) * 1099511628211ull;
        for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

void UndoStore::changeCommitted(const StoreTransaction::Committed& change) {
    if (undoing_ || kind_ == kNone) return;
    if (change.keepsUndo) {
        // The change the undo point describes: what it left is what an undo may go back from.
        for (const auto& folder : change.folderPaths) after_[folder] = stateOf(folder);
        return;
    }
    // Any other change of the same store makes the backup an older state than the store: an
    // undo would drop that change, or write over its tracks.
    if (canonicalRootOf(cardRoot_) == change.cardRoot) clear();
}

bool UndoStore::storeStillAsLeft() const {
    for (const auto& [folder, state] : after_)
        if (stateOf(folder) != state) return false;
    return true;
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
    after_.clear();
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
    const std::string playlist = target + "/" + PlmFile::kFileName;
    if (!PathExists(playlist) &&
        !copyProtectedCopy(PathInFolder(folder.folderPath(), PlmFile::kFileName), playlist)) {
        int saved = errno;
        SetProtected(playlist, false);
        ::unlink(playlist.c_str());  // a partial copy must not pass for the oldest state
        errno = saved;
        return 0;
    }
    // The track file: its length now and no record yet (keepRecordsOf adds those a change
    // is about to alter); the list of kept records is made first, so a backup track file
    // never stands without it.
    const std::string tracks = target + "/" + TkmFile::kFileName;
    if (PathExists(tracks)) return 1;
    struct stat live {};
    if (::stat(PathInFolder(folder.folderPath(), TkmFile::kFileName).c_str(), &live) != 0) {
        if (errno != ENOENT) return 0;
        live.st_size = 0;
    }
    const std::string kept = target + "/" + kKeptRecordsName;
    if (!writeBytes(kept, {})) return 0;
    FILE* out = std::fopen(tracks.c_str(), "wb");
    bool ok = out && ::ftruncate(::fileno(out), live.st_size) == 0;
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok) {
        int saved = errno;
        ::unlink(tracks.c_str());
        ::unlink(kept.c_str());
        errno = saved;
        return 0;
    }
    SetProtected(tracks, true);
    return 1;
}

int UndoStore::keepRecordsOf(VoiceFolder& folder, int n, const std::string& backupRoot) {
    std::string target =
        backupFolderFor(backupRoot.empty() ? undoBackupRoot() : backupRoot, folder.number());
    const std::string tracks = target + "/" + TkmFile::kFileName;
    struct stat backup {};
    if (::stat(tracks.c_str(), &backup) != 0) return 0;
    std::vector<int> kept = keptRecords(target);
    std::vector<char> live;
    if (!readBytes(PathInFolder(folder.folderPath(), TkmFile::kFileName), live)) return 0;
    const int liveRecords = static_cast<int>((live.size() + kRecordBytes - 1) / kRecordBytes);

    // The records of n's chain, and every record after the last one in use outside it (a
    // deletion cuts that free run off the file).
    std::vector<int> wanted;
    for (int current = n, links = 0; isMobNumber(current) && links <= kMaxChainLinks; ++links) {
        wanted.push_back(current);
        current = folder.nextFileOf(current);
    }
    int lastInUse = 0;
    for (int k = liveRecords; k >= 1 && lastInUse == 0; --k) {
        const int kind = folder.tkm().kindOf(k);
        const bool free = kind == static_cast<int>(TrackKind::FreeBelow) ||
                          kind == static_cast<int>(TrackKind::FreeAbove);
        if (!free && std::find(wanted.begin(), wanted.end(), k) == wanted.end()) lastInUse = k;
    }
    for (int k = lastInUse + 1; k <= liveRecords; ++k)
        if (std::find(wanted.begin(), wanted.end(), k) == wanted.end()) wanted.push_back(k);

    SetProtected(tracks, false);
    FILE* out = std::fopen(tracks.c_str(), "r+b");
    FILE* list = std::fopen((target + "/" + kKeptRecordsName).c_str(), "ab");
    bool ok = out && list;
    for (int k : wanted) {
        const size_t at = static_cast<size_t>(k - 1) * kRecordBytes;
        // Records beyond the backup's length did not exist; one kept before holds its oldest state.
        if (!ok || at >= static_cast<size_t>(backup.st_size) ||
            std::find(kept.begin(), kept.end(), k) != kept.end())
            continue;
        std::vector<char> bytes(std::min(kRecordBytes, static_cast<size_t>(backup.st_size) - at), 0);
        if (at < live.size())
            std::memcpy(bytes.data(), live.data() + at, std::min(bytes.size(), live.size() - at));
        const unsigned char number[2] = {static_cast<unsigned char>(k & 0xFF),
                                         static_cast<unsigned char>(k >> 8)};
        ok = std::fseek(out, static_cast<long>(at), SEEK_SET) == 0 &&
             std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() &&
             std::fflush(out) == 0 && std::fwrite(number, 1, 2, list) == 2 && std::fflush(list) == 0;
        if (ok) kept.push_back(k);
    }
    int saved = errno;
    if (out && std::fclose(out) != 0) ok = false;
    if (list && std::fclose(list) != 0) ok = false;
    SetProtected(tracks, true);
    errno = saved;
    return ok ? 1 : 0;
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

namespace {

bool sameBytes(const std::string& a, const std::string& b) {
    FILE* x = std::fopen(a.c_str(), "rb");
    FILE* y = std::fopen(b.c_str(), "rb");
    bool same = x && y;
    while (same) {
        char bx[1 << 14], by[1 << 14];
        size_t gx = std::fread(bx, 1, sizeof bx, x), gy = std::fread(by, 1, sizeof by, y);
        if (gx != gy || std::memcmp(bx, by, gx) != 0) same = false;
        if (gx == 0) break;
    }
    if (x) std::fclose(x);
    if (y) std::fclose(y);
    return same;
}

}  // namespace

bool UndoStore::restoreFolder(const std::string& from, const std::string& to) {
    if (!IsDirectory(to)) CreateDirectoryPath(to);
    if (!StoreTransaction::admits(to)) return false;
    std::vector<std::string> voiceFiles, managementFiles;
    if (DIR* dir = ::opendir(from.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (!IsRegularFile(from + "/" + name) || name == kKeptRecordsName) continue;
            if (isManagementFile(name)) {
                managementFiles.push_back(name);
            } else if (!PathExists(PathInFolder(to, name))) {
                voiceFiles.push_back(name);
            } else if (!sameBytes(from + "/" + name, PathInFolder(to, name))) {
                // Never over a live file, and never a record over audio it does not describe:
                // a different file under the deleted track's name belongs to another track.
                ::closedir(dir);
                reportNotRestored(from, name, EEXIST);
                return false;
            }
            // The same bytes already there: a track put back by an earlier attempt.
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
            const bool rebuilt = name == TkmFile::kFileName && PathExists(from + "/" + kKeptRecordsName);
            if (!(rebuilt ? rebuildTrackFile(from, to, p.temporary) : copyFile(source, p.temporary)) ||
                !fileops::syncFile(p.temporary)) {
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
        if (fileops::rename(p.temporary, p.target) != 0) {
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
    return !stopped;  // the names reach the disk at the transaction's commit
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
    // Through the store's door (joined when the undo opened it already).
    StoreTransaction change(card, {}, StoreTransaction::Stale::Reload);
    if (!change.ok()) return 0;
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
    // The undo's own commit neither clears nor re-notes the undo point (a failed restore
    // keeps it for another try).
    undoing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{undoing_};
    StoreWriteScope scope(cardRoot_, folders, StoreWriteScope::Stale::Refuse);
    // Another program's change since the recorded one (seen in the management files the
    // change left): the backup no longer describes the store, so the undo point goes.
    if (scope.locked() && !storeStillAsLeft()) {
        if (scope.ok()) ReportError(20002);  // else the stale folder was reported already
        clear();
        return kNone;
    }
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

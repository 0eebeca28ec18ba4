/*
 * Groups a change to a store's voice folders under one StoreLock and the folders' journals. The
 * outermost transaction for a root rolls back interrupted changes, adds itself to the open list
 * and closes it at commit(); inner ones only share its lock and admission. Each admitted folder is
 * journaled before it is touched. admits(), called before a folder write, finds the open
 * transaction covering the folder, journals it and marks it written. commit(), or the destructor,
 * finishes the journals of written folders, discards the rest and tells the listener.
 */
#include "storage/StoreTransaction.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <map>

#include "base/ErrorReport.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "storage/FolderInterface.h"
#include "storage/StoreJournal.h"
#include "storage/VoiceCard.h"

namespace pd {
namespace {

// Only outermost transactions are added, in opening order; outermostFor() returns the first whose
// root prefixes the path.
std::vector<StoreTransaction*>& openTransactions() {
    static std::vector<StoreTransaction*> open;
    return open;
}

// Counts the writes admits() refused; read through refusedWrites().
int g_refused = 0;
std::function<void(const StoreTransaction::Committed&)>& listener() {
    static std::function<void(const StoreTransaction::Committed&)> l;
    return l;
}

// The real path of path; for a path that does not exist (yet), its folder's real path and its
// name. No trailing separator.
std::string canonical(const std::string& path) {
    std::string p = path.empty() ? std::string(".") : path;
    StripTrailingSeparator(p);
    char resolved[PATH_MAX];
    if (::realpath(p.c_str(), resolved)) return resolved;
    const size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return p;
    // Example: "/card/SD_VOICE/SD_VC009" not made yet, with "/card/SD_VOICE" resolving to
    // "/mnt/SD_VOICE", gives "/mnt/SD_VOICE/SD_VC009".
    return canonical(p.substr(0, slash == 0 ? 1 : slash)) + p.substr(slash);
}

// canonical(path), resolved once per existing path while transactions are open (every change
// to a folder asks); forgotten when the last one ends.
std::map<std::string, std::string>& resolvedWhileOpen() {
    static std::map<std::string, std::string> resolved;
    return resolved;
}

std::string canonicalWhileOpen(const std::string& path) {
    auto& resolved = resolvedWhileOpen();
    auto it = resolved.find(path);
    if (it != resolved.end()) return it->second;
    std::string real = canonical(path);
    // A missing path is not cached, so once the folder exists it is resolved again.
    if (PathExists(path)) resolved.emplace(path, real);
    return real;
}

std::string canonicalRoot(const std::string& root) {
    std::string r = canonical(root);
    EnsureTrailingSeparator(r);
    return r;
}

bool covers(const std::string& root, const std::string& path) {
    // The root ends with a separator, so "/card/" covers "/card/SD_VOICE/..." but not
    // "/card2/...".
    return path.compare(0, root.size(), root) == 0;
}

StoreTransaction* outermostFor(const std::string& canonicalPath) {
    for (StoreTransaction* t : openTransactions())
        if (covers(t->cardRoot(), canonicalPath)) return t;
    return nullptr;
}

}  // namespace

std::string cardRootOf(const std::string& folderPath) {
    std::string path = folderPath;
    StripTrailingSeparator(path);
    // Two levels up, folder to SD_VOICE to root: "/card/SD_VOICE/SD_VC001/" gives "/card/"; a bare
    // "SD_VC001" gives "./".
    for (int up = 0; up < 2; ++up) {
        const size_t slash = path.find_last_of('/');
        path = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    }
    EnsureTrailingSeparator(path);
    return path;
}

TrackIdentity identityOf(FolderInterface& folder, int n) {
    TrackIdentity id;
    // A number the playlist does not hold at its own position yields an empty identity, so a later
    // find() cannot match it.
    if (!isMobNumber(n) || folder.numberAt(folder.positionOf(n)) != n) return id;
    TrackInfo info;
    folder.readInfo(n, info);
    id.mob = n;
    id.codec = info.codec;
    id.mode = info.mode;
    id.headerBytes = info.headerBytes;
    id.dataBytes = info.dataBytes;
    id.durationMs = info.durationMs;
    id.year = info.year;
    id.month = info.month;
    id.day = info.day;
    id.hour = info.hour;
    id.minute = info.minute;
    id.second = info.second;
    return id;
}

TrackIdentity identityAt(FolderInterface& folder, int position) {
    if (position < 0 || position >= folder.trackCount()) return {};
    return identityOf(folder, folder.numberAt(position));
}

StoreTransaction::StoreTransaction(const std::string& cardRoot,
                                   const std::vector<FolderInterface*>& folders, Stale stale,
                                   StoreLock::Report report)
    : root_(canonicalRoot(cardRoot)), lock_(cardRoot, report) {
    // Without the lock ok_ stays false, so addTrack() and admits() refuse everything under this
    // object.
    if (!lock_.held()) return;
    outerTx_ = outermostFor(root_);
    // Only the outermost transaction recovers and is registered; a nested one defers to it.
    if (!outerTx_) {
        // What a writer cut short by a crash left is finished or rolled back before anything
        // reads the folders: the reload below then sees the store as it is.
        recoverInterrupted(root_);
        std::string given = cardRoot;
        EnsureTrailingSeparator(given);
        names_ = std::make_unique<FolderNameIndex>(std::vector<std::string>{given, root_});
        openTransactions().push_back(this);
        open_ = true;
    }
    bool changed = false;
    // Every folder is reloaded, even when the first already changed, so all of them show the store
    // as it is now.
    for (FolderInterface* folder : folders)
        if (folder && folder->reloadIfChanged()) changed = true;
    if (changed && stale == Stale::Refuse) {
        ReportError(20002);
        return;
    }
    // A nested transaction is admitted only when its outer one was.
    if (outerTx_ && !outerTx_->ok_) return;
    ok_ = true;  // the journals below are written only for an open, admitted change
    for (FolderInterface* folder : folders) {
        if (!folder || folder->folderPath().empty()) continue;
        // The canonical path is used so that one folder reached by two spellings gets a single
        // journal.
        if (!owner().journalFolder(canonical(folder->folderPath()))) {
            ReportError(0);  // why the journal could not be written (full card, refused, ...)
            ok_ = false;
            return;
        }
    }
}

StoreTransaction::~StoreTransaction() {
    // Only the outermost transaction commits here; for a nested one open_ is false.
    if (open_) commit();
}

void StoreTransaction::keepUndoPoint() {
    keepsUndo_ = true;
    if (outerTx_) outerTx_->keepsUndo_ = true;
}

bool StoreTransaction::journalFolder(const std::string& canonicalFolder) {
    if (std::find(journaled_.begin(), journaled_.end(), canonicalFolder) != journaled_.end())
        return true;
    if (!IsDirectory(canonicalFolder)) return true;  // a folder being made has nothing to lose
    // A folder already found without room is not retried, so each later write in it goes ahead
    // unjournaled.
    if (std::find(unjournaled_.begin(), unjournaled_.end(), canonicalFolder) != unjournaled_.end())
        return true;
    if (!journal::begin(canonicalFolder)) {
        // A full card still lets the user delete and undo: without room for the journal the
        // change goes ahead as each file's own safe write allows (the playlist in place).
        if (errno != ENOSPC && errno != EDQUOT) return false;
        unjournaled_.push_back(canonicalFolder);
        return true;
    }
    journaled_.push_back(canonicalFolder);
    return true;
}

int StoreTransaction::find(FolderInterface& folder, const TrackIdentity& id) {
    // The track is accepted only when its number still holds a track with every recorded field
    // equal; otherwise message 20002 is shown at most once per transaction.
    if (id.mob > 0 && identityOf(folder, id.mob) == id) return id.mob;
    if (!reportedChange_) ReportError(20002);
    reportedChange_ = true;
    return 0;
}

bool StoreTransaction::confirm(FolderInterface& folder, const std::vector<TrackIdentity>& ids) {
    for (const auto& id : ids)
        if (find(folder, id) == 0) return false;
    return true;
}

int StoreTransaction::addTrack(FolderInterface& folder, int mob, const TrackInfo& info,
                               TrackKind kind) {
    if (!ok_) return 0;
    return folder.addTrack(mob, info, kind);  // which syncs the voice file first
}

bool StoreTransaction::commit() {
    if (!open_) return true;
    bool ok = true;
    // A journaled folder that was never written only has its journal removed (discard), not the
    // finish steps.
    for (const auto& folder : journaled_) {
        const bool wrote = std::find(written_.begin(), written_.end(), folder) != written_.end();
        if (!(wrote ? journal::finish(folder) : journal::discard(folder))) ok = false;
    }
    // Folders written without a journal of their own (made by this change) are synced too.
    for (const auto& folder : written_)
        if (std::find(journaled_.begin(), journaled_.end(), folder) == journaled_.end())
            fileops::syncFolder(folder);
    auto& open = openTransactions();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    // The resolved-path cache lives only while some transaction is open, so a later one resolves
    // paths afresh.
    if (open.empty()) resolvedWhileOpen().clear();
    open_ = false;
    names_.reset();
    // The listener hears only of changes that wrote something.
    if (!written_.empty() && listener()) listener()(Committed{root_, written_, keepsUndo_});
    journaled_.clear();
    unjournaled_.clear();
    written_.clear();
    return ok;
}

bool StoreTransaction::admits(const std::string& folderPath) {
    if (openTransactions().empty()) {
        ++g_refused;
        std::fprintf(stderr, "pocketdeck: a change to %s outside a store transaction was refused\n",
                     folderPath.c_str());
        return false;
    }
    const std::string path = canonicalWhileOpen(folderPath);
    // The trailing separator lets a folder that is itself a card root match its own transaction.
    StoreTransaction* t = outermostFor(path + "/");
    if (!t || !t->ok_) {
        ++g_refused;
        std::fprintf(stderr, "pocketdeck: a change to %s outside a store transaction was refused\n",
                     folderPath.c_str());
        return false;
    }
    // A failed journal refuses the write; a full card has already been let through by
    // journalFolder().
    if (!t->journalFolder(path)) return false;
    // The folder is recorded on the outermost transaction, so writes made under a nested one are
    // committed with it.
    if (std::find(t->written_.begin(), t->written_.end(), path) == t->written_.end())
        t->written_.push_back(path);
    return true;
}

bool StoreTransaction::anyOpen() { return !openTransactions().empty(); }

bool StoreTransaction::trashVoiceFile(const std::string& voiceFile) {
    // Example: "/card/SD_VOICE/SD_VC001/MOB007.VM1" becomes ".trash-MOB007.VM1" in the same
    // folder, which the journal unlinks at finish or restores at rollback.
    const std::string path = canonical(voiceFile);
    // Outside an open transaction covering the file nothing is renamed and false is returned.
    if (!outermostFor(path)) return false;
    const size_t slash = path.find_last_of('/');
    const std::string trash =
        path.substr(0, slash + 1) + journal::kTrashPrefix + path.substr(slash + 1);
    return fileops::rename(path, trash) == 0;
}

int StoreTransaction::refusedWrites() { return g_refused; }

void StoreTransaction::setCommitListener(std::function<void(const Committed&)> l) {
    listener() = std::move(l);
}

}  // namespace pd

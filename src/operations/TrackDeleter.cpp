#include "operations/TrackDeleter.h"

#include <cerrno>
#include <string>

#include "base/CodePage.h"
#include "base/ErrorReport.h"
#include "base/Language.h"
#include "base/Ports.h"
#include "base/ProgressPort.h"
#include "operations/DisplayPause.h"
#include "operations/NullProgress.h"
#include "operations/TrackSelection.h"
#include "operations/UndoStore.h"
#include "operations/VolumeProbe.h"
#include "operations/StoreWriteScope.h"
#include "platform/FileTree.h"
#include "platform/TempFolders.h"
#include "storage/VoiceFolder.h"

namespace pd {

namespace {
constexpr int kClosePauseMs = 200;
}

TrackDeleter& TrackDeleter::instance() {
    static TrackDeleter deleter;
    return deleter;
}

TrackDeleter::TrackDeleter() : deleteRoot_(DeleteWorkFolder()) {
    removeTree(deleteRoot_);
}

void TrackDeleter::clear() {
    removeTree(deleteRoot_);
}

int TrackDeleter::restore() {
    return UndoStore::instance().restore(cardRoot_, backupRoot());
}

bool TrackDeleter::canDelete(const std::string& cardRoot, int selectedCount) {
    return selectedCount > 0 && !volumeProbe().isReadOnly(cardRoot);
}

int TrackDeleter::deleteTracks(const TrackSelection& selection, const std::string& cardRoot,
                               ProgressPort* progressPort) {
    UndoStore& undo = UndoStore::instance();
    const int n = selection.selectedCount();
    if (n <= 0) return 0;

    // The tracks the question names, by identity: the store may change while it is open (the
    // watcher reloads the list; rows then hold other tracks), and the answer is for these.
    struct Named {
        VoiceFolder* folder;
        TrackIdentity id;
    };
    std::vector<Named> named;
    for (int i = 0; i < n; ++i) {
        TrackSelection::Row row = selection.selectedAt(i);
        if (row.folder) named.push_back({row.folder, identityAt(*row.folder, row.position)});
    }
    std::string question;
    if (n == 1) {
        TrackInfo info;
        if (!named.empty() && named[0].id.mob > 0) named[0].folder->readInfo(named[0].id.mob, info);
        std::string title = StoreToUtf8(kanaMode() == 1 ? info.title1 : info.title2);
        if (title.empty()) title = loadString(10100);
        question = FormatWithName(10018, title);
    } else {
        question = FormatWithName(10019, std::to_string(n));
    }
    if (messages().showMessage(question, box::YesNo | box::IconQuestion | box::DefaultButton2) !=
        IdYes)
        return 0;
    std::vector<FolderInterface*> folders;
    for (const auto& track : named) folders.push_back(track.folder);
    StoreWriteScope scope(cardRoot, folders, StoreWriteScope::Stale::Reload);
    if (!scope.ok()) return 0;
    // Every named track must still be the one the user saw, or nothing is deleted.
    for (const auto& track : named)
        if (scope.find(*track.folder, track.id) == 0) return 0;
    scope.keepUndoPoint();

    cardRoot_ = cardRoot;
    undo.setCardRoot(cardRoot);
    undo.clear();
    clear();  // leftovers must never be restored with this deletion

    NullProgress none;
    ProgressPort& progress = progressPort ? *progressPort : none;
    progress.create(false);
    progress.setTitle(loadString(10460));
    progress.setMessage(loadString(10461));
    progress.setPercentRange(0, n);
    progress.setPercent(0);

    int processed = 0;
    for (int i = 0; i < n; ++i) {
        progress.setPercent(i);
        if (i >= static_cast<int>(named.size())) break;
        const Named& track = named[named.size() - 1 - static_cast<size_t>(i)];
        TrackSelection::Row row{track.folder, 0};
        const int number = track.id.mob;
        if (number < 1) continue;
        if (!undo.backupManagementFiles(*row.folder, backupRoot()) ||
            !undo.keepRecordsOf(*row.folder, number, backupRoot()) ||
            !undo.backupTrackFiles(*row.folder, number, backupRoot())) {
            // Without its backup the track would be lost for good: it stays.
            ReportWorkingFolderError(errno, deleteRoot_);
            break;
        }
        if (row.folder->deleteTrack(number) != number) break;  // the card said why
        ++processed;
        if (progress.cancelled()) break;
    }
    progress.setPercent(processed);
    pauseForDisplay(kClosePauseMs);
    progress.close();
    if (processed == 0) {
        clear();  // nothing was deleted: no undo point, no backup left behind
        return 1;
    }
    undo.setCardRoot(cardRoot);
    undo.setKind(UndoStore::kDeletion);
    return 1;
}

}  // namespace pd

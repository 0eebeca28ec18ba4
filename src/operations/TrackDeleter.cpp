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

    std::string question;
    if (n == 1) {
        TrackSelection::Row row = selection.selectedAt(0);
        TrackInfo info;
        if (row.folder) row.folder->readInfo(row.folder->numberAt(row.position), info);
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
    for (int i = 0; i < n; ++i) folders.push_back(selection.selectedAt(i).folder);
    StoreWriteScope scope(cardRoot, folders, StoreWriteScope::Stale::Refuse);
    if (!scope.ok()) return 0;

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
        TrackSelection::Row row = selection.selectedAt(n - 1 - i);
        if (!row.folder) continue;
        int number = row.folder->numberAt(row.position);
        if (number < 1) continue;
        if (!undo.backupManagementFiles(*row.folder, backupRoot()) ||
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

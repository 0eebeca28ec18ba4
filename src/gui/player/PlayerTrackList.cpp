// The player controller's side of the track list: the current card, folder and track, the
// panel's selection display, the transport keys' states, the list's commands (copy, paste,
// delete, undo, title edit, sort) and the package import into the current folder.
#include "gui/player/PlayerCore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QTimer>
#include <QWidget>
#include "audio/MasterMixer.h"
#include "base/ErrorReport.h"
#include "base/Language.h"
#include "gui/dialogs/PackageImport.h"
#include "gui/dialogs/ShareActions.h"
#include "gui/dialogs/ProgressDialog.h"
#include "gui/player/PanelDisplay.h"
#include "gui/player/StoreWatcher.h"
#include "gui/skin/BitmapSlider.h"
#include "gui/skin/SkinButton.h"
#include "gui/skin/SkinResources.h"
#include "gui/views/TrackListCtrl.h"
#include "gui/views/TrackTitleEdit.h"
#include "operations/MailImporter.h"
#include "operations/TrackClipboard.h"
#include "operations/TrackDeleter.h"
#include "operations/TrackSelection.h"
#include "operations/UndoStore.h"
#include "operations/WelcomeStore.h"
#include "platform/Paths.h"
#include "platform/Volume.h"
#include "storage/CardRegistry.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace pd {

void PlayerCore::UpdateButtons() {
    if (!mainWindow_) return;
    int rows = list_ ? list_->rowCount() : 0;
    int selected = list_ ? list_->selectedCount() : 0;
    // Paused counts as active: stop and pause stay usable, and the play key keeps its active
    // images.
    bool active = state_ == Playing || state_ == Paused;
    if (SkinButton* play = button(1005)) {
        play->setEnabled(rows > 0);
        if (active)
            setImages(1005, "IDB_S_PLAY_R", "IDB_S_PLAY_P", "IDB_S_PLAY_R", "IDB_S_PLAY_G");
        else
            setImages(1005, "IDB_S_PLAY_N", "IDB_S_PLAY_P", "IDB_S_PLAY_F", "IDB_S_PLAY_G");
        play->repaint();
    }
    if (SkinButton* pause = button(1010)) {
        pause->setEnabled(active);
        if (state_ == Paused)
            setImages(1010, "IDB_S_PAUSE_R", "IDB_S_PAUSE_P", "IDB_S_PAUSE_R", "IDB_S_PAUSE_G");
        else
            setImages(1010, "IDB_S_PAUSE_N", "IDB_S_PAUSE_P", "IDB_S_PAUSE_F", "IDB_S_PAUSE_G");
        pause->repaint();
    }
    if (SkinButton* stop = button(1000)) stop->setEnabled(active);
    // Fast forward and rewind are only touched when the engine's cue mode is 0; in other cue modes
    // their enabled state is left as it was.
    if (engine_.CueMode() == 0) {
        if (SkinButton* ff = button(1020)) ff->setEnabled(state_ == Playing);
        if (SkinButton* rew = button(1015)) rew->setEnabled(state_ == Playing);
    }
    // While playing or paused, next and previous need at least one selected row; when stopped,
    // exactly one; both always need at least two rows. For example, 3 rows with 2 selected:
    // enabled while playing, disabled when stopped.
    bool step = active ? (selected >= 1 && rows >= 2) : (selected == 1 && rows >= 2);
    if (SkinButton* next = button(1030)) next->setEnabled(step);
    if (SkinButton* prev = button(1025)) prev->setEnabled(step);
    if (panel_) {
        // Panel picture: 2 when paused; while playing, 3, 4 or 1 for cue mode -1, 1 or anything
        // else; 0 in every other state. It is only redrawn when it differs from the one shown.
        int picture = 0;
        if (state_ == Paused) picture = 2;
        if (state_ == Playing)
            picture = engine_.CueMode() == -1 ? 3 : engine_.CueMode() == 1 ? 4 : 1;
        if (picture != panel_->transportPicture()) panel_->ShowTransportIcon(picture);
    }
    emit shownStateChanged();
}

// The open card's root, or the held track's root when no card is open.
std::string PlayerCore::currentCardRoot() const {
    return card_ ? card_->rootPath() : holder_.rootPath;
}

QString PlayerCore::holderTitle() const {
    return FormatTrackTitle(holder_.info, kanaMode(), SkinString(10100));
}

// Reloads holder_ from the playing row, else the first selected row, and zeroes the panel's level
// and time. With withTotals the title shows beside the summed duration of all selected rows in
// whole seconds, e.g. 61500 ms + 30200 ms gives 91. Without it, the held track's own duration
// shows only when exactly one row is selected.
void PlayerCore::RefreshSelectionInfo(bool withTotals) {
    if (!panel_ || !list_) return;
    int row = list_->playingRow() != -1 ? list_->playingRow() : list_->firstSelectedRow();
    // With no playing or selected row the panel is emptied, but holder_ keeps its previous track.
    if (row == -1) {
        panel_->ShowTitleAndTotal(-1, QString());
        panel_->ShowTrackNumbers(0, 0);
        emit shownStateChanged();
        return;
    }
    panel_->ShowTrackNumbers(row + 1, list_->rowCount());
    VoiceFolder* folder = list_->rowFolder(row);
    holder_.folder = folder;
    holder_.mob = folder ? folder->numberAt(row) : -1;
    holder_.info = TrackInfo();
    if (folder && holder_.mob >= 0) folder->readInfo(holder_.mob, holder_.info);
    panel_->ShowLevel(0);
    panel_->ShowTime(0);
    QString title = holderTitle();
    if (withTotals) {
        uint64_t totalMs = 0;
        // Rows with no folder or a negative number are left out of the total.
        for (int r : list_->selectedRowList()) {
            VoiceFolder* f = list_->rowFolder(r);
            int mob = f ? f->numberAt(r) : -1;
            if (mob < 0) continue;
            TrackBasics basics;
            f->readBasic(mob, basics);
            totalMs += basics.durationMs;
        }
        panel_->ShowTitleAndTotal(static_cast<int>(totalMs / 1000), title);
        UpdateButtons();
    } else if (list_->selectedCount() == 1) {
        panel_->ShowTitleAndTotal(static_cast<int>(holder_.info.durationMs / 1000), title);
    } else {
        panel_->ShowTitle(title);
    }
    emit shownStateChanged();
}

// Holds the track at row and shows its title and number; a row without a track clears the whole
// selection instead.
void PlayerCore::SelectTrackRow(int row) {
    if (!list_) return;
    VoiceFolder* folder = list_->rowFolder(row);
    int mob = folder ? folder->numberAt(row) : -1;
    if (mob < 0) {
        list_->deselectAllRows();
        return;
    }
    holder_.folder = folder;
    holder_.mob = mob;
    holder_.info = TrackInfo();
    folder->readInfo(mob, holder_.info);
    if (panel_) {
        panel_->ShowTitle(holderTitle());
        panel_->ShowTrackNumbers(row + 1, list_->rowCount());
    }
}

void PlayerCore::LoadCurrentTrack() {
    if (!list_ || list_->rowCount() == 0 || !card_) return;
    int row = list_->playingRow() != -1 ? list_->playingRow() : list_->firstSelectedRow();
    if (row == -1) return;
    // Always takes the card's first folder, whatever folder the row came from.
    holder_.folder = card_->folderAt(0);
    if (!holder_.folder) return;
    holder_.mob = holder_.folder->numberAt(row);
    holder_.info = TrackInfo();
    if (holder_.mob >= 0) holder_.folder->readInfo(holder_.mob, holder_.info);
}

void PlayerCore::FillList() {
    if (!list_) return;
    // A null folder fills the list with zero rows; the watcher then follows the new folder, or
    // none.
    list_->setTrackRows(folder_, folder_ ? folder_->trackCount() : 0);
    syncRewindRule();
    if (storeWatcher_) storeWatcher_->watch(folder_);
}

void PlayerCore::ReloadList() {
    // Re-reads the card's first folder before filling, so the list follows a card change or an
    // undo.
    folder_ = card_ ? card_->folderAt(0) : nullptr;
    holder_.folder = folder_;
    FillList();
    RefreshSelectionInfo(true);
}

void PlayerCore::TrackEndedMessage(const TrackEndedEvent& event) {
    if (event.play() != playCount_) return;  // the end of a play that has been replaced
    SetTransportState(Ended);
}

void PlayerCore::SetKanaMode(int mode) {
    // Acts only when languageCode() is 2. Playback stops, then the list is rebuilt with updates
    // suspended and the selection snapshot put back, so the titles change without losing the
    // selected rows.
    if (languageCode() != 2 || !list_) return;
    Stop(true);
    setKanaMode(mode);
    list_->snapshotSelection();
    list_->setUpdatesEnabled(false);
    ReloadList();
    list_->restoreSelection();
    list_->setUpdatesEnabled(true);
    RefreshSelectionInfo(true);
}

int PlayerCore::ImportPackage(const std::string& path) {
    if (importRunning_) return 0;  // one import at a time
    MailImporter& importer = MailImporter::instance();
    // A bad name, a package that fails its test, or no open card or folder all report the same
    // error as a failed import and return 0.
    if (!MailImporter::isPackageName(path) || !importer.testPackage(path) || !card_ || !folder_) {
        ReportError(10320);
        return 0;
    }
    int ok;
    {
        // Both objects are scoped to this block, so they are destroyed before the result is
        // checked and any error is reported.
        ImportRun run(*this);
        ProgressDialog progress(mainWindow_);
        ok = importer.importPackage(path, *card_, *folder_, &progress);
    }
    if (!ok) {
        ReportError(10320);
        return 0;
    }
    return 1;
}

// ---- CurrentSelection ---------------------------------------------------------------

void PlayerCore::setCurrentFolder(VoiceFolder* folder) {
    folder_ = folder;
    holder_.folder = folder;
    if (!list_) return;
    // Every row of the list is pointed at the new folder too, so rowFolder() answers it for each
    // row.
    for (int r = 0; r < list_->rowCount(); ++r) list_->trackModel().row(r).folder = folder;
}

void PlayerCore::clearPlayingFolder() {
    // Only the held track loses its folder; folder_ and the list keep theirs.
    holder_.folder = nullptr;
}

// ---- TrackListHost ------------------------------------------------------------------

void PlayerCore::SetActivePane(int) {
    RefreshSelectionInfo(true);
}

void PlayerCore::ListCommand(int id) {
    // Share commands and the title edit need no open card or folder; every other command returns
    // silently without list, card and folder.
    if (IsShareCommand(id)) {
        QWidget* parent = QApplication::activeWindow();
        // The dialog parent is the active window, falling back to the main window.
        RunShareCommand(id, *this, parent ? parent : mainWindow_.data());
        return;
    }
    if (id == 10278) {  // the list's "Edit title": the in-place title edit
        if (list_) EditSelectedTitle(*list_, *this);
        return;
    }
    if (!list_ || !card_ || !folder_) return;
    ListSelection selection(folder_, list_->selectedRowList());
    switch (id) {
        case 57634:  // copy
            Stop(true);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            TrackClipboard::instance().copy(selection, *card_, *folder_);
            QApplication::restoreOverrideCursor();
            break;
        case 57637:  // paste
            Stop(true);
            {
                ProgressDialog progress(mainWindow_);
                TrackClipboard::instance().paste(*card_, *folder_, &progress);
            }
            // Paste refills from folder_ as it stands, unlike undo, which re-reads the card's
            // folder through ReloadList.
            FillList();
            RefreshSelectionInfo(true);
            UpdateButtons();
            break;
        case 10264:  // delete from the edit window: stop first
            if (selection.selectedCount() == 0) return;
            Stop(true);
            // After stopping playback, the edit-window delete shares the list-menu delete below,
            // including its empty check.
            [[fallthrough]];
        case 10277:  // delete from the list's menu
            if (selection.selectedCount() == 0) return;
            // A read-only card reports its error before any progress dialog opens.
            if (IsDriveReadOnly(card_->rootPath())) {
                ReportError(10044);
                return;
            }
            int deleted;
            {
                ProgressDialog progress(mainWindow_);
                deleted = TrackDeleter::instance().deleteTracks(selection, card_->rootPath(),
                                                                &progress);
            }
            // When nothing was deleted, the list and panel are left as they were.
            if (deleted) {
                FillList();
                RefreshSelectionInfo(true);
                UpdateButtons();
            }
            break;
        case 57643:  // undo
            Stop(true);
            UndoStore::instance().undo(card_);
            ReloadList();
            RefreshSelectionInfo(true);
            UpdateButtons();
            break;
        default:
            break;
    }
}

bool PlayerCore::ClipboardHasTracks() {
    return TrackClipboard::instance().count() > 0;
}

bool PlayerCore::TitleEditAllowed() {
    return ShownTitleEditable(holder_.info);
}

bool PlayerCore::UndoAvailable() const {
    return UndoStore::instance().available();
}

void PlayerCore::BeforeSort(VoiceFolder*) {
    // The sort records its undo point itself, inside the store's transaction (applyOrder).
}

}  // namespace pd

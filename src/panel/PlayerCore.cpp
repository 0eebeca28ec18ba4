/*
 * Drives the player window: it joins a playback engine to the track list, the panel display, the
 * skin buttons and the volume slider, and hands the list's commands (copy, paste, delete, undo,
 * title edit) to the track operations. Initialise must run first, because list_, panel_, slider_
 * and card_ are found or made there and most methods return early while they are null. holder_
 * carries the folder, object number and info of the track shown or played, and playCount_ stamps
 * each play so that an end notice from a replaced play is ignored. Time updates, sound errors and
 * track ends from the engine reach the interface through queued calls or posted events.
 */
#include "panel/PlayerCore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QTimer>
#include <QWidget>

#include "app/ErrorReport.h"
#include "app/WelcomeStore.h"
#include "app/Language.h"
#include "audio/MasterMixer.h"
#include "panel/BitmapSlider.h"
#include "panel/PanelDisplay.h"
#include "panel/SkinButton.h"
#include "panel/SkinResources.h"
#include "platform/Paths.h"
#include "storage/CardRegistry.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"
#include "views/TrackListCtrl.h"
#include "views/TrackTitleEdit.h"

#include "operations/MailImporter.h"
#include "operations/TrackClipboard.h"
#include "operations/TrackDeleter.h"
#include "operations/TrackSelection.h"
#include "operations/UndoStore.h"
#include "operations/ui/ProgressDialog.h"
#include "platform/Volume.h"

namespace pd {
namespace {

// The registered core, set by setInstance and cleared by the destructor only when it still points
// at the object being destroyed.
PlayerCore* gInstance = nullptr;

// Drops keys and mouse presses while the engine waits for its worker, so that they are not
// acted upon later.
class InputDropper : public QObject {
public:
    // Returning true swallows the event; every other event, painting and timers among them, still
    // runs during the short wait.
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::ShortcutOverride: return true;
            default: return false;
        }
    }
};

}  // namespace

PlayerCore* PlayerCore::instance() {
    return gInstance;
}

void PlayerCore::setInstance(PlayerCore* core) {
    gInstance = core;
}

PlayerCore::PlayerCore(PcmDecoder& decoder, SoundOutput& output, MasterMixer& mixer)
    : engine_(decoder, output, mixer), mixer_(mixer) {
    engine_.setListener(this);
    // While the engine waits for its worker, pending events are processed for at most 5 ms so the
    // window keeps painting, with the filter installed only for that time; without an application
    // object nothing is processed.
    engine_.setWaitHook([] {
        if (!QCoreApplication::instance()) return;
        InputDropper dropper;
        QCoreApplication::instance()->installEventFilter(&dropper);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::instance()->removeEventFilter(&dropper);
    });
}

// endTarget_ is cleared before the engine stops, so an end notice raised during the stop is posted
// to this object and not to the window; the listener is dropped only after StopAndWait, and the
// global pointers are cleared last.
PlayerCore::~PlayerCore() {
    endTarget_ = nullptr;
    engine_.StopAndWait();
    engine_.setListener(nullptr);
    if (currentSelection() == this) setCurrentSelection(nullptr);
    if (gInstance == this) gInstance = nullptr;
}

// Buttons are found by object name, so button(1005) looks for a child named control1005; the
// result is null without a window or without such a child.
SkinButton* PlayerCore::button(int controlId) const {
    if (!mainWindow_) return nullptr;
    return mainWindow_->findChild<SkinButton*>(QString("control%1").arg(controlId));
}

// Caches each skin bitmap by name, so the repeated setImages calls made on every state change load
// each picture only once.
QPixmap PlayerCore::skin(const QString& name) {
    auto it = pixmaps_.find(name);
    if (it != pixmaps_.end()) return *it;
    QPixmap p = SkinBitmap(name);
    pixmaps_.insert(name, p);
    return p;
}

void PlayerCore::setImages(int controlId, const QString& normal, const QString& pressed,
                           const QString& focused, const QString& disabled) {
    SkinButton* b = button(controlId);
    if (!b) return;
    b->setImages(skin(normal), skin(pressed), skin(focused), skin(disabled));
}

// Order matters here: the list is made and the card registered before seeding and ReloadList, and
// the panel is reset to zero time and Stopped before anything can play.
void PlayerCore::Initialise(QWidget* mainWindow) {
    mainWindow_ = mainWindow;
    endTarget_ = mainWindow;
    panel_ = mainWindow->findChild<PanelDisplay*>();
    slider_ = mainWindow->findChild<BitmapSlider*>("control378");
    list_ = new TrackListCtrl(mainWindow, this, columnWidths_);
    list_->setGeometry(0, 83, 390, 200);
    list_->hide();  // the compact window shows the panel; the edit window shows the list
    // Both the playing mark and the selection feed syncRewindRule, which keeps playingRowSelected_
    // in step with them.
    connect(list_, &MyListCtrl::playingRowChanged, this, [this] { syncRewindRule(); });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { syncRewindRule(); });
    ShowPlayTime(0, 0);
    SetTransportState(Stopped);
    panelAttached_ = true;
    // An empty storeRoot_ means the program's own local store; only that store is offered the
    // welcome package below.
    std::string root = storeRoot_.empty() ? LocalStoreRoot() : storeRoot_;
    EnsureTrailingSeparator(root);
    ensureVoiceLayout(root);
    holder_.rootPath = root;
    card_ = CardRegistry::instance().findOrCreate(root);
    setCurrentSelection(this);
    if (storeRoot_.empty()) {
        // The very first start of the program's own store brings the welcome tracks.
        ProgressDialog progress(mainWindow_);
        SeedWelcomeStore(root, WelcomePackagePath(), &progress);
    }
    ReloadList();
    UpdateMuteButton();
    RefreshVolume();
}

// Playback stops before the window pointers are cleared, so no end notice is posted to a window
// that is going away.
void PlayerCore::DetachWindow() {
    engine_.StopAndWait();
    endTarget_ = nullptr;
    mainWindow_ = nullptr;
}

// ---- Transport ------------------------------------------------------------------------

void PlayerCore::Play(bool stopFirst) {
    // A paused play resumes where it was, and a running play is left alone, so Play never restarts
    // a track that is already active.
    if (state_ == Paused) {
        engine_.PauseToggle();
        return;
    }
    if (state_ == Playing) return;
    if (stopFirst) Stop(true);
    if (!list_ || list_->rowCount() == 0) return;
    // The playing row wins, then the first selected row; with neither, every row is selected and
    // row 0 plays.
    int row = list_->playingRow() != -1 ? list_->playingRow() : list_->firstSelectedRow();
    if (row == -1) {
        list_->selectAllRows();
        RefreshSelectionInfo(true);
        row = 0;
    }
    if (row != list_->playingRow()) SelectTrackRow(row);
    list_->setPlayingRow(row);
    list_->scrollTo(list_->model()->index(row, 0));
    LoadCurrentTrack();
    engine_.PrepareTrack(holder_);
    // The length is cut to whole seconds: a 61500 ms track gives d = 61, so in cue mode -1
    // playback starts at 61000 ms, otherwise at 0, and the end second is 61 either way.
    uint32_t d = holder_.info.durationMs / 1000;
    engine_.SetPositionMs(engine_.CueMode() == -1 ? d * 1000 : 0);
    engine_.SetEndSecond(d);
    syncRewindRule();
    // Each play gets a new number; TrackEndedMessage drops an end notice stamped with an older
    // one.
    ++playCount_;
    engine_.Play();
}

// With clearMark false the playing mark stays on its row; fast forward is turned off before the
// engine stops, and the panel then shows zero time and level.
void PlayerCore::Stop(bool clearMark) {
    if (clearMark && list_) list_->setPlayingRow(-1);
    engine_.SetFastForward(false);
    engine_.StopAndWait();
    if (panel_) {
        panel_->ShowTime(0);
        panel_->ShowLevel(0);
    }
}

void PlayerCore::TogglePause() {
    engine_.PauseToggle();
    if (panel_) panel_->ShowLevel(0);
}

// The state is taken before Stop, so only a core that was playing or paused plays again on the new
// row; a stopped one only refreshes the shown totals.
void PlayerCore::NextTrack() {
    bool stopped = state_ == Stopped;
    Stop(false);
    if (!list_) return;
    list_->nextRow(!stopped);
    RefreshSelectionInfo(stopped);
    if (!stopped) Play(false);
}

void PlayerCore::PreviousTrack() {
    bool stopped = state_ == Stopped;
    Stop(false);
    if (!list_) return;
    list_->previousRow(!stopped);
    RefreshSelectionInfo(stopped);
    if (!stopped) Play(false);
}

void PlayerCore::ToggleMute() {
    mixer_.ToggleMute(false);
    UpdateMuteButton();
}

void PlayerCore::SetFastForward(bool on) {
    engine_.SetFastForward(on);
}

void PlayerCore::SetRewind(bool on) {
    engine_.SetRewind(on);
}

void PlayerCore::VolumeDown() {
    mixer_.VolumeLevelDown();
    if (slider_) slider_->SetPos(slider_->GetPos() - 1);
    UpdateMuteButton();
}

void PlayerCore::VolumeUp() {
    mixer_.VolumeLevelUp();
    if (slider_) slider_->SetPos(slider_->GetPos() + 1);
    UpdateMuteButton();
}

int PlayerCore::shownVolumeLevel() {
    // With a slider the panel follows it; the other panel styles show the mixer's level.
    return slider_ ? slider_->GetPos() : mixer_.GetVolumeLevel();
}

// While the mixer is temporarily muted nothing is changed, so a passing mute does not flip the
// mute key's images.
void PlayerCore::UpdateMuteButton() {
    if (mixer_.IsTemporarilyMuted()) return;
    int muted = mixer_.IsMuted() ? 1 : 0;
    // Repainting the key repaints the window under it, and painting the window asks for this
    // again: images are only changed when the mute changed.
    if (muted != shownMute_) {
        shownMute_ = muted;
        if (muted)
            setImages(1035, "IDB_S_MUTE_S", "IDB_S_MUTE_P", "IDB_S_MUTE_S", "IDB_S_MUTE_G");
        else
            setImages(1035, "IDB_S_MUTE_N", "IDB_S_MUTE_P", "IDB_S_MUTE_F", "IDB_S_MUTE_G");
        if (SkinButton* b = button(1035)) b->repaint();
    }
    // With a slider the shown level is the slider's own position, so setting it again only keeps
    // panel and slider in step.
    int level = shownVolumeLevel();
    if (panel_ && panel_->volumeLevel() != level) panel_->ShowVolume(level);
    if (slider_) slider_->SetPos(level);
}

// Here the mixer's level is pushed into the slider, so the slider and the panel agree with the
// mixer after start-up.
void PlayerCore::RefreshVolume() {
    int level = mixer_.GetVolumeLevel();
    if (slider_) slider_->SetPos(level);
    if (panel_ && panel_->volumeLevel() != level) panel_->ShowVolume(level);
}

// Moving the slider lifts a mute first and updates the mute key, then turns the slider level into
// the mixer's percent.
void PlayerCore::SliderMoved(int level) {
    if (mixer_.IsMuted()) {
        mixer_.SetMute(false);
        UpdateMuteButton();
    }
    mixer_.SetVolumePercent(MasterMixer::PercentForLevel(level));
    if (panel_) panel_->ShowVolume(level);
}

// A paused play shows a level of zero whatever peak the engine sent.
void PlayerCore::ShowPlayTime(int seconds, int peak) {
    if (!panel_) return;
    panel_->ShowTime(seconds);
    panel_->ShowLevel(state_ == Paused ? 0 : peak);
}

// Ended is never kept: it is turned into Stopped at once, then either the play moves on to a
// neighbouring row or the playing mark and position are reset.
void PlayerCore::SetTransportState(int s) {
    if (s == state_) return;
    state_ = s;
    if (s == Ended) {
        state_ = Stopped;
        int n = list_ ? list_->selectedCount() : 0;
        int r = list_ ? list_->playingRow() : -1;
        if (r != -1) {
            std::vector<int> rows = list_->selectedRowList();
            // With two or more rows selected, a cue mode other than -1 steps forward until the
            // playing row is the last selected one, and cue mode -1 steps back until row 0.
            // Example: rows 2, 5 and 7 selected and row 5 ended: nextRow moves on and plays; row 7
            // ended stops.
            if (n >= 2 && engine_.CueMode() != -1) {
                if (r != rows.back()) {
                    list_->nextRow(true);
                    RefreshSelectionInfo(false);
                    Play(false);
                    UpdateButtons();
                    return;
                }
            } else if (n >= 2 && engine_.CueMode() == -1) {
                if (r != 0) {
                    list_->previousRow(true);
                    RefreshSelectionInfo(false);
                    Play(false);
                    UpdateButtons();
                    return;
                }
            }
            // Reached when nothing follows: the mark is cleared, the engine's position is reset,
            // the panel goes back to zero and fast forward is turned off.
            list_->setPlayingRow(-1);
            engine_.ResetPosition();
            ShowPlayTime(0, 0);
            engine_.SetFastForward(false);
        }
    }
    UpdateButtons();
}

// Play needs any rows; pause and stop need an active play; fast forward and rewind are set only in
// cue mode 0, enabled while playing; next and previous need two rows and, when not active, exactly
// one selected row.
void PlayerCore::UpdateButtons() {
    if (!mainWindow_) return;
    int rows = list_ ? list_->rowCount() : 0;
    int selected = list_ ? list_->selectedCount() : 0;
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
    if (engine_.CueMode() == 0) {
        if (SkinButton* ff = button(1020)) ff->setEnabled(state_ == Playing);
        if (SkinButton* rew = button(1015)) rew->setEnabled(state_ == Playing);
    }
    bool step = active ? (selected >= 1 && rows >= 2) : (selected == 1 && rows >= 2);
    if (SkinButton* next = button(1030)) next->setEnabled(step);
    if (SkinButton* prev = button(1025)) prev->setEnabled(step);
    // Picture 0 when stopped, 2 when paused, and while playing 3 in cue mode -1, 4 in cue mode 1,
    // else 1; ShowTransportIcon runs only when the picture changes.
    if (panel_) {
        int picture = 0;
        if (state_ == Paused) picture = 2;
        if (state_ == Playing)
            picture = engine_.CueMode() == -1 ? 3 : engine_.CueMode() == 1 ? 4 : 1;
        if (picture != panel_->transportPicture()) panel_->ShowTransportIcon(picture);
    }
}

// The registered card's root is preferred; before a card exists the root given to holder_ in
// Initialise is used.
std::string PlayerCore::currentCardRoot() const {
    return card_ ? card_->rootPath() : holder_.rootPath;
}

QString PlayerCore::holderTitle() const {
    return FormatTrackTitle(holder_.info, kanaMode(), SkinString(10100));
}

// Loads holder_ from the playing row, else the first selected row, and shows it. withTotals sums
// the whole seconds of all selected tracks (1500 ms plus 2700 ms shows 4) and refreshes the keys;
// without it a single selection shows that track's length and a larger one only the title.
void PlayerCore::RefreshSelectionInfo(bool withTotals) {
    if (!panel_ || !list_) return;
    int row = list_->playingRow() != -1 ? list_->playingRow() : list_->firstSelectedRow();
    if (row == -1) {
        panel_->ShowTitleAndTotal(-1, QString());
        panel_->ShowTrackNumbers(0, 0);
        return;
    }
    panel_->ShowTrackNumbers(row + 1, list_->rowCount());
    VoiceFolder* folder = list_->rowFolder(row);
    holder_.folder = folder;
    // A row the folder cannot resolve gives mob -1 and leaves holder_.info empty, so the title
    // shown is the formatted empty info.
    holder_.mob = folder ? folder->numberAt(row) : -1;
    holder_.info = TrackInfo();
    if (folder && holder_.mob >= 0) folder->readInfo(holder_.mob, holder_.info);
    panel_->ShowLevel(0);
    panel_->ShowTime(0);
    QString title = holderTitle();
    if (withTotals) {
        uint64_t totalMs = 0;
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
}

// A row that maps to no track clears the whole selection and leaves holder_ and the panel
// unchanged.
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

// Reads the row's track from the card's first folder; with no playing or selected row, no folder
// or no card, holder_ keeps what it had.
void PlayerCore::LoadCurrentTrack() {
    if (!list_ || list_->rowCount() == 0 || !card_) return;
    int row = list_->playingRow() != -1 ? list_->playingRow() : list_->firstSelectedRow();
    if (row == -1) return;
    holder_.folder = card_->folderAt(0);
    if (!holder_.folder) return;
    holder_.mob = holder_.folder->numberAt(row);
    holder_.info = TrackInfo();
    if (holder_.mob >= 0) holder_.folder->readInfo(holder_.mob, holder_.info);
}

// Rebuilds the rows from folder_; a null folder gives an empty list.
void PlayerCore::FillList() {
    if (!list_) return;
    list_->setTrackRows(folder_, folder_ ? folder_->trackCount() : 0);
    syncRewindRule();
}

// folder_ is taken again from the card, since an undo may rescan the card and give it new folder
// objects.
void PlayerCore::ReloadList() {
    folder_ = card_ ? card_->folderAt(0) : nullptr;
    holder_.folder = folder_;
    FillList();
    RefreshSelectionInfo(true);
}

void PlayerCore::TrackEndedMessage(const TrackEndedEvent& event) {
    if (event.play() != playCount_) return;  // the end of a play that has been replaced
    SetTransportState(Ended);
}

// Acts only for language code 2 and with a list: playback stops, and the selection is snapshot and
// restored around the reload with repainting held off while the titles are rebuilt in the new
// mode.
void PlayerCore::SetKanaMode(int mode) {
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

// A refused package and a failed import both report message 10320 and return 0; importRunning_ is
// set only while the import runs, and the progress dialog is closed before the flag drops.
int PlayerCore::ImportPackage(const std::string& path) {
    MailImporter& importer = MailImporter::instance();
    if (!MailImporter::isPackageName(path) || !importer.testPackage(path) || !card_ || !folder_) {
        ReportError(10320);
        return 0;
    }
    importRunning_ = true;
    int ok;
    {
        ProgressDialog progress(mainWindow_);
        ok = importer.importPackage(path, *card_, *folder_, &progress);
    }
    importRunning_ = false;
    if (!ok) {
        ReportError(10320);
        return 0;
    }
    return 1;
}

void PlayerCore::HoldAction(int controlId, int phase) {
    // Phase 0 is a press and 2 a release; the volume keys act on every phase except release, so
    // holding them steps the volume again.
    bool press = phase == 0, release = phase == 2;
    switch (controlId) {
        case 1020:
        case 1015: {
            bool ff = controlId == 1020;
            if (press) {
                if (panel_) panel_->ShowTransportIcon(ff ? 4 : 3);
                ff ? SetFastForward(true) : SetRewind(true);
            } else if (release) {
                if (panel_) panel_->ShowTransportIcon(1);
                ff ? SetFastForward(false) : SetRewind(false);
            }
            break;
        }
        case 1040:
            if (!release) VolumeDown();
            break;
        case 1045:
            if (!release) VolumeUp();
            break;
        default: break;
    }
}

// True when the first selected row is the playing row, which includes the case of no selection and
// no playing row (both -1).
void PlayerCore::syncRewindRule() {
    if (!list_) return;
    int first = list_->firstSelectedRow();
    playingRowSelected_ = first == list_->playingRow();
}

// ---- CurrentSelection ---------------------------------------------------------------

void PlayerCore::setCurrentFolder(VoiceFolder* folder) {
    // Every row of the list is pointed at the new folder as well, so row lookups follow it without
    // refilling the list.
    folder_ = folder;
    holder_.folder = folder;
    if (!list_) return;
    for (int r = 0; r < list_->rowCount(); ++r) list_->trackModel().row(r).folder = folder;
}

void PlayerCore::clearPlayingFolder() {
    holder_.folder = nullptr;
}

// ---- TrackListHost ------------------------------------------------------------------

void PlayerCore::SetActivePane(int) {
    RefreshSelectionInfo(true);
}

void PlayerCore::ListCommand(int id) {
    if (id == 10278) {  // the list's "Edit title": the in-place title edit
        if (list_) EditSelectedTitle(*list_, *this);
        return;
    }
    if (!list_ || !card_ || !folder_) return;
    // The selection is taken once, from the rows selected when the command arrives, and every case
    // below works on that copy.
    ListSelection selection(folder_, list_->selectedRowList());
    switch (id) {
        // Copy leaves the list as it is; paste, delete and undo refill it and refresh the panel
        // and keys afterwards.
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
            FillList();
            RefreshSelectionInfo(true);
            UpdateButtons();
            break;
        // Delete from the edit window stops playback first and then runs the shared delete, which
        // checks the count again and refuses a read-only card with message 10044.
        case 10264:  // delete from the edit window: stop first
            if (selection.selectedCount() == 0) return;
            Stop(true);
            [[fallthrough]];
        case 10277:  // delete from the list's menu
            if (selection.selectedCount() == 0) return;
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
            // The list is refilled only when TrackDeleter reports that something was deleted.
            if (deleted) {
                FillList();
                RefreshSelectionInfo(true);
                UpdateButtons();
            }
            break;
        case 57643:  // undo
            Stop(true);
            // The card is passed so that a deletion undo can rescan it; the list is reloaded
            // whatever undo returned.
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

bool PlayerCore::UndoAvailable() const {
    return UndoStore::instance().available();
}

// Runs before a sort, so the folder's management files are backed up as undo kind 5; a failed
// backup does not stop the sort.
void PlayerCore::BeforeSort(VoiceFolder* folder) {
    if (card_ && folder) UndoStore::instance().recordFolderFiles(card_->rootPath(), *folder);
}

// ---- PlaybackListener ---------------------------------------------------------------

void PlayerCore::playTime(uint32_t seconds, uint32_t peak) {
    // The engine's time and peak are queued to this object's thread before the panel is touched.
    QMetaObject::invokeMethod(
        this, [this, seconds, peak] { ShowPlayTime(int(seconds), int(peak)); },
        Qt::QueuedConnection);
}

void PlayerCore::stateChanged(TransportState state) {
    SetTransportState(static_cast<int>(state));
}

// The end notice carries the current play number and goes to the window while one is attached,
// else to this object.
void PlayerCore::trackEnded() {
    QObject* target = endTarget_.load();
    if (!target) target = this;
    QCoreApplication::postEvent(target, new TrackEndedEvent(playCount_));
}

void PlayerCore::soundError(int messageId) {
    QMetaObject::invokeMethod(this, [messageId] { ReportError(messageId); },
                              Qt::QueuedConnection);
}

// Takes the posted end notice; every other event goes to QObject.
bool PlayerCore::event(QEvent* e) {
    if (e->type() == TrackEndedEvent::kType) {
        TrackEndedMessage(*static_cast<TrackEndedEvent*>(e));
        return true;
    }
    return QObject::event(e);
}

}  // namespace pd

// The player controller's life with the main window (building its keys, attaching the
// panel) and the transport: play, stop, pause, next and previous, fast-forward and rewind,
// the end of a track, and the playback engine's reports.
#include "gui/player/PlayerCore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "audio/MasterMixer.h"
#include "base/ErrorReport.h"
#include "base/Language.h"
#include "gui/player/PanelDisplay.h"
#include "gui/player/StoreWatcher.h"
#include "gui/skin/BitmapSlider.h"
#include "gui/skin/SkinAccessibility.h"
#include "gui/skin/SkinButton.h"
#include "gui/skin/SkinResources.h"
#include "gui/views/TrackListCtrl.h"
#include "gui/views/TrackTitleEdit.h"
#include "operations/WelcomeStore.h"
#include "platform/Paths.h"
#include "storage/StoreJournal.h"
#include "storage/StoreLock.h"
#include "storage/CardRegistry.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

#include "gui/dialogs/ProgressDialog.h"
#include "operations/MailImporter.h"
#include "operations/TrackClipboard.h"
#include "operations/TrackDeleter.h"
#include "operations/TrackSelection.h"
#include "operations/UndoStore.h"
#include "platform/Volume.h"

namespace pd {
namespace {

QPixmap SkinCache(QHash<QString, QPixmap>& cache, const QString& name) {
    auto it = cache.find(name);
    if (it != cache.end()) return *it;
    QPixmap p = SkinBitmap(name);
    cache.insert(name, p);
    return p;
}

PlayerCore* gInstance = nullptr;

// Drops keys and mouse presses while the engine waits for its worker, so that they are not
// acted upon later.
class InputDropper : public QObject {
public:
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

// Keeps the keyboard focus where the person left it through a step that disables keys on
// the way (the stop before the next track plays): a key that becomes disabled hands its
// focus on to the next key; when it is enabled again at the end of the step, it takes the
// focus back. A key that stays disabled leaves the focus where it went.
class FocusKeeper {
public:
    explicit FocusKeeper(QWidget* window)
        : window_(window), focus_(window ? window->focusWidget() : nullptr) {}
    ~FocusKeeper() {
        if (!window_ || !focus_ || window_->focusWidget() == focus_) return;
        if (focus_->isEnabled() && focus_->isVisible()) focus_->setFocus(Qt::OtherFocusReason);
    }
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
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
    engine_.setProcessor(&processor_);
    engine_.setWaitHook([] {
        if (!QCoreApplication::instance()) return;
        InputDropper dropper;
        QCoreApplication::instance()->installEventFilter(&dropper);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::instance()->removeEventFilter(&dropper);
    });
}

PlayerCore::~PlayerCore() {
    endTarget_ = nullptr;
    engine_.StopAndWait();
    engine_.setListener(nullptr);
    if (currentSelection() == this) setCurrentSelection(nullptr);
    if (gInstance == this) gInstance = nullptr;
}

SkinButton* PlayerCore::button(int controlId) const {
    if (!mainWindow_) return nullptr;
    return mainWindow_->findChild<SkinButton*>(QString("control%1").arg(controlId));
}

QPixmap PlayerCore::skin(const QString& name) {
    return SkinCache(*pixmaps_, name);
}

void PlayerCore::setImages(int controlId, const QString& normal, const QString& pressed,
                           const QString& focused, const QString& disabled) {
    SkinButton* b = button(controlId);
    if (!b) return;
    // Each look is decoded when the key first shows it, once for the program's life.
    const QString names[] = {normal, pressed, focused, disabled};
    b->setImageSource([cache = pixmaps_, names](SkinButton::Look look) {
        return SkinCache(*cache, names[static_cast<int>(look)]);
    });
}

void PlayerCore::Initialise(QWidget* mainWindow) {
    mainWindow_ = mainWindow;
    endTarget_ = mainWindow;
    panel_ = mainWindow->findChild<PanelDisplay*>();
    slider_ = mainWindow->findChild<BitmapSlider*>("control378");
    list_ = new TrackListCtrl(mainWindow, this, columnWidths_);
    list_->setGeometry(0, 83, 390, 200);
    SetAccessibleText(list_, 10703, 10704);
    list_->hide();  // the compact window shows the panel; the edit window shows the list
    connect(list_, &MyListCtrl::playingRowChanged, this, [this] { syncRewindRule(); });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { syncRewindRule(); });
    ShowPlayTime(0, 0);
    SetTransportState(Stopped);
    panelAttached_ = true;
    std::string root = storeRoot_.empty() ? LocalStoreRoot() : storeRoot_;
    EnsureTrailingSeparator(root);
    {
        // A change cut short by a crash or power cut goes back exactly before anything shows.
        StoreLock lock(root, StoreLock::Report::Quiet);
        if (lock.held()) recoverInterrupted(root);
    }
    ensureVoiceLayout(root);
    holder_.rootPath = root;
    card_ = CardRegistry::instance().findOrCreate(root);
    setCurrentSelection(this);
    // Another program changing the shown folder: read it again (never under a playing
    // track, whose stream reads the folder) and show what it now holds.
    storeWatcher_ = new StoreWatcher(this);
    storeWatcher_->setReadyToReload([this] { return state_ == Stopped; });
    connect(storeWatcher_, &StoreWatcher::folderReloaded, this, [this] {
        FillList();
        RefreshSelectionInfo(true);
        UpdateButtons();
        emit editButtonsChanged();
    });
    if (storeRoot_.empty()) {
        // The very first start of the program's own store brings the welcome tracks.
        ProgressDialog progress(mainWindow_);
        SeedWelcomeStore(root, WelcomePackagePath(), &progress);
    }
    ReloadList();
    UpdateMuteButton();
    RefreshVolume();
}

void PlayerCore::DetachWindow() {
    if (storeWatcher_) storeWatcher_->watch(nullptr);
    engine_.StopAndWait();
    endTarget_ = nullptr;
    mainWindow_ = nullptr;
}

// ---- Transport ------------------------------------------------------------------------

void PlayerCore::Play(bool stopFirst, uint32_t fromMs) {
    if (state_ == Paused) {
        engine_.PauseToggle();
        return;
    }
    if (state_ == Playing) return;
    if (stopFirst) Stop(true);
    if (!list_ || list_->rowCount() == 0) return;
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
    uint32_t d = holder_.info.durationMs / 1000;
    // A place asked for (the desktop's seek) wins over where the track was stopped last.
    const uint32_t start = fromMs > 0 ? std::min(fromMs, d * 1000) : ResumeStartMs();
    engine_.SetPositionMs(engine_.CueMode() == -1 ? d * 1000 : start);
    engine_.SetEndSecond(d);
    syncRewindRule();
    ++playCount_;
    engine_.Play();
}

void PlayerCore::Stop(bool clearMark) {
    if (clearMark && list_) list_->setPlayingRow(-1);
    RememberStop();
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

void PlayerCore::NextTrack() {
    FocusKeeper focus(mainWindow_);
    bool stopped = state_ == Stopped;
    Stop(false);
    if (!list_) return;
    list_->nextRow(!stopped);
    RefreshSelectionInfo(stopped);
    if (!stopped) Play(false);
}

void PlayerCore::PreviousTrack() {
    FocusKeeper focus(mainWindow_);
    bool stopped = state_ == Stopped;
    Stop(false);
    if (!list_) return;
    list_->previousRow(!stopped);
    RefreshSelectionInfo(stopped);
    if (!stopped) Play(false);
}

bool PlayerCore::SeekTo(uint32_t ms) {
    if (state_ == Stopped || !list_ || list_->playingRow() == -1) return false;
    bool paused = state_ == Paused;
    Stop(false);
    Play(false, ms);
    if (paused && state_ == Playing) TogglePause();
    return true;
}

uint32_t PlayerCore::positionMs() const {
    uint32_t half = engine_.BufferBytes() / 2;
    if (state_ == Stopped || half == 0) return 0;
    // The engine's reported second: the halves queued, less the one being played out.
    uint32_t halves = engine_.Position() / half;
    return halves > 1 ? (halves - 1) * 250 : 0;
}

void PlayerCore::SetFastForward(bool on) {
    engine_.SetFastForward(on);
}

void PlayerCore::SetRewind(bool on) {
    engine_.SetRewind(on);
}

void PlayerCore::SetTransportState(int s) {
    if (s == state_) return;
    state_ = s;
    if (s == Ended) {
        if (engine_.CueMode() != -1) RememberEnded();
        state_ = Stopped;
        int n = list_ ? list_->selectedCount() : 0;
        int r = list_ ? list_->playingRow() : -1;
        if (r != -1) {
            std::vector<int> rows = list_->selectedRowList();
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
            list_->setPlayingRow(-1);
            engine_.ResetPosition();
            ShowPlayTime(0, 0);
            engine_.SetFastForward(false);
        }
    }
    UpdateButtons();
}

void PlayerCore::HoldAction(int controlId, int phase) {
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

void PlayerCore::syncRewindRule() {
    if (!list_) return;
    int first = list_->firstSelectedRow();
    playingRowSelected_ = first == list_->playingRow();
}

// ---- PlaybackListener ---------------------------------------------------------------

void PlayerCore::playTime(uint32_t seconds, uint32_t peak) {
    QMetaObject::invokeMethod(
        this, [this, seconds, peak] { ShowPlayTime(int(seconds), int(peak)); },
        Qt::QueuedConnection);
}

void PlayerCore::stateChanged(TransportState state) {
    SetTransportState(static_cast<int>(state));
}

void PlayerCore::trackEnded() {
    QObject* target = endTarget_.load();
    if (!target) target = this;
    QCoreApplication::postEvent(target, new TrackEndedEvent(playCount_));
}

void PlayerCore::soundError(int messageId) {
    QMetaObject::invokeMethod(this, [messageId] { ReportError(messageId); },
                              Qt::QueuedConnection);
}

bool PlayerCore::event(QEvent* e) {
    if (e->type() == TrackEndedEvent::kType) {
        TrackEndedMessage(*static_cast<TrackEndedEvent*>(e));
        return true;
    }
    return QObject::event(e);
}

}  // namespace pd

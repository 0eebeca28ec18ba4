#pragma once
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

#include "audio/DecoderService.h"
#include "audio/PcmDecoder.h"
#include "audio/PlaybackListener.h"
#include "audio/ListeningOptions.h"
#include "audio/SpeechProcessor.h"
#include "audio/StreamPlayer.h"
#include "gui/player/PanelDisplay.h"
#include "gui/skin/BitmapSlider.h"
#include "gui/views/OverviewHost.h"
#include "gui/views/PlayerControl.h"
#include "gui/views/TrackListCtrl.h"

class QWidget;

namespace pd {

class LoudnessCache;
class MasterMixer;
class ResumeStore;
class SkinButton;
class StoreWatcher;
class SoundOutput;
class VoiceCard;
class VoiceFolder;

// The event the playback worker posts to the main window when a track has played out
// (TrackEndedMessage). It carries the play it belongs to, so that an end that arrives after
// the user has already started something else is dropped.
class TrackEndedEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 123);
    explicit TrackEndedEvent(unsigned play) : QEvent(kType), play_(play) {}
    unsigned play() const { return play_; }

private:
    unsigned play_;
};

// The player controller between the windows and the audio engine: it keeps the transport
// state (0 stopped, 1 playing, 4 paused; 5 is the request "the track has ended"), decides
// what plays next among the selected rows, owns the track list, holds the current card,
// folder and track, and keeps the panel and the transport buttons in step.
//
// Windows: Initialise finds the panel (PanelDisplay), the buttons (SkinButtons named
// "control<id>") and the optional volume slider ("control378") among the main window's
// children and creates the track list inside it.
// Threads: every operation runs on the user-interface thread. The engine's worker calls the
// PlaybackListener operations; they only post to this thread (play time, errors) or post a
// TrackEndedEvent to the main window (to this object when there is none). The rewind rule's
// answer is kept in an atomic refreshed on the user-interface thread.
// Ownership: the decoder, the sound output and the mixer are borrowed and outlive the
// controller; the engine and the track list belong to it (the list is a child widget of
// the main window and dies with it).
class PlayerCore : public PlayerControl, public PlaybackListener, public OverviewHost {
    Q_OBJECT
public:
    enum State { Stopped = 0, Playing = 1, Paused = 4, Ended = 5 };

    PlayerCore(PcmDecoder& decoder, SoundOutput& output, MasterMixer& mixer);
    ~PlayerCore() override;

    // The program's controller (made by the application at start-up); nullptr before.
    static PlayerCore* instance();
    static void setInstance(PlayerCore* core);

    void setDefaultRootPath(const std::string& path) { defaultRoot_ = path; }
    const std::string& defaultRootPath() const override { return defaultRoot_; }
    // The "COL_WIDTH1" text the track list is created with.
    void setColumnWidths(const QString& widths) { columnWidths_ = widths; }
    // The store the controller opens (ending in '/'); LocalStoreRoot() when not set.
    void setStoreRoot(const std::string& root) { storeRoot_ = root; }

    // Start-up with the main window: list, store, first fill, mute and volume display.
    void Initialise(QWidget* mainWindow);
    QWidget* mainWindow() const override { return mainWindow_; }
    // The main window is going: playback stops and the worker's ends come to this object.
    void DetachWindow();

    // Transport. Play starts the track at fromMs (rewinding starts at its end).
    void Play(bool stopFirst, uint32_t fromMs = 0);
    void Stop(bool clearMark) override;
    void TogglePause();
    void PreviousTrack();
    void NextTrack();
    void ToggleMute();
    void SetFastForward(bool on);
    void SetRewind(bool on);
    // Restarts the playing (or paused) track at ms, keeping a pause; false when stopped.
    bool SeekTo(uint32_t ms);
    // The engine's reported playing time of the track in milliseconds (0 when stopped).
    uint32_t positionMs() const;
    void VolumeDown();
    void VolumeUp();
    // The mute key, the volume slider and the panel's volume follow the mixer (nothing while
    // the mixer is not shown, see SetMixerShown).
    void UpdateMuteButton();
    void RefreshVolume();
    // false: the mixer is not read for the window's display (it is still opening); true
    // (the default): it is.
    void SetMixerShown(bool shown) { mixerShown_ = shown; }
    void ShowPlayTime(int seconds, int peak);
    void SetTransportState(int state);
    void UpdateButtons() override;
    void RefreshSelectionInfo(bool withTotals) override;
    void SelectTrackRow(int row);
    void LoadCurrentTrack();
    void FillList() override;
    void ReloadList() override;
    // The TrackEndedMessage of the main window: SetTransportState(5) unless it is stale.
    void TrackEndedMessage(const TrackEndedEvent& event);
    // The volume slider moved (main window's horizontal scroll): unmute, set the level.
    void SliderMoved(int level);
    // Ctrl+K / Ctrl+J and the menus: KanaMode on (1) or off (0) when LanguageCode is 2.
    void SetKanaMode(int mode);
    // The command-line and menu import of a voice package into the current folder. Returns
    // 1 when it arrived; shows 10320 when the file is not a package or cannot be imported.
    int ImportPackage(const std::string& path);
    // Set while the package import of command 10262 runs.
    void setImportRunning(bool on) override { importRunning_ = on; }
    bool importRunning() const override { return importRunning_; }

    // Listening (PlayerListening.cpp). The options apply to the playing track within one
    // buffer half and to every later one; the panel shows a speed other than 1.0x.
    void SetListening(const ListeningOptions& options);
    const ListeningOptions& listening() const { return listening_; }
    // Commands 10480 back 5 s, 10481 forward 5 s, 10482 faster, 10483 slower, 10484 normal
    // speed, 10485 skip silence, 10486 clear voice, 10487 resume; false for any other id.
    bool ListeningCommand(int id);
    // The check mark of a listening menu item: -1 none, else 0 or 1; -2 (kItemDisabled) for
    // the 5-second jumps while no track plays, as they would do nothing.
    int ListeningCheck(int id) const;
    // Where tracks were stopped and which were heard to the end (borrowed; nullptr: nothing is
    // remembered). With resume off, tracks start at 0 but stops and ends are still recorded.
    void SetResumeStore(ResumeStore* store) { resume_ = store; }
    void SetResumeEnabled(bool on) { resumeEnabled_ = on; }
    bool resumeEnabled() const { return resumeEnabled_; }
    bool TrackHeard(VoiceFolder* folder, int mob, const TrackInfo& info) override;
    // The speech loudness of each track (borrowed; nullptr: clear voice levels from no gain).
    // With clear voice on, a track is measured before its first play (a decoder of the
    // controller's own decodes it whole, so playback is never disturbed) and levelled from
    // its first sample; switching clear voice on during a play measures the playing track.
    void SetLoudnessCache(LoudnessCache* cache) { loudness_ = cache; }

    // Hold buttons: 1020 fast-forward, 1015 rewind, 1040 volume down, 1045 volume up;
    // phase 0 first press, 1 repeat, 2 release.
    void HoldAction(int controlId, int phase);

    int state() const { return state_; }
    StreamPlayer& engine() { return engine_; }
    MasterMixer& mixer() { return mixer_; }
    TrackListCtrl* list() const override { return list_; }
    PanelDisplay* panel() const { return panel_; }
    BitmapSlider* slider() const { return slider_; }
    SkinButton* button(int controlId) const;
    const TrackHolder& holder() const override { return holder_; }
    // The shown title of the holder's track (string 10100 when it has none).
    QString holderTitle() const;
    unsigned playCount() const { return playCount_; }

    // CurrentSelection.
    VoiceCard* currentCard() override { return card_; }
    // The current card's root path, else the current track's; empty when there is neither.
    std::string currentCardRoot() const override;
    VoiceFolder* currentFolder() override { return folder_; }
    void setCurrentFolder(VoiceFolder* folder) override;
    void clearPlayingFolder() override;

    // TrackListHost.
    void SetActivePane(int pane) override;
    void SetLastList(QWidget* list) override { lastList_ = list; }
    // Copy 57634, paste 57637, delete 10277 (10264 from the edit window), undo 57643, the
    // in-place title edit 10278.
    void ListCommand(int id) override;
    void BeforeSort(VoiceFolder* folder) override;
    void StopForExport() override { Stop(true); }
    bool ClipboardHasTracks() override;
    bool TitleEditAllowed() override;
    void EditButtonsChanged() override { emit editButtonsChanged(); }
    bool UndoAvailable() const;

    // OverviewHost (PlayerOverview.cpp): the edit window's overview strip. A place picked on
    // a stopped track is where the next Play of that track starts (once), before its resume
    // point.
    bool OverviewTrack(TrackHolder& track) override;
    bool OverviewPlaying() const override { return state_ == Playing || state_ == Paused; }
    uint32_t OverviewPositionMs(const TrackHolder& track) override;
    int64_t OverviewResumeMs(const TrackHolder& track) override;
    bool OverviewHeardToEnd(const TrackHolder& track) override;
    void OverviewSeek(const TrackHolder& track, uint32_t ms) override;
    std::string OverviewCachePath() const override;

    // PlaybackListener (worker thread, except stateChanged).
    void playTime(uint32_t seconds, uint32_t peak) override;
    void stateChanged(TransportState state) override;
    void trackEnded() override;
    bool playingRowSelected() override { return playingRowSelected_; }
    void soundError(int messageId) override;

signals:
    // Something the window shows of the transport, the track or the volume may have changed
    // (state, buttons' enabled state, selection, volume, mute).
    void shownStateChanged();

protected:
    bool event(QEvent* event) override;

private:
    QPixmap skin(const QString& name);
    void setImages(int controlId, const QString& normal, const QString& pressed,
                   const QString& focused, const QString& disabled);
    void syncRewindRule();
    int shownVolumeLevel();

    // Where the holder's track starts: its resume point, or 0.
    uint32_t ResumeStartMs();
    // Records where the holder's track was stopped (while it plays or is paused) or that it
    // ended.
    void RememberStop();
    void RememberEnded();
    // Hands the holder's track's speech loudness to the listening chain (measured when clear
    // voice is on and it is not known yet).
    void PrepareLoudness();
    // The place picked on the strip for the holder's track, consumed by Play; -1: none.
    int64_t TakeCueMs();

    SpeechProcessor processor_;  // before engine_: the engine's worker uses it to the end
    StreamPlayer engine_;
    MasterMixer& mixer_;
    ListeningOptions listening_;
    ResumeStore* resume_ = nullptr;
    LoudnessCache* loudness_ = nullptr;
    DecoderService loudnessDecoder_;  // measures tracks; never the one playing
    bool resumeEnabled_ = true;
    int state_ = Stopped;
    TrackHolder holder_;
    VoiceCard* card_ = nullptr;
    VoiceFolder* folder_ = nullptr;
    QPointer<QWidget> mainWindow_;
    QPointer<PanelDisplay> panel_;
    QPointer<BitmapSlider> slider_;
    QPointer<TrackListCtrl> list_;
    StoreWatcher* storeWatcher_ = nullptr;  // a child of this object, made by Initialise
    std::atomic<QObject*> endTarget_{nullptr};
    QPointer<QWidget> lastList_;
    bool panelAttached_ = false;
    int shownMute_ = -1;
    bool mixerShown_ = true;
    bool importRunning_ = false;
    std::string defaultRoot_;
    std::string storeRoot_;
    QString columnWidths_;
    // Shared with the keys' image sources, which may decode after a call has returned.
    std::shared_ptr<QHash<QString, QPixmap>> pixmaps_ = std::make_shared<QHash<QString, QPixmap>>();
    std::atomic<bool> playingRowSelected_{true};
    std::atomic<unsigned> playCount_{0};
    // Where the next Play starts the track named by cueKey_ (the overview strip's pick).
    int64_t cueMs_ = -1;
    std::string cueKey_;
};

}  // namespace pd

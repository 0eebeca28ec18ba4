// The player controller's volume keys, mute key, volume slider and the panel's volume and
// play-time fields: everything that shows or changes the master volume.
#include "gui/player/PlayerCore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QTimer>
#include <QWidget>
#include "audio/MasterMixer.h"
#include "base/ErrorReport.h"
#include "base/Language.h"
#include "gui/dialogs/ProgressDialog.h"
#include "gui/player/PanelDisplay.h"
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

void PlayerCore::ToggleMute() {
    mixer_.ToggleMute(false);
    UpdateMuteButton();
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

void PlayerCore::UpdateMuteButton() {
    if (!mixerShown_ || mixer_.IsTemporarilyMuted()) return;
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
    int level = shownVolumeLevel();
    if (panel_ && panel_->volumeLevel() != level) panel_->ShowVolume(level);
    if (slider_) slider_->SetPos(level);
    emit shownStateChanged();
}

void PlayerCore::RefreshVolume() {
    if (!mixerShown_) return;
    int level = mixer_.GetVolumeLevel();
    if (slider_) slider_->SetPos(level);
    if (panel_ && panel_->volumeLevel() != level) panel_->ShowVolume(level);
    emit shownStateChanged();
}

void PlayerCore::SliderMoved(int level) {
    if (mixer_.IsMuted()) {
        mixer_.SetMute(false);
        UpdateMuteButton();
    }
    mixer_.SetVolumePercent(MasterMixer::PercentForLevel(level));
    if (panel_) panel_->ShowVolume(level);
    emit shownStateChanged();
}

void PlayerCore::ShowPlayTime(int seconds, int peak) {
    if (!panel_) return;
    panel_->ShowTime(seconds);
    panel_->ShowLevel(state_ == Paused ? 0 : peak);
}

}  // namespace pd

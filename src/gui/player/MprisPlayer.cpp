/*
 * Answers the desktop's media-player calls by reading and driving PlayerCore and MasterMixer
 * directly: every property is computed afresh on each read, and every transport method checks the
 * same conditions the window's keys use before it calls the controller. publish() is the only
 * thing that signals changes: it snapshots the signalled properties, compares the snapshot with
 * the previous one, and sends just the difference.
 */
#include "gui/player/MprisPlayer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <cmath>

#include "audio/MasterMixer.h"
#include "gui/player/PanelDisplay.h"
#include "gui/player/PlayerCore.h"
#include "gui/skin/SkinButton.h"
#include "gui/views/TrackListCtrl.h"

namespace pd {
namespace {

// The interface name sent as the first argument of PropertiesChanged.
constexpr const char* kInterface = "org.mpris.MediaPlayer2.Player";
// The trackid reported when no track is shown; Metadata then holds that entry alone.
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

}  // namespace

MprisPlayer::MprisPlayer(QObject* exported, PlayerCore& core, MasterMixer& mixer)
    : QDBusAbstractAdaptor(exported), core_(core), mixer_(mixer) {}

QString MprisPlayer::playbackStatus() const {
    switch (core_.state()) {
        case PlayerCore::Playing: return QStringLiteral("Playing");
        case PlayerCore::Paused: return QStringLiteral("Paused");
        // Every state other than Playing and Paused reads as "Stopped".
        default: return QStringLiteral("Stopped");
    }
}

QDBusObjectPath MprisPlayer::trackId() const {
    // The holder keeps the last track read after the selection has gone; the list says
    // whether a track is shown at all.
    const TrackHolder& holder = core_.holder();
    TrackListCtrl* list = core_.list();
    bool shown = list && (list->playingRow() != -1 || list->firstSelectedRow() != -1);
    // A track needs a playing or selected row, a number of at least 0 and a folder.
    if (!shown || holder.mob < 0 || !holder.folder) return QDBusObjectPath(kNoTrack);
    // E.g. number 7 gives /org/tavelle/pocketdeck/track/7.
    return QDBusObjectPath(QStringLiteral("/org/tavelle/pocketdeck/track/%1").arg(holder.mob));
}

QVariantMap MprisPlayer::metadata() const {
    QVariantMap m;
    QDBusObjectPath id = trackId();
    m.insert("mpris:trackid", QVariant::fromValue(id));
    if (id.path() == kNoTrack) return m;
    m.insert("xesam:title", core_.holderTitle());
    // Milliseconds to microseconds, e.g. 180000 ms becomes 180000000.
    m.insert("mpris:length", qlonglong(core_.holder().info.durationMs) * 1000);
    // Left out when the panel has no track number above 0.
    if (PanelDisplay* panel = core_.panel(); panel && panel->trackNumber() > 0)
        m.insert("xesam:trackNumber", panel->trackNumber());
    return m;
}

double MprisPlayer::volume() const {
    uint32_t percent = 0;
    // A failed read reports 0.0; otherwise e.g. 46 percent gives 0.46.
    if (!mixer_.GetVolumePercent(percent)) return 0.0;
    return percent / 100.0;
}

void MprisPlayer::setVolume(double volume) {
    // NaN is ignored, and anything outside 0..1 is clamped.
    if (std::isnan(volume)) return;
    volume = std::clamp(volume, 0.0, 1.0);
    // The nearest level of the player's scale (level L is 9 L + 1 percent, level 0 silence).
    int percent = int(std::lround(volume * 100));
    // E.g. 0.5 gives 50 percent and (50 - 1) / 9 = 5.4, so level 5 (46 percent); 0.04 gives level
    // 0; 1.0 gives 99 / 9 = 11.
    int level = percent < 5 ? 0 : std::clamp(int(std::lround((percent - 1) / 9.0)), 0, 11);
    core_.SliderMoved(level);
    core_.RefreshVolume();
    // Published at once, so the desktop sees the volume of the level that was actually chosen.
    publish();
}

qlonglong MprisPlayer::position() const {
    return qlonglong(core_.positionMs()) * 1000;
}

bool MprisPlayer::enabledKey(int controlId) const {
    SkinButton* key = core_.button(controlId);
    // A key that does not exist counts as disabled.
    return key && key->isEnabled();
}

bool MprisPlayer::canGoNext() const {
    return enabledKey(1030);
}

bool MprisPlayer::canGoPrevious() const {
    return enabledKey(1025);
}

bool MprisPlayer::canPlay() const {
    // CanPause uses this too: both need at least one row in the list.
    return core_.list() && core_.list()->rowCount() > 0;
}

bool MprisPlayer::canSeek() const {
    // Seeking needs a track that is not stopped and has a known length.
    return core_.state() != PlayerCore::Stopped && core_.holder().info.durationMs > 0;
}

void MprisPlayer::Next() {
    if (canGoNext()) core_.NextTrack();
}

void MprisPlayer::Previous() {
    if (canGoPrevious()) core_.PreviousTrack();
}

void MprisPlayer::Pause() {
    if (core_.state() == PlayerCore::Playing) core_.TogglePause();
}

void MprisPlayer::PlayPause() {
    if (core_.state() == PlayerCore::Playing)
        core_.TogglePause();
    else
        Play();
}

void MprisPlayer::Stop() {
    core_.Stop(true);
}

void MprisPlayer::Play() {
    if (core_.state() != PlayerCore::Playing && canPlay()) core_.Play(true);
}

void MprisPlayer::Seek(qlonglong offset) {
    if (!canSeek()) return;
    // Positions before the start clamp to 0; e.g. 5 s with an offset of -10 s seeks to 0.
    qlonglong target = std::max<qlonglong>(0, position() + offset);
    if (target >= qlonglong(core_.holder().info.durationMs) * 1000) {
        // Reaching the end goes to the next track when Next is allowed, otherwise stops.
        canGoNext() ? core_.NextTrack() : core_.Stop(true);
        return;
    }
    seekTo(target);
}

void MprisPlayer::SetPosition(const QDBusObjectPath& id, qlonglong position) {
    if (!canSeek() || id != trackId()) return;
    // Both ends are allowed: 0 and exactly the track's length.
    if (position < 0 || position > qlonglong(core_.holder().info.durationMs) * 1000) return;
    seekTo(position);
}

void MprisPlayer::seekTo(qlonglong microseconds) {
    // Microseconds are truncated to milliseconds; Seeked is sent only when the seek succeeds, with
    // the position read afresh.
    if (core_.SeekTo(uint32_t(microseconds / 1000))) emit Seeked(position());
}

void MprisPlayer::OpenUri(const QString&) {
    // The player plays the tracks of its own store only; nothing is opened from outside.
}

QVariantMap MprisPlayer::signalledProperties() const {
    // Position is not in this set, so publish never signals it.
    return {{"PlaybackStatus", playbackStatus()}, {"Metadata", metadata()},
            {"Volume", volume()},                 {"CanGoNext", canGoNext()},
            {"CanGoPrevious", canGoPrevious()},   {"CanPlay", canPlay()},
            {"CanPause", canPause()},             {"CanSeek", canSeek()}};
}

void MprisPlayer::publish() {
    QVariantMap now = signalledProperties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // Before the first recording, every property counts as changed.
        if (!recorded_ || published_.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    published_ = now;
    bool first = !recorded_;
    recorded_ = true;
    // The first call only records the snapshot, and no signal goes out when nothing differs.
    if (first || changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(
        kObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    // The arguments are the interface name, the changed properties and an empty list of
    // invalidated ones.
    signal << QString(kInterface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

}  // namespace pd

#pragma once
#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace pd {

class MasterMixer;
class PlayerCore;

// The player's transport as the desktop sees it (interface org.mpris.MediaPlayer2.Player on
// /org/mpris/MediaPlayer2): media keys and the desktop's sound menu call its methods, which
// run the controller's own transport operations with the rules of the window's keys (Next
// and Previous only when their keys are enabled, Pause only while playing).
//
// Properties: PlaybackStatus "Playing" / "Paused" / "Stopped"; Metadata of the track the
// panel shows (mpris:trackid /org/tavelle/pocketdeck/track/<number in the folder>,
// xesam:title, mpris:length in microseconds, xesam:trackNumber = its row in the list, from
// 1); Position in microseconds (the engine's reported time, 250 ms steps); Volume 0.0..1.0 is
// the master volume in percent / 100, and setting it moves the master volume to the nearest
// level of the player's 0..11 scale and unmutes, as the volume slider does; Rate is always 1.
// Seek and SetPosition restart the track at the new place (keeping a pause); a Seek past
// the end goes to the next track, a SetPosition outside the track or for another track id
// does nothing.
// Changes: publish() compares what the properties say now with what was last published and
// sends one org.freedesktop.DBus.Properties.PropertiesChanged with the difference (Position
// is never signalled, as the interface asks; Seeked is sent after a seek).
// Threads: user-interface thread. Ownership: a child of the exported object; the controller
// and the mixer outlive it.
class MprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    MprisPlayer(QObject* exported, PlayerCore& core, MasterMixer& mixer);

    QString playbackStatus() const;
    double rate() const { return 1.0; }
    void setRate(double) {}
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const { return canPlay(); }
    bool canSeek() const;
    bool canControl() const { return true; }

    // Sends PropertiesChanged for what changed since the last call (the first call only
    // records).
    void publish();

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position);
    void OpenUri(const QString& uri);

signals:
    void Seeked(qlonglong Position);

private:
    QVariantMap signalledProperties() const;
    QDBusObjectPath trackId() const;
    bool enabledKey(int controlId) const;
    void seekTo(qlonglong microseconds);

    PlayerCore& core_;
    MasterMixer& mixer_;
    QVariantMap published_;
    bool recorded_ = false;
};

}  // namespace pd

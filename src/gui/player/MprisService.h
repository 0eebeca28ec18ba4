#pragma once
#include <QObject>
#include <QString>

namespace pd {

class MainDialog;
class MasterMixer;
class MprisPlayer;
class PlayerCore;

// The player on the session bus as an MPRIS 2 media player: the object
// /org/mpris/MediaPlayer2 with MprisRoot and MprisPlayer, under the name
// org.mpris.MediaPlayer2.pocketdeck (org.mpris.MediaPlayer2.pocketdeck.instance<pid> when
// that is taken). Media keys and the desktop's sound menu reach the player through it.
//
// start() returns false, and the program runs on as before, when there is no session bus (no
// address in the environment, no socket in the runtime folder: none is started for it) or
// the object cannot be exported; nothing is shown. Once started, every change the controller
// reports (shownStateChanged) is published as PropertiesChanged, gathered into one signal
// per pass of the event loop.
// Threads: user-interface thread. Ownership: the controller, the mixer and the window
// outlive the service; the destructor takes the name and the object off the bus.
class MprisService : public QObject {
    Q_OBJECT
public:
    MprisService(PlayerCore& core, MasterMixer& mixer, MainDialog& window);
    ~MprisService() override;

    bool start();
    // The bus name taken by start(), empty before or when it failed.
    QString busName() const { return busName_; }

private:
    void schedulePublish();

    PlayerCore& core_;
    MasterMixer& mixer_;
    MainDialog& window_;
    QObject* exported_ = nullptr;
    MprisPlayer* player_ = nullptr;
    QString busName_;
    bool publishPending_ = false;
};

}  // namespace pd

/*
 * Puts the player on the session bus. start() builds a bare QObject that carries the root and
 * player adaptors, exports it at the player's object path, then claims the base bus name or a
 * per-process name. After the first publish, each shownStateChanged from the core only schedules a
 * deferred publish, so a burst of changes in one event-loop pass yields one publish. The
 * destructor removes the object and name only when start() got as far as recording busName_.
 */
#include "gui/player/MprisService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTimer>

#include "gui/player/MainDialog.h"
#include "gui/player/MprisPlayer.h"
#include "gui/player/MprisRoot.h"
#include "gui/player/PlayerCore.h"
#include "gui/player/StartUpWarmUp.h"

namespace pd {
namespace {

constexpr const char* kBaseName = "org.mpris.MediaPlayer2.pocketdeck";

}  // namespace

MprisService::MprisService(PlayerCore& core, MasterMixer& mixer, MainDialog& window)
    : core_(core), mixer_(mixer), window_(window) {}

// busName_ is set only at the end of a successful start(), so a failed or never-run start leaves
// nothing to unregister here.
MprisService::~MprisService() {
    if (!busName_.isEmpty()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(MprisPlayer::kObjectPath);
        bus.unregisterService(busName_);
    }
}

bool MprisService::start() {
    if (!SessionBusExpected()) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // The adaptors are children of exported_, so deleting it on a failed export removes both, and
    // player_ must be cleared with it.
    exported_ = new QObject(this);
    new MprisRoot(
        exported_, [this] { window_.bringToFront(); }, [this] { window_.command(2021); });
    player_ = new MprisPlayer(exported_, core_, mixer_);
    if (!bus.registerObject(MprisPlayer::kObjectPath, exported_,
                            QDBusConnection::ExportAdaptors)) {
        delete exported_;
        exported_ = nullptr;
        player_ = nullptr;
        return false;
    }
    QString name = kBaseName;
    if (!bus.registerService(name)) {
        // Example: when the base name is taken and the process id is 4321, the name tried is
        // org.mpris.MediaPlayer2.pocketdeck.instance4321.
        name = QString("%1.instance%2").arg(kBaseName).arg(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            bus.unregisterObject(MprisPlayer::kObjectPath);
            return false;
        }
    }
    busName_ = name;
    player_->publish();  // what the desktop reads first; changes are signalled from here on
    connect(&core_, &PlayerCore::shownStateChanged, this, &MprisService::schedulePublish);
    return true;
}

void MprisService::schedulePublish() {
    // publishPending_ swallows repeated requests until the zero-delay timer runs; the timer's
    // context is this service, so it does not run after the service is gone.
    if (publishPending_) return;
    publishPending_ = true;
    QTimer::singleShot(0, this, [this] {
        publishPending_ = false;
        if (player_) player_->publish();
    });
}

}  // namespace pd

#include "gui/player/MprisService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QTimer>

#include "gui/player/MainDialog.h"
#include "gui/player/MprisPlayer.h"
#include "gui/player/MprisRoot.h"
#include "gui/player/PlayerCore.h"

namespace pd {
namespace {

constexpr const char* kBaseName = "org.mpris.MediaPlayer2.pocketdeck";


// Whether the desktop has a session bus: its address is given, or the user's runtime folder
// holds its socket. Without either, connecting would start a bus through the X server
// (dbus-launch), holding the user-interface thread for as long as that takes, for a bus that
// no media control listens to.
bool sessionBusExpected() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + "/bus").exists();
}

}  // namespace

MprisService::MprisService(PlayerCore& core, MasterMixer& mixer, MainDialog& window)
    : core_(core), mixer_(mixer), window_(window) {}

MprisService::~MprisService() {
    if (!busName_.isEmpty()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(MprisPlayer::kObjectPath);
        bus.unregisterService(busName_);
    }
}

bool MprisService::start() {
    if (!sessionBusExpected()) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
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
    if (publishPending_) return;
    publishPending_ = true;
    QTimer::singleShot(0, this, [this] {
        publishPending_ = false;
        if (player_) player_->publish();
    });
}

}  // namespace pd

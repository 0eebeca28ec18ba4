#include "gui/player/PlayerApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include "audio/MasterMixer.h"
#include "base/ErrorReport.h"
#include "base/Language.h"
#include "base/Ports.h"
#include "gui/player/MainDialog.h"
#include "gui/player/MprisService.h"
#include "gui/player/PlayerCore.h"
#include "gui/player/ProfileSettings.h"
#include "operations/ResumeStore.h"
#include "gui/player/ProgramDecoder.h"
#include "gui/skin/SkinMessagePort.h"
#include "operations/DisplayPause.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "platform/ResourceModule.h"
#include "platform/TempFolders.h"
#include "platform/sound/SoundBackend.h"

namespace pd {
namespace {

// The pauses that pace a progress window: the windows keep painting, input waits for the
// operation's next poll.
void PauseWithDisplay(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

PlayerApp::PlayerApp() = default;

PlayerApp::~PlayerApp() {
    installResourceModule(nullptr);
}

QString PlayerApp::InstanceSocketName() {
    return QString::fromStdString(InstanceLockPath(kInstanceName)) + ".socket";
}

QString PlayerApp::SettingsName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString PlayerApp::AskRunningInstance(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketName());
    if (!socket.waitForConnected(timeoutMs)) return QString();
    QElapsedTimer clock;
    clock.start();
    while (!socket.canReadLine() && clock.elapsed() < timeoutMs) socket.waitForReadyRead(100);
    return QString::fromUtf8(socket.readLine()).trimmed();
}

void PlayerApp::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(InstanceSocketName());
    server_->listen(InstanceSocketName());
    connect(server_, &QLocalServer::newConnection, this, &PlayerApp::answer);
}

void PlayerApp::answer() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        socket->write(QByteArray(kOurAnswer) + "\n");
        socket->flush();
        socket->disconnectFromServer();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (window_) window_->bringToFront();
    }
}

int PlayerApp::run(const QStringList& arguments) {
    module_ = LoadResourceModule();
    if (!module_) {
        QMessageBox::critical(nullptr, "Tavelle Pocketdeck", kResourceModuleMissing);
        return 1;
    }
    installResourceModule(module_.get());
    SkinMessagePort port;
    setMessagePort(&port);

    if (CreateInstanceMutex(kInstanceName, true) != 0) {
        QString who = AskRunningInstance();
        if (who == kSiblingAnswer) ReportError(10474);
        setMessagePort(nullptr);
        installResourceModule(nullptr);
        module_.reset();
        return 0;
    }
    listen();
    BeginWorkFolders();  // clears what a crashed run left in the working folders
    setPauseHook(PauseWithDisplay);

    QSettings settings("Velmarico", SettingsName());
    setLanguageCode(languageCodeFromText(loadString(10027)));
    setKanaMode(languageCode() == 2 ? KanaModeSetting(settings) : 1);

    // The sound server when one answers, else ALSA; the setting "Sound/Backend" (pulse, alsa,
    // auto) or $POCKETDECK_SOUND chooses.
    std::unique_ptr<SoundOutput> soundOutput =
        MakeSoundOutput("default", settings.value("Sound/Backend").toString().toStdString());
    SoundOutput& output = *soundOutput;
    MasterMixer& mixer = masterMixer();
    {
        ResumeStore resume(ResumeFilePath(settings));
        PlayerCore core(ProgramDecoder(), output, mixer);
        PlayerCore::setInstance(&core);
        core.SetResumeStore(&resume);
        core.SetResumeEnabled(ResumeSetting(settings));
        QString layout = qEnvironmentVariable("POCKETDECK_PANEL");
        MainDialog window(core, mixer, settings, arguments, layout);
        window_ = &window;
        port.setParent(&window);
        // The desktop's player controls and media keys; without a session bus, nothing.
        MprisService mpris(core, mixer, window);
        mpris.start();
        window.exec();
        window_ = nullptr;
        port.setParent(nullptr);
        core.Stop(true);
        SaveListeningSettings(settings, core.listening(), core.resumeEnabled());
        core.SetResumeStore(nullptr);
    }
    setPauseHook({});
    EndWorkFolders();  // the delete backup holds deleted messages: it goes with the program
    setMessagePort(nullptr);
    return 0;  // closing the window is the program's normal end
}

}  // namespace pd

#include "gui/player/PlayerApp.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include "audio/MasterMixer.h"
#include "base/ErrorReport.h"
#include "base/Language.h"
#include "base/Ports.h"
#include "gui/player/InstanceChannel.h"
#include "gui/player/MainDialog.h"
#include "gui/player/MprisService.h"
#include "gui/player/PlayerCore.h"
#include "gui/player/ProfileSettings.h"
#include "operations/LoudnessCache.h"
#include "operations/ResumeStore.h"
#include "gui/player/ProgramDecoder.h"
#include "gui/skin/SkinMessagePort.h"
#include "operations/DisplayPause.h"
#include "operations/RecordingRecovery.h"
#include "platform/InstanceLock.h"
#include "platform/Paths.h"
#include "platform/ResourceModule.h"
#include "platform/mixer/BackgroundMixer.h"
#include "platform/mixer/PulseMixer.h"
#include "platform/TempFolders.h"
#include "platform/sound/SoundBackend.h"

namespace pd {
namespace {

// The write end of the socket pair that carries a termination signal into the event loop.
int signalWrite = -1;

void onTerminationSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] ssize_t put = ::write(signalWrite, &byte, 1);
    errno = saved;
}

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

void PlayerApp::watchSignals() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return;
    signalRead_ = ends[0];
    signalWrite = ends[1];
    auto* notifier = new QSocketNotifier(signalRead_, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &PlayerApp::closeOnSignal);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(number, &action, nullptr);
}

void PlayerApp::closeOnSignal() {
    unsigned char bytes[16];
    while (::read(signalRead_, bytes, sizeof bytes) > 0) {
    }
    if (closing_) return;
    closing_ = true;
    qApp->setProperty("pocketdeck.closing", true);
    // One window a step: closing a dialog returns from its nested event loop first, and a
    // box it shows on the way (a message) is closed by the next step.
    auto* steps = new QTimer(this);
    steps->setInterval(20);
    connect(steps, &QTimer::timeout, this, &PlayerApp::closeStep);
    steps->start();
    closeStep();
}

void PlayerApp::closeStep() {
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != window_.data()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    if (window_) window_->reject();  // the Exit command's path
}

QString PlayerApp::InstanceSocketName() {
    return QString::fromStdString(InstanceLockPath(kInstanceName)) + ".socket";
}

QString PlayerApp::SettingsName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString PlayerApp::AskRunningInstance(int timeoutMs, const QStringList& files) {
    QList<QByteArray> lines;
    for (const QString& file : files)
        lines << "import\t" + QFileInfo(file).absoluteFilePath().toUtf8();
    return AskInstance(InstanceSocketName(), timeoutMs, lines);
}

void PlayerApp::listen() {
    server_ = new InstanceServer(kOurAnswer, this);
    server_->listen(InstanceSocketName());
    // A sibling's or an old client's ask that never hangs up is dropped after ten seconds.
    connect(server_, &InstanceServer::called, this, [this] {
        if (window_) window_->bringToFront();
    });
    connect(server_, &InstanceServer::lineReceived, this, &PlayerApp::request);
}

void PlayerApp::request(const QByteArray& line) {
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 2 || fields[0] != "import" || fields[1].isEmpty()) return;
    const QString path = QString::fromUtf8(fields[1]);
    // Outside the socket's signal: the import opens its own windows and loops.
    QTimer::singleShot(0, this, [this, path] {
        if (window_) window_->ImportHandedPackage(path);
    });
}

int PlayerApp::run(const QStringList& arguments, std::unique_ptr<ResourceModule> module) {
    module_ = module ? std::move(module) : LoadResourceModule();
    if (!module_) {
        QMessageBox::critical(nullptr, "Tavelle Pocketdeck", kResourceModuleMissing);
        return 1;
    }
    installResourceModule(module_.get());
    SkinMessagePort port;
    setMessagePort(&port);

    if (CreateInstanceMutex(kInstanceName, true) != 0) {
        // Packages named on this start go to the running player, which imports them.
        QStringList files;
        for (const QString& a : arguments)
            if (!a.startsWith('-')) files << a;
        QString who = AskRunningInstance(2000, files);
        if (who == kSiblingAnswer) ReportError(10474);
        setMessagePort(nullptr);
        installResourceModule(nullptr);
        module_.reset();
        return 0;
    }
    listen();
    watchSignals();
    BeginWorkFolders();  // clears what a crashed run left in the working folders
    // What a killed recording wrote becomes a track before the list is filled.
    RecoverRecordings(LocalStoreRoot());
    setPauseHook(PauseWithDisplay);

    QSettings settings("Velmarico", SettingsName());
    setLanguageCode(languageCodeFromText(loadString(10027)));
    setKanaMode(languageCode() == 2 ? KanaModeSetting(settings) : 1);

    // The sound server when one answers, else ALSA; the setting "Sound/Backend" (pulse, alsa,
    // auto) or $POCKETDECK_SOUND chooses, at the first play (never before the first paint).
    std::unique_ptr<SoundOutput> soundOutput = MakeSoundOutputChosenAtOpen(
        "default", settings.value("Sound/Backend").toString().toStdString());
    SoundOutput& output = *soundOutput;
    // The system mixer opens on a thread of its own once the window is painted; the window
    // applies and shows the start volume when it is open.
    BackgroundMixer mixerDevice([] { return MakeSystemMixer(); }, [this] {
        QMetaObject::invokeMethod(this, [this] {
            if (window_) window_->MixerOpened();
        }, Qt::QueuedConnection);
    });
    MasterMixer mixer(mixerDevice);
    {
        ResumeStore resume(ResumeFilePath(settings));
        LoudnessCache loudness(LoudnessFilePath(settings));
        PlayerCore core(ProgramDecoder(), output, mixer);
        PlayerCore::setInstance(&core);
        core.SetResumeStore(&resume);
        core.SetLoudnessCache(&loudness);
        core.SetResumeEnabled(ResumeSetting(settings));
        QString layout = qEnvironmentVariable("POCKETDECK_PANEL");
        MainDialog window(core, mixer, settings, arguments, layout,
                          MainDialog::MixerStart::Later);
        window_ = &window;
        connect(&window, &MainDialog::firstPainted, this, [&mixerDevice, &window] {
            QTimer::singleShot(0, &window, [&mixerDevice] { mixerDevice.startOpening(); });
        });
        port.setParent(&window);
        // The desktop's player controls and media keys; without a session bus, nothing. They
        // start once the mixer is open (the volume they publish is the mixer's), so neither the
        // bus nor the mixer holds up the first paint.
        MprisService mpris(core, mixer, window);
        connect(&window, &MainDialog::mixerOpened, &mpris, [&mpris] { mpris.start(); });
        window.exec();
        window_ = nullptr;
        port.setParent(nullptr);
        core.Stop(true);
        SaveListeningSettings(settings, core.listening(), core.resumeEnabled());
        core.SetResumeStore(nullptr);
        core.SetLoudnessCache(nullptr);
    }
    setPauseHook({});
    EndWorkFolders();  // the delete backup holds deleted messages: it goes with the program
    setMessagePort(nullptr);
    return 0;  // closing the window is the program's normal end
}

}  // namespace pd

#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

namespace pd {

class InstanceServer;
class MainDialog;
class ResourceModule;

// The application object: loads the resource module, makes sure only one program of the
// family runs (a per-user lock and a Unix socket beside it, see InstanceChannel: a second
// start asks the running program who it is; this program answers "QX2_Pocketdeck" and comes
// to the front, the family's larger sibling answers "Tavelle" and the second start shows
// 10474), derives
// LanguageCode and KanaMode, and runs MainDialog modally. The process ends with the dialog.
// Before the window opens, recordings a crash interrupted are stored as tracks of the local
// store (RecoverRecordings).
//
// SIGTERM, SIGHUP and SIGINT (a logout, a closed terminal, Ctrl+C) end the program as its
// Exit command does: the handler only writes a byte into a socket pair that a
// QSocketNotifier reads on the user-interface thread, which then closes the open menus and
// dialogs from the top (a recording stops and becomes a track, a question is answered no)
// and then the main window, so that the settings, the resume points and the mixer's mute are
// saved and restored as at every end. The application's property "pocketdeck.closing" is
// true from then on.
// Contract: user-interface thread; one instance per process, made after the QApplication.
class PlayerApp : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kInstanceName = "Tavelle is running";
    static constexpr const char* kOurAnswer = "QX2_Pocketdeck";
    static constexpr const char* kSiblingAnswer = "Tavelle";

    PlayerApp();
    ~PlayerApp() override;

    // The whole start-up and run; returns the process's exit code. module: the resource
    // module when main has read it already (nullptr: read it here).
    int run(const QStringList& arguments, std::unique_ptr<ResourceModule> module = nullptr);

    // The local socket name of the running instance (a path in the private working folder).
    static QString InstanceSocketName();
    // Asks a running instance who it is: its answer, or "" when nobody answers. Files (voice
    // packages, absolute paths) are handed to it first, one "import <TAB> path" line each; a
    // running player imports them as a package named on its command line is imported.
    static QString AskRunningInstance(int timeoutMs = 2000, const QStringList& files = {});
    // The program's settings (QSettings("Velmarico", <program base name>)) application name.
    static QString SettingsName();

private:
    void listen();
    // A line a second start sent: "import <TAB> path" hands a package over.
    void request(const QByteArray& line);
    void watchSignals();
    void closeOnSignal();
    void closeStep();

    std::unique_ptr<ResourceModule> module_;
    InstanceServer* server_ = nullptr;
    QPointer<MainDialog> window_;
    int signalRead_ = -1;  // the socket pair's end the notifier reads
    bool closing_ = false;
};

}  // namespace pd

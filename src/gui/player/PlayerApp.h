#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QLocalServer;

namespace pd {

class MainDialog;
class ResourceModule;

// The application object: loads the resource module, makes sure only one program of the
// family runs (a per-user lock and a local socket beside it: a second start asks the running
// program who it is; this program answers "QX2_Pocketdeck" and comes to the front, the
// family's larger sibling answers "Tavelle" and the second start shows 10474), derives
// LanguageCode and KanaMode, and runs MainDialog modally. The process ends with the dialog.
// Contract: user-interface thread; one instance per process, made after the QApplication.
class PlayerApp : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kInstanceName = "Tavelle is running";
    static constexpr const char* kOurAnswer = "QX2_Pocketdeck";
    static constexpr const char* kSiblingAnswer = "Tavelle";

    PlayerApp();
    ~PlayerApp() override;

    // The whole start-up and run; returns the process's exit code.
    int run(const QStringList& arguments);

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
    void answer();
    // A line a second start sent: "import <TAB> path" hands a package over.
    void request(const QByteArray& line);

    std::unique_ptr<ResourceModule> module_;
    QLocalServer* server_ = nullptr;
    QPointer<MainDialog> window_;
};

}  // namespace pd

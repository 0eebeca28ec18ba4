#pragma once
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <functional>

namespace pd {

class VoiceFolder;

// Notices when another program (the command-line tool, a second program on the same store)
// changes the voice folder the player shows, and reads the folder again so the list never
// works from a stale copy.
//
// It watches the folder and its two management files (the playlist is replaced by a rename,
// so the folder's own change is what shows it). Changes are gathered for a short moment (a
// writer touches both files); then, when readyToReload() allows it (not while a track of the
// folder plays: a playing stream reads the folder), VoiceFolder::reloadIfChanged() decides
// from the files' stamps whether anything changed that this program did not write itself,
// and folderReloaded() is emitted when the folder was read again. While not ready it tries
// again a little later.
//
// Threads: user-interface thread. Ownership: the folder is borrowed; call watch(nullptr)
// before it goes away.
class StoreWatcher : public QObject {
    Q_OBJECT
public:
    explicit StoreWatcher(QObject* parent = nullptr);

    // Watches folder (nullptr: nothing). Watching the same folder again changes nothing.
    void watch(VoiceFolder* folder);
    void setReadyToReload(std::function<bool()> ready) { ready_ = std::move(ready); }

signals:
    // The folder was read again because another program changed it.
    void folderReloaded();

private:
    void changed();
    void settle();
    void rewatch();

    QFileSystemWatcher watcher_;
    QTimer settleTimer_;
    VoiceFolder* folder_ = nullptr;
    std::function<bool()> ready_;
};

}  // namespace pd

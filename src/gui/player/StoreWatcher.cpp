/*
 * Watches a voice folder's directory and its two store files, when they exist, and reloads the
 * folder once changes have settled. Each change signal restarts a short single-shot timer, so a
 * burst of writes leads to one settle. Settle retries after a longer wait while the ready callback
 * says no, then re-registers the paths and asks the folder to reload, emitting folderReloaded only
 * when it did.
 */
#include "gui/player/StoreWatcher.h"

#include <QString>
#include <QStringList>

#include "platform/Paths.h"
#include "storage/PlmFile.h"
#include "storage/TkmFile.h"
#include "storage/VoiceFolder.h"

namespace pd {
namespace {

constexpr int kSettleMs = 150;
constexpr int kRetryMs = 500;

}  // namespace

StoreWatcher::StoreWatcher(QObject* parent) : QObject(parent) {
    settleTimer_.setSingleShot(true);
    connect(&settleTimer_, &QTimer::timeout, this, &StoreWatcher::settle);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &StoreWatcher::changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &StoreWatcher::changed);
}

void StoreWatcher::watch(VoiceFolder* folder) {
    if (folder == folder_) return;
    folder_ = folder;
    settleTimer_.stop();
    rewatch();
}

void StoreWatcher::rewatch() {
    const QStringList old = watcher_.files() + watcher_.directories();
    // Every path is dropped first, so switching folders leaves nothing of the old one watched.
    if (!old.isEmpty()) watcher_.removePaths(old);
    if (!folder_) return;
    const std::string path = folder_->folderPath();
    QStringList paths{QString::fromStdString(path)};
    for (const char* name : {PlmFile::kFileName, TkmFile::kFileName}) {
        std::string file = PathInFolder(path, name);
        if (PathExists(file)) paths << QString::fromStdString(file);
    }
    watcher_.addPaths(paths);
}

void StoreWatcher::changed() {
    if (folder_) settleTimer_.start(kSettleMs);
}

void StoreWatcher::settle() {
    if (!folder_) return;
    if (ready_ && !ready_()) {
        settleTimer_.start(kRetryMs);
        return;
    }
    // A file replaced by a rename is no longer the one watched: watch the new one.
    rewatch();
    if (folder_->reloadIfChanged()) emit folderReloaded();
}

}  // namespace pd

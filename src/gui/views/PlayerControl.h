#pragma once
#include <QObject>
#include <string>

#include "gui/views/TrackListHost.h"
#include "storage/CurrentSelection.h"
#include "storage/TrackHolder.h"

class QWidget;

namespace pd {

class TrackListCtrl;

// What the windows above the track list (the edit window, the drop target, the package
// import, the title edit) ask of the player controller. The controller implements it; the
// windows hold a reference and never include the controller itself.
//
// Threads: user-interface thread only.
// Ownership: the controller outlives every window that borrows it; list() and mainWindow()
// return borrowed widgets (nullptr before the main window is built or after it has gone).
class PlayerControl : public QObject, public CurrentSelection, public TrackListHost {
    Q_OBJECT
public:
    using QObject::QObject;

    // Stops playback; clearMark also clears the playing-row mark.
    virtual void Stop(bool clearMark) = 0;
    // Refills the list from the current folder (FillList) or re-reads it from the card first
    // (ReloadList).
    virtual void FillList() = 0;
    virtual void ReloadList() = 0;

    virtual TrackListCtrl* list() const = 0;
    virtual QWidget* mainWindow() const = 0;
    // The current card's root path (ending in '/'), else the current track's; empty when
    // there is neither.
    virtual std::string currentCardRoot() const = 0;
    // The track loaded into the player (the one that plays or would play next).
    virtual const TrackHolder& holder() const = 0;
    // The folder the package dialog opens on when nothing was chosen before.
    virtual const std::string& defaultRootPath() const = 0;
    // Set while a package import started from the windows runs: no second one may start.
    virtual void setImportRunning(bool on) = 0;
    virtual bool importRunning() const = 0;

signals:
    // The track list's clicks, keys or commands may have changed what the edit keys offer.
    void editButtonsChanged();
};

}  // namespace pd

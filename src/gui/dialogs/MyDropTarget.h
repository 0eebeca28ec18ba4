#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <string>

class QMimeData;
class QWidget;

namespace pd {

class PlayerControl;
class TrackListCtrl;

// The program's drop target. One belongs to the main window, one to the track list (the edit
// window registers it on the list when it takes the list over). Both take two kinds of drag:
//   - files from a file manager (a standard URI list): every voice package (.QKX in any case
//     that passes the package test) is imported into the folder the list shows; other files
//     are skipped, and message 10320 follows the import when any was;
//   - the track list's own drag (format "Pocketdeck"): the selected tracks move to the drop
//     position, keeping their order (TrackOrder's moveTracks, undo kind 5), and the list is
//     refilled from the folder. While such a drag hovers, an insertion line (cyan, 1 pixel)
//     shows where the tracks will land; hovering the top 15 pixels of the list or a row
//     reaching below its bottom scrolls the list by one row.
// Files are allowed only when the current card's root and folder are known and the card is
// not write-protected. A refused file drag shows no drop effect; if the user drops anyway,
// the reason is shown: 10318 (write-protected card) or 10319 (no voice package among them).
//
// Register(widget) installs the target on a window (its event filter, drops enabled);
// Revoke(widget) removes it. The drag callbacks are public so tests can drive them with
// positions in the list viewport's coordinates (dragEnter/dragOver/drop return the effect
// and whether the drop was taken).
// Contract: user-interface thread only; the controller outlives the target.
class MyDropTarget : public QObject {
    Q_OBJECT
public:
    MyDropTarget(PlayerControl& core, QObject* parent = nullptr);

    void Register(QWidget* window);
    void Revoke(QWidget* window);

    // The list's drop target (made on first use as a child of the list).
    static MyDropTarget* forList(PlayerControl& core);

    // Drag callbacks; pos is in the track list viewport's coordinates.
    Qt::DropAction dragEnter(const QMimeData* data);
    Qt::DropAction dragOver(const QMimeData* data, const QPoint& pos);
    bool drop(const QMimeData* data, const QPoint& pos);
    void dragLeave();

    // The refusal shown if a refused drop is attempted (0, 10318 or 10319).
    int pendingRefusal() const { return pendingRefusal_; }
    // The insertion line's y in list viewport coordinates, -1 when none is drawn.
    static int insertionLineY();

    // Imports the packages among files (drop order) into the current folder; see above.
    void importFiles(const QStringList& files);
    // Moves the list's selected tracks to the drop point (list viewport coordinates).
    void moveTracks(const QPoint& pos);

    // Whether the drop of files is allowed on the card and folder.
    static bool dropAllowed(const std::string& cardRoot, const std::string& folderPath);
    static bool isAcceptedPackage(const QString& path);

signals:
    // The list's rows changed through a drop (the edit window updates its buttons).
    void listChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TrackListCtrl* list() const;
    void drawInsertionLine(const QPoint& pos);
    void eraseInsertionLine();
    QPoint toListViewport(QObject* watched, const QPoint& pos) const;
    std::string currentCardRoot() const;
    std::string currentFolderPath() const;

    PlayerControl& core_;
    int pendingRefusal_ = 0;
    // The file drag's effect, found at drag-enter (the package test reads each file).
    Qt::DropAction fileEffect_ = Qt::IgnoreAction;
};

}  // namespace pd

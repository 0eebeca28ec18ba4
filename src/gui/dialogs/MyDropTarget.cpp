/*
 * Handles drag and drop for the track list: an event filter on the list's viewport, or on another
 * registered widget, turns drags of the list's own rows into track moves and drops of local
 * package files into imports on the current card and folder. Entering a drag sorts file drags
 * once: when an accepted package is among them, the drag gets a copy effect; otherwise a refusal
 * message id is kept until the drop. While rows are dragged, a one-pixel insertion line follows
 * the cursor. Moves and imports both refill the list through the controller and emit listChanged.
 * The line's position is kept in file-wide state shared by every instance.
 */
#include "gui/dialogs/MyDropTarget.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

#include "base/ErrorReport.h"
#include "base/Ports.h"
#include "gui/dialogs/PackageImport.h"
#include "gui/dialogs/ProgressDialog.h"
#include "gui/views/PlayerControl.h"
#include "gui/views/TrackListCtrl.h"
#include "operations/DisplayPause.h"
#include "operations/MailImporter.h"
#include "operations/TrackOrder.h"
#include "platform/Volume.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace pd {
namespace {

// The y of the insertion line in viewport coordinates, or -1 while no line is shown. It is
// file-wide, so all targets share it through insertionLineY.
int gLineY = -1;
const QColor kLineColour(0, 255, 255);

// Only local-file URLs are kept, so a drag of remote URLs alone yields an empty list and is
// treated as offering no files.
QStringList localFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

bool offersTracks(const QMimeData* data) {
    return data && data->hasFormat(TrackListCtrl::kDragFormat);
}

// The file count of the track drag's block: a file-drop header whose first 32-bit word is the
// offset of a list of zero-terminated names, ended by an empty name.
int trackDragCount(const QMimeData* data) {
    QByteArray block = data->data(TrackListCtrl::kDragFormat);
    if (block.size() < 4) return 0;
    // The offset is read as a little-endian 32-bit word: bytes 0x14, 0, 0, 0 give 20.
    int offset = static_cast<unsigned char>(block[0]) | static_cast<unsigned char>(block[1]) << 8 |
                 static_cast<unsigned char>(block[2]) << 16 |
                 static_cast<unsigned char>(block[3]) << 24;
    // The offset must lie past the 4-byte word and inside the block. A word with its top bit set
    // turns negative and fails the first test.
    if (offset < 4 || offset >= block.size()) return 0;
    int count = 0;
    int at = offset;
    // Each name is skipped up to its zero byte. The count stops at an empty name or at the block's
    // end, so names "a\0bc\0\0" count 2.
    while (at < block.size() && block[at] != '\0') {
        while (at < block.size() && block[at] != '\0') ++at;
        ++at;
        ++count;
    }
    return count;
}

// The wait cursor stays for the scope and is restored on every way out of it, early returns
// included.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The insertion line: a one-pixel child of the list's viewport.
QWidget* lineWidget(TrackListCtrl* list, bool create) {
    if (!list) return nullptr;
    // The line is looked up by object name among the viewport's direct children, so each viewport
    // has at most one line and reuses it. It lets mouse events through to the viewport.
    auto* line = list->viewport()->findChild<QWidget*>("insertionLine", Qt::FindDirectChildrenOnly);
    if (!line && create) {
        line = new QWidget(list->viewport());
        line->setObjectName("insertionLine");
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->setAutoFillBackground(true);
        QPalette pal = line->palette();
        pal.setColor(QPalette::Window, kLineColour);
        line->setPalette(pal);
    }
    return line;
}

}  // namespace

MyDropTarget::MyDropTarget(PlayerControl& core, QObject* parent) : QObject(parent), core_(core) {}

// One target per list: an existing direct child of that type is returned, otherwise a new one is
// made with the list as its QObject parent. Without a list there is none.
MyDropTarget* MyDropTarget::forList(PlayerControl& core) {
    TrackListCtrl* list = core.list();
    if (!list) return nullptr;
    if (auto* target = list->findChild<MyDropTarget*>(QString(), Qt::FindDirectChildrenOnly))
        return target;
    return new MyDropTarget(core, list);
}

int MyDropTarget::insertionLineY() {
    return gLineY;
}

void MyDropTarget::Register(QWidget* window) {
    if (!window) return;
    // A TrackListCtrl is replaced by its viewport, the widget that receives the scroll area's drag
    // events; Revoke does the same, so both act on the same widget.
    if (auto* view = qobject_cast<TrackListCtrl*>(window)) window = view->viewport();
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

void MyDropTarget::Revoke(QWidget* window) {
    if (!window) return;
    if (auto* view = qobject_cast<TrackListCtrl*>(window)) window = view->viewport();
    window->removeEventFilter(this);
    window->setAcceptDrops(false);
}

TrackListCtrl* MyDropTarget::list() const {
    return core_.list();
}

std::string MyDropTarget::currentCardRoot() const {
    return core_.currentCardRoot();
}

std::string MyDropTarget::currentFolderPath() const {
    VoiceCard* card = core_.currentCard();
    // With a card, its first folder is checked rather than the controller's current folder;
    // without a card, the current folder is used.
    VoiceFolder* folder = card ? card->folderAt(0) : core_.currentFolder();
    return folder ? folder->folderPath() : std::string();
}

bool MyDropTarget::dropAllowed(const std::string& cardRoot, const std::string& folderPath) {
    // A drop needs a card root, a drive that is not read-only and a folder path.
    return !cardRoot.empty() && !IsDriveReadOnly(cardRoot) && !folderPath.empty();
}

bool MyDropTarget::isAcceptedPackage(const QString& path) {
    std::string p = path.toStdString();
    // The cheap name check comes first; testPackage must then return exactly 1.
    return MailImporter::isPackageName(p) && MailImporter::instance().testPackage(p) == 1;
}

Qt::DropAction MyDropTarget::dragEnter(const QMimeData* data) {
    // Both are reset for each new drag, so an earlier drag's refusal or effect never carries over.
    pendingRefusal_ = 0;
    fileEffect_ = Qt::IgnoreAction;
    // The list's own drag also offers its tracks as audio files for other programs: here it
    // is a move of rows, and asking for the files would make them.
    if (offersTracks(data)) return Qt::IgnoreAction;
    QStringList files = localFiles(data);
    if (files.isEmpty()) return Qt::IgnoreAction;
    std::string root = currentCardRoot();
    // On a writable card, a drag holding at least one accepted package gets the copy effect, and
    // one holding none keeps refusal 10319. On a read-only card it keeps 10318. With no root or no
    // folder, nothing is kept. The effect itself is shown later by dragOver.
    if (dropAllowed(root, currentFolderPath())) {
        bool package = false;
        for (const QString& f : files)
            if ((package = isAcceptedPackage(f))) break;
        if (package)
            fileEffect_ = Qt::CopyAction;
        else
            pendingRefusal_ = 10319;
    } else if (!root.empty() && IsDriveReadOnly(root)) {
        pendingRefusal_ = 10318;
    }
    return Qt::IgnoreAction;
}

Qt::DropAction MyDropTarget::dragOver(const QMimeData* data, const QPoint& pos) {
    // Row drags always report a move and redraw the line at each move event.
    if (offersTracks(data)) {
        drawInsertionLine(pos);
        return Qt::MoveAction;
    }
    if (localFiles(data).isEmpty()) return Qt::IgnoreAction;
    return fileEffect_;
}

bool MyDropTarget::drop(const QMimeData* data, const QPoint& pos) {
    // The line is erased first on every drop, whatever the data is.
    eraseInsertionLine();
    if (TrackListCtrl* l = list()) l->viewport()->update();
    if (offersTracks(data)) {
        // A block that is too short, has a bad offset or holds no names counts 0: the rows only
        // repaint and nothing moves.
        if (trackDragCount(data) == 0) {
            if (TrackListCtrl* l = list()) l->viewport()->repaint();
        } else {
            moveTracks(pos);
        }
        return true;
    }
    QStringList files = localFiles(data);
    if (!files.isEmpty() && fileEffect_ != Qt::IgnoreAction) {
        importFiles(files);
        return true;
    }
    // The refusal is reported once, at the drop rather than at enter, and then cleared.
    if (pendingRefusal_) {
        int id = pendingRefusal_;
        pendingRefusal_ = 0;
        ReportError(id);
    }
    return false;
}

void MyDropTarget::dragLeave() {
    eraseInsertionLine();
    if (TrackListCtrl* l = list()) l->viewport()->update();
}

void MyDropTarget::eraseInsertionLine() {
    if (QWidget* line = lineWidget(list(), false)) line->hide();
    gLineY = -1;
}

void MyDropTarget::drawInsertionLine(const QPoint& pos) {
    eraseInsertionLine();
    TrackListCtrl* l = list();
    if (!l || l->rowCount() == 0) return;
    QModelIndex index = l->indexAt(pos);
    if (!index.isValid()) return;
    QRect item = l->visualRect(index);
    QScrollBar* bar = l->verticalScrollBar();
    int viewportBottom = l->viewport()->height();
    // Near the edges the list scrolls one step per move event: when the row's top is within 15
    // pixels of the top, or the row runs past the bottom. The row's rectangle is then read again.
    if (item.top() <= 15 && bar->value() > bar->minimum()) {
        bar->setValue(bar->value() - 1);
        item = l->visualRect(index);
    } else if (item.top() + item.height() > viewportBottom && bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + 1);
        item = l->visualRect(index);
    }
    int middle = item.top() + item.height() / 2;
    // The line goes on the nearer edge of the row: for a row with top 40 and height 20, the middle
    // is 50, so y 45 puts it at 40 and y 55 puts it at 60.
    int y = pos.y() < middle ? item.top() : item.top() + item.height();
    QWidget* line = lineWidget(l, true);
    // The line starts at x 2 and its width is clamped at 0 for viewports narrower than 2 pixels.
    line->setGeometry(2, y, std::max(0, l->viewport()->width() - 2), 1);
    line->show();
    line->raise();
    gLineY = y;
}

void MyDropTarget::moveTracks(const QPoint& pos) {
    TrackListCtrl* l = list();
    VoiceCard* card = core_.currentCard();
    VoiceFolder* folder = core_.currentFolder();
    if (!l || !card || !folder) return;
    WaitCursor wait;
    // Playback is stopped before the rows are moved.
    core_.Stop(true);
    int count = l->rowCount();
    int target;
    QModelIndex index = l->indexAt(pos);
    // Outside any row, a point above y 1 inserts at row 0 and any other point inserts at the end.
    // Inside a row, the lower half inserts after it: with row 3 at top 60 and height 20, y 72 is
    // at or past 70, so the target is 4.
    if (!index.isValid()) {
        target = pos.y() < 1 ? 0 : count;
    } else {
        QRect item = l->visualRect(index);
        target = index.row() + (pos.y() >= item.top() + item.height() / 2 ? 1 : 0);
    }
    pd::moveTracks(*folder, card->rootPath(), l->selectedRowList(), target);
    // Updates are off while the list refills, so it is painted once afterwards.
    l->setUpdatesEnabled(false);
    core_.FillList();
    l->setUpdatesEnabled(true);
    l->viewport()->repaint();
    l->setFocus(Qt::OtherFocusReason);
    emit listChanged();
}

void MyDropTarget::importFiles(const QStringList& files) {
    if (files.isEmpty()) return;
    VoiceCard* card = core_.currentCard();
    VoiceFolder* folder = core_.currentFolder();
    if (!card || !folder) return;
    MailImporter& importer = MailImporter::instance();
    bool skipped = false;
    QWidget* owner = list() ? list()->window() : nullptr;
    {
        ImportRun run(core_);
        // Opening ImportRun can be refused; its scope closes before the pause and the refill
        // below.
        if (run.refused()) {  // another import is running: the drop is not lost silently
            ReportText(loadString(10742));
            return;
        }
        for (const QString& file : files) {
            // Files that are not accepted packages are skipped and reported together with 10320
            // after the list is refilled. A failed import stops the remaining files.
            if (!isAcceptedPackage(file)) {
                skipped = true;
                continue;
            }
            ProgressDialog progress(owner);
            progress.setOverallPercent(true);  // the bar counts the tracks
            if (!importer.importPackage(file.toStdString(), *card, *folder, &progress)) break;
        }
    }
    pauseForDisplay(200);
    core_.FillList();
    if (skipped) ReportError(10320);
    // After an import the focus goes to the first row, when there is one.
    if (TrackListCtrl* l = list(); l && l->rowCount() > 0) l->focusRow(0);
    core_.RefreshSelectionInfo(true);
    core_.UpdateButtons();
    emit listChanged();
}

QPoint MyDropTarget::toListViewport(QObject* watched, const QPoint& pos) const {
    TrackListCtrl* l = list();
    auto* widget = qobject_cast<QWidget*>(watched);
    // Positions from any widget other than the viewport are mapped through global coordinates into
    // the viewport's.
    if (!l || !widget || widget == l->viewport()) return pos;
    return l->viewport()->mapFromGlobal(widget->mapToGlobal(pos));
}

bool MyDropTarget::eventFilter(QObject* watched, QEvent* event) {
    // The four drag events are always consumed (true), so the watched widget never handles them
    // itself; all others pass on.
    switch (event->type()) {
        case QEvent::DragEnter: {
            auto* e = static_cast<QDragEnterEvent*>(event);
            dragEnter(e->mimeData());
            // Moves are only reported to a widget that took the enter.
            if (offersTracks(e->mimeData()) || e->mimeData()->hasUrls()) {
                e->setDropAction(Qt::IgnoreAction);
                e->accept();
            } else {
                e->ignore();
            }
            return true;
        }
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(event);
            Qt::DropAction effect =
                dragOver(e->mimeData(), toListViewport(watched, e->position().toPoint()));
            // The effect is used only when the drag's source allows it.
            if (effect != Qt::IgnoreAction && (e->possibleActions() & effect)) {
                e->setDropAction(effect);
                e->accept();
            } else if (pendingRefusal_) {
                // No effect shown, yet the drop still arrives so that the refusal can be told.
                e->setDropAction(Qt::IgnoreAction);
                e->accept();
            } else {
                e->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            const QMimeData* data = e->mimeData();
            bool tracks = offersTracks(data);
            bool taken = drop(data, toListViewport(watched, e->position().toPoint()));
            if (taken) {
                // A taken drop reports Move for rows and Copy for files.
                e->setDropAction(tracks ? Qt::MoveAction : Qt::CopyAction);
                e->accept();
            } else {
                e->ignore();
            }
            return true;
        }
        case QEvent::DragLeave:
            dragLeave();
            return true;
        default:
            return false;
    }
}

}  // namespace pd

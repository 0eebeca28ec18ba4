/*
 * Shows the tracks of a voice folder as a striped list whose cell texts are made lazily, on first
 * draw or first read, through fillRow. A header click sorts the filled rows in place, tries to
 * write the new order to the store, and reloads the folder's order when that write fails. A text
 * filter hides non-matching rows, using match entries cached until the rows or titles change.
 * While the filter is on, sorting and dragging are turned off. Menu and key commands mostly go to
 * the TrackListHost. A drag carries a block in the list's own format together with a TrackDragData
 * that makes audio files on demand.
 */
#include "gui/views/TrackListCtrl.h"

#include "gui/views/TrackDragFiles.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTimer>

#include "base/ErrorReport.h"
#include "base/Language.h"
#include "gui/skin/DialogTemplate.h"
#include "gui/skin/SkinResources.h"
#include "gui/views/TrackListHeader.h"
#include "gui/views/TrackListHost.h"
#include "operations/TrackOrder.h"
#include "storage/StoreTransaction.h"
#include "storage/VoiceFolder.h"

namespace pd {
namespace {

// Shared by every list in the program; a click on the same column as last time flips it between 0
// and 1.
int gSortDirection = 0;
// Makes sure the missing-track error is reported only once per program run, however many rows lack
// a track.
bool gMissingTrackReported = false;

const QColor kEvenRow(237, 239, 250);
const QColor kOddRow(219, 223, 245);
const QColor kSelectedRow(255, 194, 76);

void drawCheckMark(QPainter* p, const QRect& box, const QColor& colour) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // Insets the box so the rounded 2-pixel strokes stay inside it. The tick runs from the left
    // middle down to 38% of the width at the bottom, then up to the top right.
    const QRectF r = QRectF(box).adjusted(1.5, 2.5, -1.5, -2.5);
    const QPointF points[] = {{r.left(), r.center().y()},
                              {r.left() + r.width() * 0.38, r.bottom()},
                              {r.right(), r.top()}};
    p->drawPolyline(points, 3);
    p->restore();
}

// Shows the wait cursor for the lifetime of the object, so every return path restores the cursor.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

int TrackListCtrl::sortDirection() {
    return gSortDirection;
}

void TrackListCtrl::resetSortDirection() {
    gSortDirection = 0;
}

TrackListCtrl::TrackListCtrl(QWidget* parent, TrackListHost* host, const QString& widthsSetting)
    : MyListCtrl(parent), host_(host), snapshot_(kMaxRows, 0) {
    setObjectName("control411");
    // A compact face so that a whole date fits the default column widths. Set before the
    // header and the model exist, so it reaches them as they are made instead of being
    // spread to them afterwards.
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    auto* columnHeader = new TrackListHeader(this);
    columnHeader->setSectionsMovable(false);
    columnHeader->setStretchLastSection(false);
    columnHeader->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Columns are as wide as the setting says, however narrow: no minimum is measured.
    columnHeader->setMinimumSectionSize(0);
    setHeader(columnHeader);
    // An empty setting falls back to the skin's default widths.
    QString widths = widthsSetting.isEmpty() ? SkinString(10246) : widthsSetting;
    model_.setColumns(ParseColumnConfig(SkinString(10243), widths));
    // The model calls back into fillRow when it needs a row's texts, so rows are read from the
    // folder lazily.
    model_.setFiller([this](int row) { fillRow(row); });
    model_.setHeardTip(SkinString(10470));
    setModel(&model_);
    rebuildColumns();
    QPalette pal = palette();
    pal.setColor(QPalette::Base, kEvenRow);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
        // A click on the header of an empty list does nothing.
        if (rowCount() > 0) sortByListColumn(section);
    });
    setContextMenuPolicy(Qt::NoContextMenu);
    // Every row is as high as the 16-pixel row-height image makes it (taller only for a
    // font that would not fit).
    model_.setRowHeight(std::max(kRowHeight, QFontMetrics(f).height()));
}

void TrackListCtrl::rebuildColumns() {
    // Columns with a negative listColumn are not shown and get no section.
    for (const ColumnEntry& e : model_.columns())
        if (e.listColumn >= 0) header()->resizeSection(e.listColumn, e.width);
}

void TrackListCtrl::setTrackRows(VoiceFolder* folder, int count) {
    // The playing mark is cleared before the rows it points into are replaced.
    setPlayingRow(-1);
    model_.resetRows(folder, std::min(count, kMaxRows));
    // Marks the cached filter entries stale, so the next filtered applyFilter reads the new rows
    // again.
    filterEntriesValid_ = false;
    if (filtered()) applyFilter();
}

// ---- Filter --------------------------------------------------------------------------------

void TrackListCtrl::setFilterText(const QString& text) {
    // Setting the same text again neither refilters nor emits filterChanged.
    if (text == filterText_) return;
    filterText_ = text;
    filter_.setQuery(text.toStdString());
    applyFilter();
}

int TrackListCtrl::shownCount() const {
    int n = 0;
    for (int r = 0; r < model_.rowCount(); ++r) n += isRowShown(r) ? 1 : 0;
    return n;
}

void TrackListCtrl::applyFilter() {
    const int n = model_.rowCount();
    const bool on = filtered();
    // Entries are rebuilt only when stale. A row with no track keeps a default entry.
    if (on && !filterEntriesValid_) {
        filterEntries_.assign(static_cast<size_t>(n), TrackFilterEntry{});
        for (int row = 0; row < n; ++row) {
            const TrackListModel::Row& r = model_.row(row);
            int mob = r.folder ? r.folder->numberAt(row) : -1;
            if (mob < 0) continue;
            TrackInfo info;
            r.folder->readInfo(mob, info);
            filterEntries_[static_cast<size_t>(row)] = MakeTrackFilterEntry(info);
        }
        filterEntriesValid_ = true;
    }
    std::vector<int> hidden;
    for (int row = 0; row < n; ++row) {
        const bool show = !on || filter_.matches(filterEntries_[static_cast<size_t>(row)]);
        // Only rows whose visibility changes are touched, and only newly hidden rows are collected
        // for deselection.
        if (show == isRowShown(row)) continue;
        setRowHidden(row, QModelIndex(), !show);
        if (!show) hidden.push_back(row);
    }
    // A hidden row keeps no selection: every command acts on what is shown.
    for (int row : hidden)
        if (selectionModel()->isRowSelected(row, QModelIndex())) setRowSelected(row, false);
    header()->setSectionsClickable(!on);
    header()->setToolTip(on ? SkinString(10560) : QString());
    setDragEnabled(!on);
    emit filterChanged();
    if (host_) host_->EditButtonsChanged();
}

VoiceFolder* TrackListCtrl::rowFolder(int row) const {
    if (row < 0 || row >= model_.rowCount()) return nullptr;
    return model_.row(row).folder;
}

void TrackListCtrl::fillRow(int row) {
    if (row < 0 || row >= model_.rowCount()) return;
    TrackListModel::Row& r = model_.row(row);
    // Once a row is filled it is not read again until RefreshHeardMarks clears the flag.
    if (r.filled) return;
    r.filled = true;
    r.mob = r.folder ? r.folder->numberAt(row) : -1;
    if (r.mob < 0) {
        if (!gMissingTrackReported) {
            gMissingTrackReported = true;
            // Not from inside painting: the box shows once the list is drawn.
            QTimer::singleShot(0, [] { ReportError(10058); });
        }
        // A row without a track shows only its number.
        r.cells[ColNumber] = QString::asprintf("%03d", row + 1);
        return;
    }
    TrackInfo info;
    r.folder->readInfo(r.mob, info);
    r.cells[ColTitle] = FormatTrackTitle(info, kanaMode(), SkinString(10100));
    r.cells[ColLength] = FormatTrackLength(info.durationMs);
    r.cells[ColDate] = FormatTrackDate(info, languageCode());
    r.cells[ColSize] = FormatTrackSize(info.fileBytes);
    r.cells[ColNumber] = QString::asprintf("%03d", row + 1);
    r.heard = host_ && host_->TrackHeard(r.folder, r.mob, info);
}

void TrackListCtrl::RefreshHeardMarks() {
    // Clearing every flag makes each row re-read its texts and its heard state from the host on
    // its next draw.
    for (int row = 0; row < model_.rowCount(); ++row) model_.row(row).filled = false;
    model_.announceAllChanged();
}

void TrackListCtrl::fillAllRows() {
    WaitCursor wait;
    for (int r = 0; r < model_.rowCount(); ++r) fillRow(r);
}

QString TrackListCtrl::cellText(int row, int columnId) {
    fillRow(row);
    return model_.row(row).cells[columnId];
}

void TrackListCtrl::setCell(int row, int columnId, const QString& text) {
    if (row < 0 || row >= model_.rowCount()) return;
    // Writes to a column that is not shown are ignored. A new title makes the filter entries
    // stale.
    if (model_.columns()[columnId].listColumn < 0) return;
    model_.row(row).cells[columnId] = text;
    if (columnId == ColTitle) filterEntriesValid_ = false;
    QModelIndex index = model_.index(row, model_.columns()[columnId].listColumn);
    emit model_.dataChanged(index, index);
}

void TrackListCtrl::renumber() {
    for (int r = 0; r < model_.rowCount(); ++r)
        model_.row(r).cells[ColNumber] = QString::asprintf("%03d", r + 1);
    model_.announceAllChanged();
    clearHeaderImages();
}

void TrackListCtrl::clearHeaderImages() {
    model_.setSortMark(-1, 0);
}

void TrackListCtrl::sortByListColumn(int listColumn) {
    if (filtered()) return;  // a sort orders the whole list, not what a filter shows
    WaitCursor wait;
    setPlayingRow(-1);
    int id = model_.columnIdAt(listColumn);
    // The number column and any lower id do not sort. This return comes after the playing mark has
    // already been cleared.
    if (id <= ColNumber) return;
    // Every row must have its cells before they can be compared.
    fillAllRows();
    deselectAllRows();
    // For example, a first click on column 2 sorts ascending (0), a second click on column 2 sorts
    // descending (1), and a click on column 3 sorts ascending again.
    gSortDirection = listColumn == lastSortColumn_ ? 1 - gSortDirection : 0;
    lastSortColumn_ = listColumn;
    VoiceFolder* folder = rowFolder(0);
    if (host_) host_->BeforeSort(folder);
    // The tracks the rows show, by identity: the new order goes to the store through the
    // core, which refuses it when a track changed since the list was filled.
    std::vector<TrackIdentity> order;
    int n = model_.rowCount();
    for (int k = 0; k < n && folder; ++k) order.push_back(identityOf(*folder, model_.row(k).mob));
    int lang = languageCode();
    // A bubble sort that swaps only on a strict difference, so rows with equal cells keep their
    // relative order. order is swapped in step so it stays aligned with the rows.
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int k = 1; k < n; ++k) {
            int c = CompareTrackCells(id, model_.row(k - 1).cells[id], model_.row(k).cells[id],
                                      lang);
            if (gSortDirection == 0 ? c > 0 : c < 0) {
                model_.swapRowsQuietly(k - 1, k);
                std::swap(order[static_cast<size_t>(k - 1)], order[static_cast<size_t>(k)]);
                swapped = true;
            }
        }
    }
    // Rows carry their own MOB numbers; after the new order is written they follow it. When
    // it could not be written the rows show the folder's order again.
    if (folder && applyOrder(*folder, cardRootOf(folder->folderPath()), order) != 1) {
        setTrackRows(folder, folder->trackCount());
        fillAllRows();
        model_.announceAllChanged();
        clearHeaderImages();
        if (host_) host_->UpdateButtons();
        return;
    }
    renumber();
    model_.setSortMark(listColumn, gSortDirection);
    if (host_) {
        host_->UpdateButtons();
        // The sort left an undo point (and cleared the selection): the edit keys follow.
        host_->EditButtonsChanged();
    }
}

void TrackListCtrl::snapshotSelection() {
    // The focus is recorded as the first selected row. Rows at or past kMaxRows are not recorded.
    snapshotFocus_ = firstSelectedRow();
    std::fill(snapshot_.begin(), snapshot_.end(), 0);
    for (int r : selectedRowList())
        if (r < kMaxRows) snapshot_[static_cast<size_t>(r)] = 1;
}

void TrackListCtrl::restoreSelection() {
    // Only adds to the selection: rows selected now stay selected.
    for (int r = 0; r < std::min(rowCount(), kMaxRows); ++r)
        if (snapshot_[static_cast<size_t>(r)]) setRowSelected(r, true);
    if (snapshotFocus_ != -1) focusRow(snapshotFocus_);
}

QRect TrackListCtrl::titleCellRect(int row) const {
    QRect bounds = visualRect(model_.index(row, 0));
    const ColumnConfig& c = model_.columns();
    // A hidden title column gives an empty rectangle.
    if (c[ColTitle].listColumn < 0) return QRect();
    // Where the title column shows now, after any sideways scrolling.
    int left = header()->sectionViewportPosition(c[ColTitle].listColumn);
    int width = header()->sectionSize(c[ColTitle].listColumn);
    // For example, a title section at viewport x 100 and 150 wide gives a box from x 103 that is
    // 147 wide, as high as the row.
    return QRect(left + 3, bounds.top(), width - 3, bounds.height());
}

const QColor TrackListCtrl::kHeardColour(0, 90, 30);

QColor TrackListCtrl::RowBackground(int row, bool selected) {
    // Row 0 gets the even colour and row 1 the odd one. Selection overrides both.
    return selected ? kSelectedRow : (row % 2 == 0 ? kEvenRow : kOddRow);
}

QColor TrackListCtrl::TextPen(bool heard, bool playing) {
    // The playing row's white text wins over the heard colour.
    if (playing) return QColor(255, 255, 255);
    return heard ? kHeardColour : QColor(0, 0, 0);
}

QRect TrackListCtrl::HeardMarkRect(const QRect& firstCell) {
    const int side = std::min(12, firstCell.height());
    // For a 16-pixel-high cell the side is 12: the mark sits 13 pixels left of the cell's right
    // edge and 2 pixels below its top.
    return QRect(firstCell.right() - side - 1, firstCell.top() + (firstCell.height() - side) / 2,
                 side, side);
}

void TrackListCtrl::drawItem(QPainter* p, const QStyleOptionViewItem&, int row,
                             const QRect& rect) const {
    // Painting fills rows lazily, which changes the model, so the const is cast away.
    auto* self = const_cast<TrackListCtrl*>(this);
    self->fillRow(row);
    const TrackListModel::Row& r = model_.row(row);
    bool selected = isRowSelected(row);
    p->fillRect(rect, RowBackground(row, selected));
    const QColor pen = TextPen(r.heard, row == playingRow());
    p->setPen(pen);
    QFontMetrics fm(font());
    // Columns start at minus the horizontal offset, so the cells scroll sideways with the header.
    int x = -horizontalOffset();
    for (int col = 0; col < model_.columnCount(); ++col) {
        int id = model_.columnIdAt(col);
        int w = header()->sectionSize(col);
        QRect area(x, rect.top(), w, rect.height());
        x += w;
        const QString& text = r.cells[id];
        if (text.isEmpty()) continue;
        // A row without a track never draws a title cell.
        if (id == ColTitle && r.mob < 0) continue;
        bool first = col == 0;
        // The heard mark keeps the right end of the first cell for itself.
        const int mark = first && r.heard && w >= 24 ? 14 : 0;
        QString shown = Ellipsize(fm, text, w - mark, first ? 4 : 12);
        QRect inner = area.adjusted(first ? 2 : 6, 0, (first ? -2 : -6) - mark, 0);
        // Cells about 10 pixels wide or narrower draw no text.
        if (area.left() >= area.right() - 10) continue;
        int align = Qt::AlignLeft;
        // Special alignment applies only to text that was not shortened: sizes are right-aligned,
        // and dates starting with '-' are centred.
        if (shown == text && !first) {
            if (id == ColSize) align = Qt::AlignRight;
            if (id == ColDate && text.startsWith('-')) align = Qt::AlignHCenter;
        }
        p->drawText(inner, align | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                    shown);
    }
    if (r.heard && model_.columnCount() > 0) {
        const int w = header()->sectionSize(0);
        const QRect first(-horizontalOffset(), rect.top(), w, rect.height());
        if (w >= 24) drawCheckMark(p, HeardMarkRect(first), kHeardColour);
    }
    // A dotted frame marks the current row while the list has focus.
    if (hasFocus() && currentIndex().isValid() && currentIndex().row() == row) {
        QPen pen(QColor(0, 0, 0), 1, Qt::DotLine);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

void TrackListCtrl::clicked() {
    if (!host_) return;
    host_->SetActivePane(0);
    host_->SetLastList(this);
    host_->EditButtonsChanged();
}

void TrackListCtrl::mousePressEvent(QMouseEvent* event) {
    // Buttons other than left and right pass through without stopping playback or telling the
    // host.
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        MyListCtrl::mousePressEvent(event);
        return;
    }
    setPlayingRow(-1);
    MyListCtrl::mousePressEvent(event);
    clicked();
    // The menu opens after the base press, so the selection already includes the clicked row.
    if (event->button() == Qt::RightButton) showContextMenu(event->position().toPoint());
}

void TrackListCtrl::keyReleaseEvent(QKeyEvent* event) {
    MyListCtrl::keyReleaseEvent(event);
    // Moving the current row with these keys stops the playing mark and counts as a click. The
    // handling runs on release.
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            setPlayingRow(-1);
            clicked();
            break;
        default: break;
    }
}

bool TrackListCtrl::commandEnabled(int id) {
    int s = selectedCount();
    switch (id) {
        // Title editing needs exactly one selected row. With no host it depends only on that.
        case 10278: return s == 1 && (!host_ || host_->TitleEditAllowed());
        case 10277:
        case 57634:
        case kExportCommand:
        case kPackageCommand:
        case kSendCommand: return s >= 1;
        // Without a host, paste is always disabled.
        case 57637: return host_ && host_->ClipboardHasTracks();
        default: return true;
    }
}

void TrackListCtrl::showContextMenu(const QPoint& pos) {
    QMenu* menu = LoadPopupMenu(53, 0, this);
    if (!menu) return;
    for (QAction* action : menu->actions()) {
        int id = action->data().toInt();
        if (id == 10278 || id == 10277 || id == 57634 || id == 57637 || id == kExportCommand ||
            id == kPackageCommand || id == kSendCommand)
            action->setEnabled(commandEnabled(id));
    }
    // exec blocks until the menu closes. The menu is freed later and the chosen command runs after
    // it has closed.
    QAction* chosen = menu->exec(viewport()->mapToGlobal(pos));
    int id = chosen ? chosen->data().toInt() : 0;
    menu->deleteLater();
    if (id != 0) command(id);
}

void TrackListCtrl::command(int id) {
    switch (id) {
        case 10278:
        case 10277:
        case 57634:
        case 57637:
        case kExportCommand:
        case kPackageCommand:
        case kSendCommand:
            if (host_) host_->ListCommand(id);
            break;
        case 10257:
            selectAllRows();
            if (host_) host_->RefreshSelectionInfo(true);
            break;
        case 10258:
            invertSelection();
            if (host_) host_->RefreshSelectionInfo(true);
            break;
        // Unknown ids return before the host is told that the edit buttons changed.
        default: return;
    }
    if (host_) host_->EditButtonsChanged();
}

void TrackListCtrl::startDrag(Qt::DropActions) {
    // Dragging is refused while a filter is on, and also with an empty selection.
    if (filtered()) return;  // dropping rows reorders the whole list
    setPlayingRow(-1);
    if (host_) {
        host_->SetActivePane(0);
        host_->SetLastList(this);
    }
    int n = selectedCount();
    if (n == 0) return;
    // A file-drop block: offset of the name list (20), then "dummy" once per selected row.
    QByteArray block(512 * n, '\0');
    block[0] = 20;
    int at = 20;
    for (int i = 0; i < n; ++i) {
        std::memcpy(block.data() + at, "dummy", 5);
        at += 6;
    }
    // Outside the program the tracks travel as audio files (file managers, mail programs),
    // made when the target asks; playback stops first, as the decoder makes them.
    TrackListHost* host = host_;
    auto* data = new TrackDragData(rowFolder(0), selectedRowList(), [host] {
        if (host) host->StopForExport();
    });
    data->setData(kDragFormat, block);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The drag offers move and copy, with move as the default.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

}  // namespace pd

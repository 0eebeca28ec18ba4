/*
 * Implements the owner-drawn row list on a QTreeView set up as a flat, whole-row, multi-select
 * table. Selection queries go through selectedRowList, which drops hidden rows and sorts, so
 * counts, the first selected row and stepping all ignore filtered rows. The playing row is a
 * separate mark in playingRow_: setPlayingRow repaints and emits playingRowChanged only when it
 * changes, and deselectAllRows clears it. Stepping either cycles the playing row through a
 * multi-row selection or moves a single selection through the shown rows. Painting widens each row
 * to fillWidth_, which resizeEvent keeps at the viewport width, and hands it to drawItem.
 */
#include "gui/views/MyListCtrl.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>

namespace pd {

MyListCtrl::MyListCtrl(QWidget* parent) : QTreeView(parent) {
    setObjectName("MyListCtrl");
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Uniform heights let the view size every row from one, which suits a flat list of equal rows.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setMouseTracking(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
}

int MyListCtrl::rowCount() const {
    return model() ? model()->rowCount() : 0;
}

bool MyListCtrl::isRowShown(int row) const {
    return !isRowHidden(row, QModelIndex());
}

bool MyListCtrl::isRowSelected(int row) const {
    return selectionModel() && selectionModel()->isRowSelected(row, QModelIndex()) &&
           isRowShown(row);
}

QItemSelection MyListCtrl::shownRows() const {
    QItemSelection rows;
    const int n = rowCount(), lastColumn = model()->columnCount() - 1;
    int start = -1;
    // The loop runs to n inclusive so the sentinel r == n closes a run reaching the last row. With
    // n = 5 and rows 1 and 3 hidden it yields the ranges 0..0, 2..2 and 4..4.
    for (int r = 0; r <= n; ++r) {
        bool shown = r < n && isRowShown(r);
        if (shown && start < 0) start = r;
        if (!shown && start >= 0) {
            // Each range spans column 0 to the last column so the selection covers whole rows.
            rows.select(model()->index(start, 0), model()->index(r - 1, lastColumn));
            start = -1;
        }
    }
    return rows;
}

void MyListCtrl::setRowSelected(int row, bool selected) {
    // Out-of-range rows are ignored; Select adds the row without clearing others, and Rows widens
    // the column-0 index to the whole row.
    if (!selectionModel() || row < 0 || row >= rowCount()) return;
    selectionModel()->select(model()->index(row, 0), (selected ? QItemSelectionModel::Select
                                                               : QItemSelectionModel::Deselect) |
                                                         QItemSelectionModel::Rows);
}

std::vector<int> MyListCtrl::selectedRowList() const {
    std::vector<int> rows;
    if (!selectionModel()) return rows;
    // Hidden rows may still be selected in the selection model; they are filtered here, and the
    // result is sorted into row order.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (isRowShown(index.row())) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int MyListCtrl::selectedCount() const {
    return static_cast<int>(selectedRowList().size());
}

int MyListCtrl::firstSelectedRow() const {
    std::vector<int> rows = selectedRowList();
    return rows.empty() ? -1 : rows.front();
}

void MyListCtrl::selectAllRows() {
    if (rowCount() == 0) return;
    // Select adds every shown row and leaves hidden rows as they are.
    selectionModel()->select(shownRows(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void MyListCtrl::deselectAllRows() {
    if (selectionModel()) selectionModel()->clearSelection();
    // The mark is cleared even with no selection model; setPlayingRow repaints and signals only if
    // a row was marked.
    setPlayingRow(-1);
}

void MyListCtrl::invertSelection() {
    if (rowCount() == 0) return;
    // Toggle flips each shown row; hidden rows are not touched.
    selectionModel()->select(shownRows(), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

void MyListCtrl::setPlayingRow(int row) {
    // Returning early avoids a repaint and a repeated signal for the same row.
    if (row == playingRow_) return;
    playingRow_ = row;
    viewport()->update();
    emit playingRowChanged(row);
}

int MyListCtrl::currentRow(int n) {
    // With n = 0 the playing row wins even if it is not selected. Otherwise, for a selection {2,
    // 5, 7}, n = 1 gives 5 and n = 3 gives -1.
    if (n == 0 && playingRow_ != -1) return playingRow_;
    std::vector<int> rows = selectedRowList();
    if (rows.empty()) {
        setPlayingRow(-1);
        return -1;
    }
    return n < static_cast<int>(rows.size()) ? rows[n] : -1;
}

void MyListCtrl::focusRow(int row) {
    if (row < 0 || row >= rowCount() || !isRowShown(row)) return;
    setRowSelected(row, true);
    // NoUpdate moves the current index without changing the selection just made.
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
    scrollTo(model()->index(row, 0));
}

int MyListCtrl::steppedRow(bool forward, bool mark) {
    std::vector<int> rows = selectedRowList();
    if (rows.size() > 1) {
        auto it = std::find(rows.begin(), rows.end(), playingRow_);
        if (it == rows.end()) return 0;
        size_t i = static_cast<size_t>(it - rows.begin());
        // Adding size before subtracting keeps the unsigned index from wrapping below zero. With
        // {2, 5, 7}: playing 7 forward gives 2; playing 2 backward gives (0 + 3 - 1) % 3 = 2, so
        // 7.
        int r = forward ? rows[(i + 1) % rows.size()] : rows[(i + rows.size() - 1) % rows.size()];
        scrollTo(model()->index(r, 0));
        setPlayingRow(r);
        return r;
    }
    const int n = rowCount();
    int r = currentRow(0);
    // This also clears the playing mark, so the new row becomes playing only when mark is set.
    deselectAllRows();
    // The next shown row, wrapping; none when the filter shows no row.
    for (int tries = 0; tries < n; ++tries) {
        r += forward ? 1 : -1;
        // From r = -1 (nothing current) forward steps to 0 and backward wraps to n - 1; with n =
        // 4, row 3 forward wraps to 0.
        if (forward && r >= n) r = 0;
        if (!forward && r < 0) r = n - 1;
        if (isRowShown(r)) break;
    }
    // After n tries with no shown row, r is hidden; n == 0 skips the loop and is checked first so
    // row -1 is never asked about.
    if (n == 0 || !isRowShown(r)) return -1;
    focusRow(r);
    if (mark) setPlayingRow(r);
    return r;
}

int MyListCtrl::nextRow(bool mark) {
    return steppedRow(true, mark);
}

int MyListCtrl::previousRow(bool mark) {
    return steppedRow(false, mark);
}

QString MyListCtrl::Ellipsize(const QFontMetrics& metrics, const QString& text, int width,
                              int margin) {
    if (text.isEmpty() || metrics.horizontalAdvance(text) + margin <= width) return text;
    int dots = metrics.horizontalAdvance("...");
    int length = text.size() - 1;
    // Characters are dropped from the end until text, dots and margin fit, but at least one is
    // kept. With 6-pixel characters, 9-pixel dots, margin 4 and width 50, "abcdefghij" becomes
    // "abcdef...", since 36 + 9 + 4 = 49.
    while (length > 1 && metrics.horizontalAdvance(text.left(length)) + dots + margin > width)
        --length;
    if (length < 1) length = 1;
    // A high surrogate at the end would lose its low half, so the pair is dropped whole.
    if (text[length - 1].isHighSurrogate() && length > 1) --length;
    return text.left(length) + "...";
}

QRect MyListCtrl::titleCellRect(int) const {
    return QRect();
}

void MyListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QRect rect = option.rect;
    rect.setLeft(0);
    // With fillWidth_ 600 and a row ending at x 399, the rect is widened to 599, so backgrounds
    // reach the right border.
    if (rect.right() < fillWidth_ - 1) rect.setRight(fillWidth_ - 1);
    drawItem(painter, option, index.row(), rect);
}

void MyListCtrl::drawItem(QPainter*, const QStyleOptionViewItem&, int, const QRect&) const {}

void MyListCtrl::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // Read after the base resize so the viewport already has its new width.
    fillWidth_ = viewport()->width();
}

void MyListCtrl::mouseMoveEvent(QMouseEvent* event) {
    // Hovering takes the focus, and the cursor is reset to an arrow.
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    setCursor(Qt::ArrowCursor);
    QTreeView::mouseMoveEvent(event);
}

}  // namespace pd

#pragma once
#include <QItemSelection>
#include <QTreeView>
#include <vector>

namespace pd {

// The program's owner-drawn report list: rows drawn by the subclass (drawItem), row
// backgrounds reaching the right border, a playing row (drawn by the subclass in white text,
// -1 for none), and the row operations the player's previous and next buttons use.
// Rows are the model's rows; selection is by whole rows, several at a time.
// Contract: user-interface thread only.
class MyListCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit MyListCtrl(QWidget* parent = nullptr);

    int rowCount() const;
    // Rows may be hidden (the track list's filter): hidden rows are never selected, counted
    // as selected, stepped to by next and previous, or chosen by select all and invert.
    bool isRowShown(int row) const;
    bool isRowSelected(int row) const;
    void setRowSelected(int row, bool selected);
    // The selected rows in row order.
    std::vector<int> selectedRowList() const;
    int selectedCount() const;
    int firstSelectedRow() const;

    void selectAllRows();
    // Every row unselected; the playing row is cleared.
    void deselectAllRows();
    void invertSelection();

    int playingRow() const { return playingRow_; }
    // Marks row as the playing row (-1: none) and repaints at once when it changed.
    void setPlayingRow(int row);
    // n = 0 with a playing row: the playing row; else the n-th selected row, or -1 (and no
    // playing row) when nothing is selected.
    int currentRow(int n);
    // The row after (before) the current one; see the player's next and previous buttons.
    // With several rows selected, the playing row moves through them, wrapping (0 when the
    // playing row is not one of them). Otherwise the selection moves one row through the whole
    // list, wrapping, and becomes the playing row when mark is set. Returns the new row.
    int nextRow(bool mark);
    int previousRow(bool mark);
    // Selects, focuses and scrolls to row.
    void focusRow(int row);

    // The text, or a copy shortened from the end with "..." so that it fits width with margin.
    static QString Ellipsize(const QFontMetrics& metrics, const QString& text, int width,
                             int margin);

    // The title cell of a row (empty here; the track list answers).
    virtual QRect titleCellRect(int row) const;

    int fillWidth() const { return fillWidth_; }

signals:
    void playingRowChanged(int row);

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    // Owner drawing of one row; rect reaches at least to the fill width.
    virtual void drawItem(QPainter* painter, const QStyleOptionViewItem& option, int row,
                          const QRect& rect) const;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int steppedRow(bool forward, bool mark);
    // The shown rows as ranges of the whole width, for select all and invert.
    QItemSelection shownRows() const;
    int playingRow_ = -1;
    int fillWidth_ = 0;
};

}  // namespace pd

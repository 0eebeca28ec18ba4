#pragma once
#include <vector>

#include "gui/views/MyListCtrl.h"
#include "gui/views/TrackListFormat.h"
#include "gui/views/TrackListModel.h"
#include "operations/TrackFilter.h"

namespace pd {

class TrackListHost;
class VoiceFolder;

// The track list: one row per track of the current voice folder in play order, in up to five
// columns (number, title, length, date, size) configured by strings 10243 (headings) and
// 10246 (widths) or the "COL_WIDTH1" setting. Rows are drawn striped (RGB 237,239,250 and
// 219,223,245), selected rows orange (255,194,76), the playing row in white text; cell texts
// are made the first time a row is drawn. A click on a column header sorts the rows by that
// column (the number column does not sort), writes the new order to the folder's playlist and
// flips the direction when the same column is clicked again. The drag source offers the
// selection under the "Pocketdeck" format.
// Ownership: the player controller creates and owns it; rows refer to folders of the current
// card (never owned). Contract: user-interface thread only.
class TrackListCtrl : public MyListCtrl {
    Q_OBJECT
public:
    static constexpr int kControlId = 411;
    static constexpr int kMaxRows = 999;
    // The height of a row, in pixels (at least; a taller font makes rows taller).
    static constexpr int kRowHeight = 16;

    // The menu's sharing commands, which go to the host like its other commands.
    static constexpr int kExportCommand = 10530, kPackageCommand = 10531, kSendCommand = 10532;
    // The registered name of the list's drag format.
    static constexpr const char* kDragFormat = "Pocketdeck";

    // widthsSetting: the "COL_WIDTH1" text (empty: string 10246).
    TrackListCtrl(QWidget* parent, TrackListHost* host, const QString& widthsSetting = {});

    TrackListModel& trackModel() { return model_; }
    const ColumnConfig& columns() const { return model_.columns(); }
    // The program-wide sort direction: 0 ascending, 1 descending.
    static int sortDirection();
    static void resetSortDirection();

    // Filling (by the player controller): count empty rows of folder (at most 999), replacing
    // all rows.
    void setTrackRows(VoiceFolder* folder, int count);
    VoiceFolder* rowFolder(int row) const;

    void fillRow(int row);
    void fillAllRows();
    // Asks the host again which rows were heard to the end (rows are re-read when drawn).
    void RefreshHeardMarks();
    // Rows heard to the end are drawn in kHeardColour (dark green, readable on the striped
    // and the selected backgrounds alike; the playing row keeps its white text) and carry a
    // check mark at the right end of their first cell, in kHeardColour on every row, for
    // those who do not tell the colours apart. Screen readers hear it with the row's first
    // cell and in each cell's description (string 10470).
    static const QColor kHeardColour;
    // The background of a row and the pen of its text.
    static QColor RowBackground(int row, bool selected);
    static QColor TextPen(bool heard, bool playing);
    // Where the check mark goes in a row's first cell.
    static QRect HeardMarkRect(const QRect& firstCell);
    QString cellText(int row, int columnId);
    void setCell(int row, int columnId, const QString& text);
    void renumber();
    void clearHeaderImages();
    void sortByListColumn(int listColumn);

    void snapshotSelection();
    void restoreSelection();

    // ---- Filter ----------------------------------------------------------------------------
    // Shows only the rows whose titles (either form) or date hold every word of text (see
    // TrackFilter); empty text shows every row. Rows keep their positions and numbers; hidden
    // rows lose their selection. While a filter is on, sorting by the header and dragging rows
    // are off (both need the whole list; the header's tool tip, string 10560, says so). The
    // filter stays when the rows are refilled (another folder, a reload, a paste or delete)
    // and is applied to the new rows. filterChanged() follows every change of what is shown.
    void setFilterText(const QString& text);
    const QString& filterText() const { return filterText_; }
    bool filtered() const { return filter_.active(); }
    int shownCount() const;

    QRect titleCellRect(int row) const override;
    // The list's menu and key commands (10278, 10277, 57634, 57637, 10257, 10258, and the
    // sharing commands above).
    void command(int id);
    // The context menu's items as they would be enabled now, for the menu and the tests.
    bool commandEnabled(int id);

signals:
    void filterChanged();

protected:
    void drawItem(QPainter* painter, const QStyleOptionViewItem& option, int row,
                  const QRect& rect) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void clicked();
    void showContextMenu(const QPoint& pos);
    void rebuildColumns();
    void applyFilter();

    TrackListHost* host_;
    TrackListModel model_;
    int lastSortColumn_ = 0;
    std::vector<int> snapshot_;
    int snapshotFocus_ = -1;
    QString filterText_;
    TrackFilter filter_;
    std::vector<TrackFilterEntry> filterEntries_;  // one a row, made when a filter first needs it
    bool filterEntriesValid_ = false;
};

}  // namespace pd

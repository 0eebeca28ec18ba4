#pragma once
#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <functional>
#include <vector>

#include "gui/views/TrackListFormat.h"

namespace pd {

class VoiceFolder;

// The rows of the track list: each row's folder (its item data), its cell texts by column
// id and whether they have been filled. Cells are filled lazily through the filler the list
// installs, the first time a row is asked for its texts.
// Contract: user-interface thread only.
class TrackListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        VoiceFolder* folder = nullptr;
        QString cells[kTrackColumns];
        int mob = 0;  // negative when the row's track cannot be found
        bool filled = false;
        bool heard = false;  // heard to the end: drawn in the heard colour
    };

    explicit TrackListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setColumns(const ColumnConfig& config);
    const ColumnConfig& columns() const { return config_; }
    // The column id of a list column (-1 for none).
    int columnIdAt(int listColumn) const;
    void setFiller(std::function<void(int)> filler) { filler_ = std::move(filler); }

    // count empty rows of folder, replacing all rows.
    void resetRows(VoiceFolder* folder, int count);
    Row& row(int r) { return rows_[static_cast<size_t>(r)]; }
    const Row& row(int r) const { return rows_[static_cast<size_t>(r)]; }
    // Swaps two rows without telling the views (the sort announces its result once).
    void swapRowsQuietly(int a, int b) { std::swap(rows_[a], rows_[b]); }
    void announceAllChanged();
    // The tool tip of rows heard to the end.
    void setHeardTip(const QString& tip) { heardTip_ = tip; }
    // The sort mark of a list column (image 1 ascending, 2 descending), given to the header
    // under TrackListHeader::kSortMarkRole; listColumn -1 clears it.
    void setSortMark(int listColumn, int direction);
    // The height every row asks for (Qt::SizeHintRole), in pixels.
    void setRowHeight(int pixels) { rowHeight_ = pixels; }
    int rowHeight() const { return rowHeight_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QString heardTip_;
    ColumnConfig config_;
    std::vector<int> visibleIds_;
    std::vector<Row> rows_;
    std::function<void(int)> filler_;
    int sortColumn_ = -1;
    int sortDirection_ = 0;
    int rowHeight_ = 16;
    QIcon ascending_, descending_;
};

}  // namespace pd

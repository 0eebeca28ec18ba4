/*
 * Holds the list's rows and its column layout and serves them to a Qt view. setColumns maps list
 * columns to column ids, and resetRows replaces all rows with unfilled ones. data() calls the
 * installed filler the first time a row's text is needed, so cells are produced only for rows a
 * view asks about. Sorting swaps rows quietly, then announces a single change for all of them.
 */
#include "gui/views/TrackListModel.h"

#include <QColor>

#include "gui/skin/SkinResources.h"
#include "gui/views/TrackListHeader.h"

namespace pd {

void TrackListModel::setColumns(const ColumnConfig& config) {
    beginResetModel();
    config_ = config;
    visibleIds_.clear();
    // A column's position in visibleIds_ is its list column; ParseColumnConfig numbers the visible
    // columns in this same id order.
    for (const ColumnEntry& e : config_)
        if (e.listColumn >= 0) visibleIds_.push_back(e.id);
    endResetModel();
}

int TrackListModel::columnIdAt(int listColumn) const {
    if (listColumn < 0 || listColumn >= static_cast<int>(visibleIds_.size())) return -1;
    return visibleIds_[static_cast<size_t>(listColumn)];
}

void TrackListModel::resetRows(VoiceFolder* folder, int count) {
    beginResetModel();
    // A negative count gives no rows.
    rows_.assign(static_cast<size_t>(std::max(0, count)), Row{});
    for (Row& r : rows_) r.folder = folder;
    endResetModel();
}

void TrackListModel::announceAllChanged() {
    // With no rows there is no valid index range to announce.
    if (rows_.empty()) return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void TrackListModel::setSortMark(int listColumn, int direction) {
    sortColumn_ = listColumn;
    sortDirection_ = direction;
    if (ascending_.isNull()) {
        // The skin images are loaded on the first call only.
        ascending_ = QIcon(SkinIcon(29));
        descending_ = QIcon(SkinIcon(12));
    }
    // max keeps the range valid when no column is visible.
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

int TrackListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TrackListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(visibleIds_.size());
}

QVariant TrackListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    int id = columnIdAt(index.column());
    if (role == Qt::DisplayRole) {
        // The filler is called every time the row is still not marked filled.
        if (!rows_[index.row()].filled && filler_) filler_(index.row());
        return rows_[index.row()].cells[id];
    }
    if (role == Qt::TextAlignmentRole)
        return id == ColSize ? int(Qt::AlignRight | Qt::AlignVCenter)
                             : int(Qt::AlignLeft | Qt::AlignVCenter);
    const bool heard = rows_[index.row()].heard;
    if (role == Qt::ForegroundRole && heard) return QColor(0, 90, 30);
    if ((role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) && heard)
        return heardTip_;
    if (role == Qt::AccessibleTextRole) {
        if (!rows_[index.row()].filled && filler_) filler_(index.row());
        const QString& text = rows_[index.row()].cells[id];
        // The heard note is added once per row, on its first column only.
        return heard && index.column() == 0 ? text + ", " + heardTip_ : text;
    }
    if (role == Qt::SizeHintRole) return QSize(0, rowHeight_);
    return {};
}

QVariant TrackListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    int id = columnIdAt(section);
    if (id < 0) return {};
    if (role == Qt::DisplayRole) return config_[id].heading;
    if (role == Qt::TextAlignmentRole)
        return id == ColSize ? int(Qt::AlignRight | Qt::AlignVCenter)
                             : int(Qt::AlignLeft | Qt::AlignVCenter);
    // List column 0 never shows a mark, and sortColumn_ -1 matches no section; direction 0 is
    // ascending, and any other value is descending.
    if (role == TrackListHeader::kSortMarkRole && section == sortColumn_ && section >= 1)
        return sortDirection_ == 0 ? ascending_ : descending_;
    return {};
}

Qt::ItemFlags TrackListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Rows can be selected and dragged but not edited in place; titles are edited through
    // TitleEditor.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

}  // namespace pd

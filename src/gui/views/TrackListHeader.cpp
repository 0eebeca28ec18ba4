/*
 * Draws a header section whose model supplies a sort mark icon with the caption shortened, leaving
 * room for the mark at the section's right end. markRectIn places the mark for both painting and
 * sortMarkRect, so drawing and hit tests agree. Sections without a mark go to the base painter
 * unchanged.
 */
#include "gui/views/TrackListHeader.h"

#include <QIcon>
#include <QPainter>
#include <QStyleOptionHeader>

namespace pd {
namespace {

QIcon sortMark(const QHeaderView& header, int logicalIndex) {
    if (!header.model()) return QIcon();
    return header.model()
        ->headerData(logicalIndex, header.orientation(), TrackListHeader::kSortMarkRole)
        .value<QIcon>();
}

}  // namespace

TrackListHeader::TrackListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

QRect TrackListHeader::markRectIn(const QRect& section, int logicalIndex) const {
    if (sortMark(*this, logicalIndex).isNull()) return QRect();
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = section;
    QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
    if (!label.isValid()) label = section;
    // The square is right-aligned in the label area and centred vertically: label right 99 and
    // centre y 10 give x 84 to 99 and y 3 to 18.
    return QRect(label.right() - kMarkExtent + 1, label.center().y() - kMarkExtent / 2 + 1,
                 kMarkExtent, kMarkExtent);
}

QRect TrackListHeader::sortMarkRect(int logicalIndex) const {
    // The section in viewport coordinates, as paintSection receives it, over the full header
    // height.
    QRect section(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height());
    return markRectIn(section, logicalIndex);
}

void TrackListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    QIcon mark = sortMark(*this, logicalIndex);
    if (mark.isNull() || !rect.isValid()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    // The style draws no icon of its own here; the mark is the only icon.
    opt.icon = QIcon();
    painter->save();
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    QRect markRect = markRectIn(rect, logicalIndex);
    QStyleOptionHeader label = opt;
    label.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
    if (!label.rect.isValid()) label.rect = rect;
    // The caption ends kMarkGap pixels left of the mark; when no width is left, it is not drawn.
    label.rect.setRight(markRect.left() - kMarkGap - 1);
    if (label.rect.width() > 0) style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    // Saved and restored around this, so the clip does not carry into other sections.
    painter->setClipRect(rect);
    mark.paint(painter, markRect);
    painter->restore();
}

}  // namespace pd

#pragma once
#include <QHeaderView>

namespace pd {

// The track list's column header. A column's sort mark (the icon its model gives for
// kSortMarkRole) stands at the right end of the section, the caption beside it on the left;
// sections without a mark are drawn as any header draws them.
// Contract: user-interface thread only.
class TrackListHeader : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int kSortMarkRole = Qt::UserRole + 1;
    // The square the mark is drawn in, and the gap between caption and mark, in pixels.
    static constexpr int kMarkExtent = 16;
    static constexpr int kMarkGap = 2;

    explicit TrackListHeader(QWidget* parent = nullptr);

    // Where the section's sort mark is drawn, in header coordinates; empty without a mark.
    QRect sortMarkRect(int logicalIndex) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    QRect markRectIn(const QRect& section, int logicalIndex) const;
};

}  // namespace pd

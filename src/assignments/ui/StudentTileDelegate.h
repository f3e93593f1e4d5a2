#pragma once
#include <QStyledItemDelegate>

// Paints one child's tile of the hub's grid: the status icon, the name and
// a second line with a status text or up to five flowers.
class StudentTileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The tile's size inside its grid cell.
    void setTileSize(const QSize &size) { m_tile = size; }
    QSize tileSize() const { return m_tile; }
    // The tile's rectangle inside a cell.
    QRect tileRect(const QRect &cell) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QSize m_tile{105, 36};
};

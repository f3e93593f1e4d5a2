/*
 * Shows student tiles in a non-scrolling, wrapping left-to-right grid with a white background and
 * no selection, editing or focus. On every resize, updateGrid recomputes the grid cell size so
 * that as many tiles fit on a line as the width allows, and the leftover width is shared between
 * them. The tile delegate turns an item's cell into the tile's own rectangle.
 */
#include "assignments/ui/StudentGridView.h"

#include "assignments/ui/StudentTileDelegate.h"
#include "platform/ui/RowPlaces.h"

#include <QResizeEvent>

namespace {
constexpr int kInset = 5;
constexpr int kLineSpacing = 10;
} // namespace

StudentGridView::StudentGridView(const QSize &tileSize, QWidget *parent)
    : QListView(parent), m_delegate(new StudentTileDelegate(this))
{
    m_delegate->setTileSize(tileSize);
    setItemDelegate(m_delegate);
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setSpacing(0);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
    updateGrid();
}

void StudentGridView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    RowPlacesCheck::followItemView(this);
}

QRect StudentGridView::tileRect(int row) const
{
    // Without a model, the invalid index gives an empty visual rectangle.
    return m_delegate->tileRect(visualRect(model() ? model()->index(row, 0) : QModelIndex()));
}

void StudentGridView::resizeEvent(QResizeEvent *event)
{
    // The grid is updated before the base class handles the resize, so the new layout uses the new
    // cell size.
    updateGrid();
    QListView::resizeEvent(event);
}

void StudentGridView::updateGrid()
{
    // The line's width less the insets, shared out between as many tiles as fit.
    const QSize tile = m_delegate->tileSize();
    // For example, a viewport 330 wide with 100-wide tiles gives 320 usable, 3 columns and cells
    // 106 wide; when the viewport is narrower than one tile, usable stays at the tile's width and
    // there is 1 column.
    const int usable = std::max(tile.width(), viewport()->width() - 2 * kInset);
    // The inner max keeps a zero-width tile from causing a division by zero.
    const int columns = std::max(1, usable / std::max(1, tile.width()));
    setGridSize(QSize(usable / columns, tile.height() + kLineSpacing));
}

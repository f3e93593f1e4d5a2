/*
 * Computes the whole grid from the width alone. columns() decides how many tiles fit, and frame()
 * places one tile by row and column with the leftover room spread as spacing. contentHeight()
 * counts the rows.
 */
#include "administration/TileGridLayout.h"

#include <QtMath>

int TileGridLayout::columns(double width) const
{
    const double room = width - insets.left() - insets.right();
    // Example: width 320, insets 10 each side, tile 90, spacing 5 give room 300. (300 + 5) / 95 =
    // 3.2, so 3 columns.
    if (itemSize.width() <= 0 || room < itemSize.width())
        return 1;
    // A small tolerance, so that tiles that fit exactly are not pushed down
    // by rounding.
    return qMax(1, int(qFloor((room + minimumInteritemSpacing + 1e-6) / (itemSize.width() + minimumInteritemSpacing))));
}

QList<QRectF> TileGridLayout::frames(double width, int count) const
{
    QList<QRectF> list;
    for (int i = 0; i < count; ++i)
        list.append(frame(width, i));
    return list;
}

QRectF TileGridLayout::frame(double width, int index) const
{
    const int perRow = columns(width);
    const double room = width - insets.left() - insets.right();
    // For that example the spacing is (300 - 270) / 2 = 15. A single column needs none.
    const double spacing =
        perRow > 1 ? qMax(minimumInteritemSpacing, (room - perRow * itemSize.width()) / (perRow - 1)) : 0;
    const int row = index / perRow, column = index % perRow;
    return QRectF(insets.left() + column * (itemSize.width() + spacing),
                  insets.top() + row * (itemSize.height() + lineSpacing), itemSize.width(), itemSize.height());
}

double TileGridLayout::contentHeight(double width, int count) const
{
    if (count <= 0)
        return insets.top() + insets.bottom();
    const int rows = (count + columns(width) - 1) / columns(width);
    // Rows round up, so 7 tiles in 3 columns make 3 rows with 2 line gaps.
    return insets.top() + rows * itemSize.height() + (rows - 1) * lineSpacing + insets.bottom();
}

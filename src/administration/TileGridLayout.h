#pragma once
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

// Places equal tiles the way a vertical flow layout does: rows from the top
// inset down, as many tiles to a row as fit between the side insets with at
// least the minimum spacing, the room left over spread evenly between the
// tiles of a row (every row keeps the full rows' columns), rows `lineSpacing`
// apart.
struct TileGridLayout
{
    QSizeF itemSize;
    QMarginsF insets;
    double minimumInteritemSpacing = 0;
    double lineSpacing = 10;

    int columns(double width) const;
    QList<QRectF> frames(double width, int count) const;
    // The frame of tile `index` alone (the same as frames(…)[index]).
    QRectF frame(double width, int index) const;
    // The height the tiles and the insets need.
    double contentHeight(double width, int count) const;
};

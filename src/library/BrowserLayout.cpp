/*
 * For example, tile 5 lies in row 1, column 1, one tile and one inset right.
 */
#include "library/BrowserLayout.h"

QRectF BrowserLayout::tileFrame(int i) const
{
    const QSizeF tile = tileSize();
    const int row = i / 4;
    const int column = i % 4;
    return {inset() + column * (tile.width() + inset()), inset() + row * (tile.height() + inset()), tile.width(),
            tile.height()};
}

#pragma once
#include <QRectF>
#include <QSizeF>

// The geometry of a category browser, from the screen width S, the view
// width V and height Hv, the top of the browser's content N (the bottom of
// the navigation bar in the view's coordinates) and the height left for the
// browser below N (down to the tab bar).
struct BrowserLayout
{
    qreal S = 0;
    qreal V = 0;
    qreal Hv = 0;
    qreal N = 0;
    qreal available = 0;

    qreal barHeight() const { return 0.125 * V; }
    QRectF barFrame() const { return {0, N, S, barHeight()}; }
    QRectF buttonFrame(int i) const { return {i * S / 4, 0, S / 4, barHeight()}; }
    // The label leaves a strip at the foot of the button uncovered.
    QRectF buttonLabelFrame() const { return {0, 0, S / 4, 0.1187 * V}; }
    qreal barContentWidth(qsizetype entries) const { return qreal(entries) * S / 4; }

    QSizeF tileSize() const { return {0.234 * V, 0.0936 * V}; }
    qreal inset() const { return 0.0125 * V; }
    // Tile i of a grid, four to a row.
    QRectF tileFrame(int i) const;
    // A grid of `rows` rows; one row when there are none yet.
    qreal gridHeight(int rows) const { return std::max(rows, 1) * 0.1061 * V + 0.0125 * V; }
    QRectF gridFrame(int rows) const { return {0, N + barHeight(), S, gridHeight(rows)}; }
    // The item table under a grid whose bottom edge is `gridBottom`.
    QRectF tableFrame(qreal gridBottom) const { return {0, gridBottom, S, N + available - gridBottom}; }
    qreal rowHeight() const { return 0.11 * Hv; }
};

#pragma once
#include "library/BrowserLayout.h"
#include "library/TreasuryMode.h"
#include "platform/ui/RowPlaces.h"

#include <QWidget>

class QLabel;

// The album grid of a category browser: a flow of tiles, four to a row.
// Tile i shows entry i in colour i of the tile palette (the colours repeat
// every eight tiles); a selected entry shows white on that colour.
//
// Each tile is named by its album's id: a reload that puts another album
// where one was (another category's albums, "更多>>" giving way to the
// album it stood for) holds her next press on the grid for a moment
// (InputGate::rowsMoved). A highlight that changes moves nothing.
class CategoryTileGrid : public QWidget
{
    Q_OBJECT
public:
    explicit CategoryTileGrid(QWidget *parent = nullptr);

    // The labels' size in the screen's points (pixels); a name too long for
    // its label is drawn smaller.
    void setLabelPointSize(int size) { m_pointSize = size; }
    // Grey while it has tiles to show, white when its category has none.
    void setBlank(bool blank);
    bool isBlank() const { return m_blank; }
    // Rebuilds the tiles from `entries` placed by `layout`; `inset` is the
    // gap between a tile's edge and its label.
    void reloadData(const TreasuryModeList &entries, const BrowserLayout &layout, qreal inset);
    QList<QWidget *> tiles() const { return m_tiles; }
    // The albums the tiles show and where.
    RowPlaces rowPlaces() const;
    QLabel *tileLabel(int i) const;

Q_SIGNALS:
    void tileTapped(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QWidget *> m_tiles;
    QStringList m_keys; // of m_tiles, by index
    int m_pointSize = 15;
    bool m_blank = false;
};

/*
 * Keeps a tile grid's list of item keys, and the tiles it has made, in step with each new list.
 * The constructor gives the grid two callbacks: a cell factory that makes a tile, fills it and
 * records it by index, and a key factory that reads the current keys. show either refills the
 * recorded tiles in place, or queues the change through the grid's whenStill and counts it in
 * m_waiting. reload resets the record and asks the grid to rebuild.
 */
#include "administration/ui/TileFeed.h"

#include "administration/ui/TileGridView.h"

TileFeed::TileFeed(TileGridView *grid, MakeTile make, FillTile fill)
    : QObject(grid), m_grid(grid), m_make(std::move(make)), m_fill(std::move(fill))
{
    grid->setCellFactory([this](int index) {
        QWidget *tile = m_make();
        m_fill(tile, index);
        if (index >= 0 && index < m_tiles.size())
            m_tiles[index] = tile;
        return tile;
    });
    grid->setKeyFactory([this](int index) { return m_keys.value(index); });
}

void TileFeed::show(const QStringList &keys, std::function<bool()> take)
{
    // Lists come to be shown in the order they came: one that keeps the
    // tiles waits behind one that moves them.
    if (m_waiting == 0 && keys == m_keys) {
        if (!take())
            return;
        for (int index = 0; index < m_tiles.size(); ++index) {
            if (m_tiles.at(index))
                m_fill(m_tiles.at(index), index);
        }
        return;
    }
    ++m_waiting;
    m_grid->whenStill(this, [this, keys, take = std::move(take)] {
        --m_waiting;
        if (!take())
            return;
        m_keys = keys;
        reload();
    });
}

void TileFeed::reload()
{
    // The record is sized before the grid reloads because reloadData makes the visible tiles at
    // once through the cell factory, which stores each one at its index here.
    m_tiles = QList<QPointer<QWidget>>(m_keys.size());
    m_grid->reloadData(int(m_keys.size()));
}

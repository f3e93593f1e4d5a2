#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class TileGridView;

// The list a tile grid shows, kept in step with the answers that replace
// it. Each tile's item has a key (a child's id, a camera's number).
//
// A new list whose items keep their tiles is taken at once, and the tiles
// made are filled again where they are (a badge, a name): a press on the
// grid stays with its tile. A list that puts another item where one was is
// taken, and the grid laid out again, once her finger is off the grid
// (TileGridView::whenStill); until then the tiles, and what a tap on one
// opens, stay as they are shown.
class TileFeed : public QObject
{
    Q_OBJECT
public:
    // Makes an empty tile.
    using MakeTile = std::function<QWidget *()>;
    // Fills `tile` with the item at `index` of the list shown.
    using FillTile = std::function<void(QWidget *tile, int index)>;

    // Serves `grid` its tiles and their keys; lives as long as the grid.
    TileFeed(TileGridView *grid, MakeTile make, FillTile fill);

    // A new list, whose items' keys are `keys`, tile by tile. `take` puts it
    // in place of the list shown, when it comes to be shown; it returns
    // false when the list is no longer wanted by then (an answer for a day
    // she has left), and the grid stays as it is.
    void show(const QStringList &keys, std::function<bool()> take);
    // Makes the tiles of the list shown again (a new tile size).
    void reload();

    // The keys of the list shown.
    QStringList keys() const { return m_keys; }
    // Whether a new list waits for her finger to be off the grid.
    bool isWaiting() const { return m_waiting > 0; }

private:
    TileGridView *m_grid;
    MakeTile m_make;
    FillTile m_fill;
    QStringList m_keys;
    QList<QPointer<QWidget>> m_tiles; // the tiles made, by index
    int m_waiting = 0;
};

#pragma once
#include "administration/ui/TileFeed.h"
#include "administration/ui/TileGridView.h"
#include "platform/ui/BaseViewController.h"

#include <QMarginsF>

class RefreshControl;

// What the class's tile screens (attendance, class management) share: a grey
// page whose back button returns to the main page, and the white grid
// "CollectionView" of square tiles a fifth of the page wide, reloaded on a
// pull. Each screen fills the tiles, answers a pull and a tap. A list that
// an answer brings is shown through the grid's feed (TileFeed): tiles that
// keep their child are filled again at once, a list that moves them is laid
// out once her finger is off the grid.
class ClassTilesViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit ClassTilesViewController(QWidget *parent = nullptr);
    ~ClassTilesViewController() override;

    // A pull on the grid.
    virtual void RefreshPanel() = 0;
    // A tap on a tile.
    virtual void didSelectItem(int index) = 0;
    void BackToMainPage();

    TileGridView *CollectionView() const { return m_grid; }
    RefreshControl *refreshControl() const { return m_refresh; }

    // Tiles are a fifth of the page wide, square.
    static double tileSide(double width) { return width / 5; }

protected:
    // The page's background, title and back button.
    void setUpPage(const QString &title);
    // Makes the grid at (0, top), `heightLess` shorter than the page, with
    // these insets around the tiles; `make` makes an empty tile (of
    // tileSize()), `fill` fills one with the child shown at an index.
    void InitGrid(double top, double heightLess, const QMarginsF &insets, TileFeed::MakeTile make,
                  TileFeed::FillTile fill);
    QSizeF tileSize() const { return m_grid->tileLayout().itemSize; }
    // A new list of children (their ids, tile by tile) for the grid; `take`
    // puts it in place of the one shown (TileFeed::show).
    void showTiles(const QStringList &keys, std::function<bool()> take);
    void endRefreshing();
    // Fits the grid to the page, re-tiling it when the tile side changes.
    void resizeEvent(QResizeEvent *event) override;

    TileGridView *m_grid = nullptr;
    TileFeed *m_feed = nullptr;
    RefreshControl *m_refresh = nullptr;

private:
    QRect gridFrame() const;

    double m_gridTop = 0;
    double m_gridHeightLess = 0;
};

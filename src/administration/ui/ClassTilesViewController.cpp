/*
 * Supplies what the class tile screens share: page setup, the grid with its feed, and
 * pull-to-refresh. A subclass calls setUpPage and then InitGrid. InitGrid records the grid's top
 * and height reduction so gridFrame can re-place the grid on every resize. Taps go to
 * didSelectItem and pulls go to RefreshPanel, both left to the subclass. showTiles and
 * endRefreshing forward to the feed and the refresh control, so both need InitGrid to have run
 * first.
 */
#include "administration/ui/ClassTilesViewController.h"

#include "administration/ui/AdministrationImages.h"
#include "core/ui/Common.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControl.h"

ClassTilesViewController::ClassTilesViewController(QWidget *parent) : BaseViewController(parent)
{
    AdministrationImages::registerImages();
}

ClassTilesViewController::~ClassTilesViewController() = default;

void ClassTilesViewController::setUpPage(const QString &title)
{
    paintBackground(this, QColor(238, 238, 238));
    navigationItem()->setTitle(title);
    Common::SetBackButton(this, &ClassTilesViewController::BackToMainPage);
}

void ClassTilesViewController::InitGrid(double top, double heightLess, const QMarginsF &insets, TileFeed::MakeTile make,
                                        TileFeed::FillTile fill)
{
    m_gridTop = top;
    m_gridHeightLess = heightLess;
    // For a page 360 wide, tiles are 72 square. The minimum spacing is 0, so five tiles fill a row
    // when the insets are zero.
    const double side = tileSide(width());
    m_grid = new TileGridView(this);
    m_grid->setObjectName(QStringLiteral("CollectionView"));
    m_grid->setGeometry(gridFrame());
    m_grid->setBackgroundColor(Qt::white);
    TileGridLayout layout;
    layout.itemSize = QSizeF(side, side);
    layout.insets = insets;
    layout.minimumInteritemSpacing = 0;
    m_grid->setTileLayout(layout);
    m_feed = new TileFeed(m_grid, std::move(make), std::move(fill));
    connect(m_grid, &TileGridView::didSelectItem, this, &ClassTilesViewController::didSelectItem);
    m_refresh = new RefreshControl(m_grid);
    connect(m_refresh, &RefreshControl::refreshStarted, this, &ClassTilesViewController::RefreshPanel);
}

QRect ClassTilesViewController::gridFrame() const
{
    // The grid spans the full width from m_gridTop down. For example, top 100 and heightLess 150
    // on a 640-high page give a grid 490 high.
    return QRectF(0, m_gridTop, width(), height() - m_gridHeightLess).toRect();
}

void ClassTilesViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    // Resizes that come before InitGrid only reach the base class.
    if (!m_grid)
        return;
    m_grid->setGeometry(gridFrame());
    const double side = tileSide(width());
    const QSizeF tile(side, side);
    // The layout is rebuilt and the feed reloaded only when the side really changes, so a
    // height-only resize keeps the tiles without a reload.
    if (m_grid->tileLayout().itemSize != tile) {
        TileGridLayout layout = m_grid->tileLayout();
        layout.itemSize = tile;
        m_grid->setTileLayout(layout);
        m_feed->reload();
    }
}

void ClassTilesViewController::showTiles(const QStringList &keys, std::function<bool()> take)
{
    m_feed->show(keys, std::move(take));
}

void ClassTilesViewController::endRefreshing()
{
    m_refresh->endRefreshing();
}

void ClassTilesViewController::BackToMainPage()
{
    // Goes straight to the first page of the stack without animation. Nothing happens when there
    // is no navigation controller.
    if (NavigationController *nav = navigationController())
        nav->popToRootViewController(false);
}

/*
 * Drives one top-level category's browser: the bar of second-level categories, the album grid
 * under it and the item table under the grid. GetCate1Data fills the bar and marks its first
 * category, and SetLevelThreeButons then fills the grid from that category's albums and asks for
 * its items; taps on the bar or a tile restart the chain one step lower. Each request takes a new
 * number from a generation counter and carries it to its answer, so an answer that a later request
 * of its kind overtook is dropped. Answers are applied through whenStill, and showItems is the
 * only step that moves the table to sit under the grid.
 */
#include "library/ui/CategoryBrowserViewController.h"

#include "core/Helper.h"
#include "library/CategoryGrid.h"
#include "library/LibraryApi.h"
#include "library/ui/CategoryBarView.h"
#include "library/ui/CategoryTileGrid.h"
#include "platform/AppSettings.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/TableView.h"

#include <QJsonArray>
#include <QPointer>

CategoryBrowserViewController::CategoryBrowserViewController(const Settings &settings, QWidget *parent)
    : LibItemListViewController(parent), m_settings(settings)
{
    navigationItem()->setTitle(settings.title);
}

BrowserLayout CategoryBrowserViewController::layout() const
{
    // The view starts under the navigation bar and ends above the tab bar;
    // on the phone it spans the screen, so row heights follow the window.
    const QWidget *screen = window();
    return BrowserLayout{qreal(screen->width()), qreal(width()), qreal(screen->height()), 0, qreal(height())};
}

void CategoryBrowserViewController::viewDidLoad()
{
    paintBackground(this);
    // On the pad, grid labels are 22 and bar labels 24 only when the settings allow large bar
    // labels; everywhere else they are 15 and 18.
    const bool pad = AppSettings::instance().isPad();

    m_bar = new CategoryBarView(this);
    m_bar->setPaging(m_settings.pagedBar);
    m_bar->setLabelPointSize(pad && m_settings.largeBarLabelsOnPad ? 24 : 18);
    m_grid = new CategoryTileGrid(this);
    m_grid->setLabelPointSize(pad ? 22 : 15);
    connect(m_bar, &CategoryBarView::tapped, this, &CategoryBrowserViewController::Cate2But);
    connect(m_grid, &CategoryTileGrid::tileTapped, this, &CategoryBrowserViewController::didSelectTile);

    LibItemListViewController::viewDidLoad();
    // The tree is still empty here, so SetLevelTwoButons builds an empty bar; placeGrid first
    // gives the grid and bar their frames from the one-row layout.
    InitTable();
    placeGrid();
    SetLevelTwoButons();

    // cate2Id stays empty until a category is chosen, and GetCate2Data treats an empty id as
    // nothing to ask; ageCate may already hold a value SetAge set before the view loaded.
    m_request = {{QStringLiteral("tokenId"), Helper::shareHelper().tokenId},
                 {QStringLiteral("ageCate"), m_ageCate},
                 {QStringLiteral("cate1Id"), m_settings.cate1Id},
                 {QStringLiteral("cate2Id"), QString()}};
    // Otherwise viewWillAppear asks for the tree each time the view appears, including the first
    // time.
    if (!m_settings.treeOnEveryAppearance)
        GetCate1Data();
}

void CategoryBrowserViewController::viewWillAppear(bool animated)
{
    LibItemListViewController::viewWillAppear(animated);
    if (m_settings.treeOnEveryAppearance)
        GetCate1Data();
}

void CategoryBrowserViewController::resizeEvent(QResizeEvent *event)
{
    LibItemListViewController::resizeEvent(event);
    // A resize can arrive before viewDidLoad has created the grid and bar; until then there is
    // nothing to place.
    if (!m_grid)
        return;
    placeGrid();
    SetLevelTwoButons();
    reloadGrid();
}

QRect CategoryBrowserViewController::tableFrame() const
{
    // Until the first showItems the table gets an empty frame; after that it sits under a grid of
    // m_tableRows rows, not m_gridRows, so a grid that grows does not move the table until items
    // are shown.
    if (m_tableRows < 0)
        return {};
    const BrowserLayout l = layout();
    return l.tableFrame(l.gridFrame(m_tableRows).bottom()).toRect();
}

int CategoryBrowserViewController::rowHeight() const
{
    // Kept at least 1 so a view with no height yet still yields a usable row height.
    return std::max(1, qRound(layout().rowHeight()));
}

void CategoryBrowserViewController::placeGrid()
{
    m_grid->setGeometry(layout().gridFrame(m_gridRows).toRect());
    m_bar->setGeometry(layout().barFrame().toRect());
}

void CategoryBrowserViewController::reloadGrid()
{
    // The inset grows with the view's width: a 720-pixel-wide view gives a 2-pixel gap between
    // each tile's edge and its label.
    m_grid->reloadData(m_cate3Part, layout(), width() / 360.0);
}

void CategoryBrowserViewController::GetCate1Data()
{
    // Two quick calls take the numbers 1 and 2; when the first answer arrives the counter already
    // reads 2, so that answer is dropped.
    const int mine = ++m_treeGeneration;
    QPointer<CategoryBrowserViewController> self(this);
    LibraryApi::send(
        LibraryApi::getCagetInfo(Helper::shareHelper().tokenId, m_settings.cate1Id), this,
        [self, mine](const QJsonObject &answer) {
            if (!self)
                return;
            // The reply is parsed at once but applied later, so the generation is checked again
            // inside whenStill, where a newer tree request may have started in the meantime.
            const TreasuryModeList cate2s = cate2ModesFromJson(answer.value(QStringLiteral("cate2List")).toArray());
            self->whenStill([self, mine, cate2s] {
                if (!self || self->m_treeGeneration != mine)
                    return;
                self->m_cate2s = cate2s;
                // The first category is marked here and also named to SetLevelThreeButons; with an
                // empty tree the empty id leaves the grid blank and the item list empty.
                if (!cate2s.isEmpty())
                    cate2s.first()->Selected = true;
                self->SetLevelTwoButons(false); // back to the left end
                self->SetLevelThreeButons(cate2s.isEmpty() ? QString() : cate2s.first()->TCateId.text());
            });
        },
        {ReplyHandler::Wording::Landing, [self, mine] { return self && self->m_treeGeneration == mine; }, {}});
}

void CategoryBrowserViewController::SetLevelTwoButons(bool keepOffset)
{
    const BrowserLayout l = layout();
    const QRectF button = l.buttonFrame(0);
    // Every button takes the size of the first button's frame.
    m_bar->setEntries(m_cate2s, button.size().toSize(), qRound(l.buttonLabelFrame().height()), keepOffset);
}

void CategoryBrowserViewController::Cate2But(const QSharedPointer<TreasuryMode> &entry)
{
    const QString id = entry->TCateId.text();
    CategoryGrid::selectOnly(m_cate2s, id);
    // The bar is rebuilt to show the new mark but keeps its scroll offset, so the tapped button
    // stays where it was.
    SetLevelTwoButons();
    SetLevelThreeButons(id);
}

void CategoryBrowserViewController::SetLevelThreeButons(const QString &cate2Id)
{
    // Stored before the items are asked for, because GetCate2Data and GetCate3DataWith read the
    // category id from m_request.
    m_request.insert(QStringLiteral("cate2Id"), cate2Id);
    m_cate3s.clear();
    // An empty or unknown id finds no category, which leaves the album list empty and the grid
    // blank.
    if (const QSharedPointer<TreasuryMode> cate2 = CategoryGrid::findEntry(m_cate2s, cate2Id))
        m_cate3s = cate3ModesFromJson(cate2->TCateListArr);
    m_cate3Part = CategoryGrid::collapsed(m_cate3s);
    m_grid->setBlank(m_cate3s.isEmpty());
    // The grid's frame changes only when the collapsed albums need at least one row; otherwise it
    // keeps its previous row count.
    if (const int rows = CategoryGrid::collapsedRows(m_cate3s.size()); rows > 0) {
        m_gridRows = rows;
        placeGrid();
    }
    reloadGrid();
    // The grid shows the new albums at once; the category's items follow when their answer
    // arrives.
    GetCate2Data();
}

void CategoryBrowserViewController::didSelectTile(int index)
{
    // Taps arrive queued and the tiles may have been rebuilt since, so an index past the shown
    // tiles is ignored.
    if (index < 0 || index >= m_cate3Part.size())
        return;
    const QSharedPointer<TreasuryMode> entry = m_cate3Part.at(index);
    if (!CategoryGrid::isMore(*entry)) {
        GetCate3DataWith(entry->TCateId.text());
        return;
    }
    // The "more" tile: the grid grows to every album at once; its tiles and
    // the highlight of the eighth album show when that album's items arrive.
    m_cate3Part = m_cate3s;
    m_gridRows = CategoryGrid::rowsFor(m_cate3Part.size());
    placeGrid();
    // Index 7 is the eighth album, so its items are asked for only when the category has at least
    // eight albums.
    if (m_cate3Part.size() > 7)
        GetCate3DataWith(m_cate3Part.at(7)->TCateId.text());
}

void CategoryBrowserViewController::GetCate2Data()
{
    // Shares its counter with GetCate3DataWith, so a category request and an album request each
    // overtake the other.
    const int mine = ++m_itemGeneration;
    const QString cate2Id = m_request.value(QStringLiteral("cate2Id"));
    if (cate2Id.isEmpty()) {
        // No category to list (an empty tree, or none yet): nothing to ask.
        m_cate2Items.clear();
        // The empty list is shown only if something could be on screen: a tree, a table already
        // placed or a list already shown.
        if (!m_cate2s.isEmpty() || m_tableRows >= 0 || !BLShowLibArr().isEmpty())
            showItems({});
        return;
    }
    QPointer<CategoryBrowserViewController> self(this);
    LibraryApi::send(
        LibraryApi::getLibraryByCate2(m_request.value(QStringLiteral("tokenId")),
                                      m_request.value(QStringLiteral("ageCate")), m_settings.cate1Id, cate2Id),
        this,
        [self, mine](const QJsonObject &answer) {
            if (!self)
                return;
            const TCateLibList items = libItemsFromJson(answer.value(QStringLiteral("libraryList")).toArray());
            self->whenStill([self, mine, items] {
                if (!self || self->m_itemGeneration != mine)
                    return;
                self->m_cate2Items = items;
                // The category's own items are shown, so no album stays marked.
                for (const auto &entry : self->m_cate3Part)
                    entry->Selected = false;
                self->reloadGrid();
                self->showItems(items);
            });
        },
        {ReplyHandler::Wording::Landing, [self, mine] { return self && self->m_itemGeneration == mine; }, {}});
}

void CategoryBrowserViewController::GetCate3DataWith(const QString &cate3Id)
{
    const int mine = ++m_itemGeneration;
    QPointer<CategoryBrowserViewController> self(this);
    LibraryApi::send(
        LibraryApi::getLibraryByCate3(m_request.value(QStringLiteral("tokenId")),
                                      m_request.value(QStringLiteral("ageCate")), m_settings.cate1Id,
                                      m_request.value(QStringLiteral("cate2Id")), cate3Id),
        this,
        [self, mine, cate3Id](const QJsonObject &answer) {
            if (!self)
                return;
            const TCateLibList items = libItemsFromJson(answer.value(QStringLiteral("libraryList")).toArray());
            self->whenStill([self, mine, cate3Id, items] {
                if (!self || self->m_itemGeneration != mine)
                    return;
                self->m_cate3Items = items;
                CategoryGrid::selectOnly(self->m_cate3Part, cate3Id);
                self->reloadGrid();
                self->showItems(items);
            });
        },
        {ReplyHandler::Wording::Landing, [self, mine] { return self && self->m_itemGeneration == mine; }, {}});
}

void CategoryBrowserViewController::whenStill(std::function<void()> change)
{
    // The bar, the grid and the items change together: once her finger is
    // off the browser.
    InputGate::whenStill(this, this, std::move(change));
}

RowPlaces CategoryBrowserViewController::rowPlacesInView() const
{
    RowPlaces places;
    if (TableView *table = TBTableView()) {
        // Row frames are moved into the browser's coordinates, so moving the table itself also
        // counts as rows moving.
        const QPoint origin = table->viewport()->mapTo(this, QPoint());
        for (RowPlace place : table->rowPlaces()) {
            place.frame.translate(origin);
            places.append(place);
        }
    }
    return places;
}

void CategoryBrowserViewController::showItems(const TCateLibList &items)
{
    // The only place where the table follows the grid; rows that it takes
    // up or down with it lie elsewhere than she saw them.
    const RowPlaces before = rowPlacesInView();
    m_tableRows = m_gridRows;
    if (TableView *table = TBTableView())
        table->setGeometry(tableFrame());
    LibTableViewWith(items);
    if (TableView *table = TBTableView())
        RowPlacesCheck::report(table, before, rowPlacesInView());
}

void CategoryBrowserViewController::SetAge(const QString &label)
{
    // A label with no age group keeps the current one; if the view has loaded, the items are still
    // asked for again with the unchanged group.
    if (const std::optional<QString> ageCate = LibraryApi::ageCateForLabel(label)) {
        m_ageCate = *ageCate;
        m_ageLabel = label;
    }
    // Before the view loads there is no request to update; viewDidLoad builds it from m_ageCate.
    if (!isViewLoaded())
        return;
    m_request.insert(QStringLiteral("ageCate"), m_ageCate);
    GetCate2Data();
}

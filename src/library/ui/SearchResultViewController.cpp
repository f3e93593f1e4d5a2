/*
 * Runs the search results screen: the current key goes to the server, and the answer's albums and
 * items become one flat table. m_rows plans that table as section headers, album rows, one
 * placeholder for all items, and footer strips. numberOfRows expands the placeholder to the base
 * class's item count and records those table rows in m_itemRows. rowAt maps any table row back to
 * a kind and index for each callback. Requests carry a generation so only the latest answer is
 * shown, and a SearchBarPanel over the navigation bar holds the field, the 搜索 button and a clear
 * button that leaves.
 */
#include "library/ui/SearchResultViewController.h"

#include "core/Helper.h"
#include "core/ui/Common.h"
#include "library/LibraryApi.h"
#include "library/SearchHistory.h"
#include "library/ui/LibraryImages.h"
#include "library/ui/SearchAlbumCell.h"
#include "library/ui/SearchBarPanel.h"
#include "library/ui/SearchDetailViewController.h"
#include "library/ui/SearchSectionCell.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

#include <QEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Section titles: showAnswer adds them to m_catalogue, and rebuildRows compares against them to
// choose album rows or the item placeholder.
const QString kAlbums = QStringLiteral("专辑");
const QString kItems = QStringLiteral("资源");
const QColor kRed(254, 116, 114);
const QColor kOrange(241, 145, 73);

} // namespace

SearchResultViewController::SearchResultViewController(QWidget *parent) : LibItemListViewController(parent)
{}

SearchResultViewController::~SearchResultViewController()
{
    // Once attached, the panel is a child of the app window with a filter on that window, so it is
    // taken down here.
    if (m_panel)
        m_panel->remove();
}

void SearchResultViewController::viewDidLoad()
{
    LibraryImages::registerImages();
    paintBackground(this);

    Common::SetBackButton(this, &SearchResultViewController::BackToPre);

    m_panel = new SearchBarPanel(this, 16, 15, false);
    m_panel->DoBtnText()->setText(QStringLiteral("搜索"));
    connect(m_panel->DoBtn(), &QPushButton::clicked, this, &SearchResultViewController::DoBtn);
    // The return key only ends editing here; the clear button leaves. The
    // panel covers the back button, so the clear button stays while the
    // field is empty: it is always there to leave by.
    connect(m_panel->SearchText(), &QLineEdit::returnPressed, this, [] { Keyboard::shared().endEditing(); });
    m_panel->keepClearButton();
    connect(m_panel, &SearchBarPanel::cleared, this, &SearchResultViewController::BackToPre);

    LibItemListViewController::viewDidLoad();
    InitTable();
    // Filters on the screen and on the table's viewport let a double click anywhere end editing.
    installEventFilter(this);
    TBTableView()->viewport()->installEventFilter(this);
    // The empty plan gives the message header and a footer before any answer arrives.
    rebuildRows();
    InitAlbumData();
}

// A screen pushed or presented over this one (a player, a page) takes the
// panel away with it; coming back brings it again.
void SearchResultViewController::viewWillDisappear(bool animated)
{
    LibItemListViewController::viewWillDisappear(animated);
    // update looks at the stack again and hides the panel while another screen covers this one.
    if (m_panel)
        m_panel->update();
}

void SearchResultViewController::viewWillAppear(bool animated)
{
    LibItemListViewController::viewWillAppear(animated);
    if (m_panel) {
        // Coming back, the field shows the key last searched, dropping unsent edits, and the panel
        // is wanted again.
        m_panel->SearchText()->setText(m_key);
        m_panel->setWanted(true);
    }
}

bool SearchResultViewController::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick)
        Keyboard::shared().endEditing();
    return false;
}

void SearchResultViewController::SetNoneLab(const QString &text, const QColor &background)
{
    m_noneText = text;
    m_noneBackground = background;
    // Before the table exists, only the text and colour are kept.
    if (TBTableView())
        TBTableView()->reloadData();
}

void SearchResultViewController::InitAlbumData()
{
    // The message header shows this while there are no sections.
    SetNoneLab(QStringLiteral("请求数据中..."), Qt::white);
    // A new generation makes any earlier answer still in flight stale.
    const int mine = ++m_generation;
    QPointer<SearchResultViewController> self(this);
    LibraryApi::send(LibraryApi::getSearchResults(Helper::shareHelper().tokenId, m_key), this,
                     [self, mine](const QJsonObject &answer) {
                         if (!self)
                             return;
                         const AlbumModeList albums =
                             albumsFromJson(answer.value(QStringLiteral("cate3List")).toArray());
                         const TCateLibList items =
                             libItemsFromJson(answer.value(QStringLiteral("libraryList")).toArray());
                         // The sections change once her finger is off the
                         // list, unless a later search has overtaken this one.
                         self->whenStill([self, mine, albums, items] {
                             // A search started by DoBtn in the meantime has raised the
                             // generation, so this answer is dropped.
                             if (self && self->m_generation == mine)
                                 self->showAnswer(albums, items);
                         });
                     },
                     {ReplyHandler::Wording::Landing, [self, mine] { return self && self->m_generation == mine; }, {}});
}

void SearchResultViewController::showAnswer(const AlbumModeList &albums, const TCateLibList &items)
{
    m_catalogue.clear();
    m_albums = albums;
    m_albumKeys.clear();
    // m_albumKeys parallels m_albums, with an empty key for a null album, so the indexes stay
    // aligned.
    for (const auto &album : albums)
        m_albumKeys.append(album ? album->cate3Id.text() : QString());
    // Albums come first, and a section exists only when it has entries.
    if (!m_albums.isEmpty())
        m_catalogue.append(kAlbums);
    if (!items.isEmpty())
        m_catalogue.append(kItems);
    // With no sections, the message header turns to the red no-result text.
    if (m_catalogue.isEmpty())
        m_noneText = QStringLiteral("没有符合条件的资源"), m_noneBackground = kRed;
    // The plan is rebuilt before the items go to the base class, so rows counted afterwards follow
    // the new sections.
    rebuildRows();
    LibTableViewWith(items);
}

void SearchResultViewController::rebuildRows()
{
    m_rows.clear();
    m_itemRows.clear();
    // With no sections, the table is a message header (index -1) and one footer.
    if (m_catalogue.isEmpty()) {
        m_rows.append({RowKind::Header, -1});
        m_rows.append({RowKind::Footer, -1});
        return;
    }
    // Two albums and some items give Header 0, Album 0, Album 1, Footer 0, Header 1, the item
    // placeholder, Footer 1.
    for (int section = 0; section < m_catalogue.size(); ++section) {
        m_rows.append({RowKind::Header, section});
        if (m_catalogue.at(section) == kAlbums) {
            for (int i = 0; i < m_albums.size(); ++i)
                m_rows.append({RowKind::Album, i});
        } else {
            // The items come with the list the base class keeps; their count
            // is known once the answer is read.
            m_rows.append({RowKind::Item, -1});
        }
        m_rows.append({RowKind::Footer, section});
    }
}

int SearchResultViewController::numberOfRows(TableView *)
{
    // An item placeholder stands for every item of the answer.
    m_itemRows.clear();
    // With that plan and three items, the placeholder becomes rows 5 to 7, m_itemRows is {5, 6, 7}
    // and the count is 9.
    int count = 0;
    for (const Row &row : m_rows) {
        if (row.kind == RowKind::Item) {
            for (int i = 0; i < BLShowLibArr().size(); ++i)
                m_itemRows.append(count++);
        } else {
            ++count;
        }
    }
    return count;
}

namespace {

// The table row `row` as a section row: kind and index.
SearchResultViewController::Row rowAt(const QList<SearchResultViewController::Row> &rows, const QList<int> &itemRows,
                                      int row)
{
    using Kind = SearchResultViewController::RowKind;
    // Steps one table row per plain entry and the item count at the placeholder: in that example,
    // row 6 is Item 1 and row 8 is Footer 1.
    int table = 0;
    for (const auto &r : rows) {
        if (r.kind == Kind::Item) {
            const int n = int(itemRows.size());
            if (row < table + n)
                return {Kind::Item, row - table};
            table += n;
            continue;
        }
        if (table == row)
            return r;
        ++table;
    }
    // A row past the end reads as a footer with index -1.
    return {Kind::Footer, -1};
}

} // namespace

int SearchResultViewController::itemIndexForRow(int row) const
{
    const Row r = rowAt(m_rows, m_itemRows, row);
    return r.kind == RowKind::Item ? r.index : -1;
}

int SearchResultViewController::rowForItemIndex(int index) const
{
    // Reads m_itemRows as filled by the last numberOfRows; returns -1 outside it.
    return index >= 0 && index < m_itemRows.size() ? m_itemRows.at(index) : -1;
}

QString SearchResultViewController::keyForRow(TableView *table, int row)
{
    // Albums and items are named apart; headers and footers are no items.
    const Row r = rowAt(m_rows, m_itemRows, row);
    if (r.kind == RowKind::Album) {
        const QString key = m_albumKeys.value(r.index);
        // An album without an id keeps an empty key rather than a bare prefix.
        return key.isEmpty() ? key : QStringLiteral("album:") + key;
    }
    return r.kind == RowKind::Item ? LibItemListViewController::keyForRow(table, row) : QString();
}

int SearchResultViewController::rowHeight() const
{
    // Album and item rows are 0.2 of the width: 80 at width 400.
    return std::max(1, qRound(0.2 * width()));
}

int SearchResultViewController::heightForRow(TableView *, int row)
{
    switch (rowAt(m_rows, m_itemRows, row).kind) {
    case RowKind::Header:
        // At 400 by 700, a header is 49 tall and a footer 5.
        return std::max(1, qRound(0.07 * height()));
    case RowKind::Footer:
        return std::max(1, qRound(0.0125 * width()));
    default:
        return rowHeight();
    }
}

TableViewCell *SearchResultViewController::cellForRow(TableView *table, int row)
{
    const Row r = rowAt(m_rows, m_itemRows, row);
    switch (r.kind) {
    case RowKind::Item:
        return LibItemListViewController::cellForRow(table, row);
    case RowKind::Album: {
        auto *cell = qobject_cast<SearchAlbumCell *>(table->dequeueReusableCell(QStringLiteral("AlbumMcell")));
        if (!cell)
            cell = new SearchAlbumCell;
        if (r.index >= 0 && r.index < m_albums.size())
            cell->setAlbum(*m_albums.at(r.index));
        return cell;
    }
    case RowKind::Header:
    case RowKind::Footer: {
        const QString id = r.kind == RowKind::Header ? QStringLiteral("header") : QStringLiteral("footer");
        auto *cell = qobject_cast<SearchSectionCell *>(table->dequeueReusableCell(id));
        if (!cell)
            cell = new SearchSectionCell(id);
        // Footers are strips. Header -1 is the centred message in black on its set colour; a
        // section header shows its title after a space, orange on white.
        if (r.kind == RowKind::Footer)
            cell->setStrip();
        else if (r.index < 0)
            cell->setHeader(m_noneText, Qt::black, m_noneBackground, Qt::AlignHCenter);
        else
            cell->setHeader(QLatin1Char(' ') + m_catalogue.at(r.index), kOrange, Qt::white, Qt::AlignLeft);
        return cell;
    }
    }
    return nullptr;
}

void SearchResultViewController::didSelectRow(TableView *table, int row)
{
    const Row r = rowAt(m_rows, m_itemRows, row);
    if (r.kind == RowKind::Item) {
        LibItemListViewController::didSelectRow(table, row);
        return;
    }
    if (r.kind != RowKind::Album || r.index < 0 || r.index >= m_albums.size())
        return;
    // The detail screen gets its album before the push; its viewDidLoad uses it for the title and
    // the request.
    auto *detail = new SearchDetailViewController;
    detail->initTopicKey(m_albums.at(r.index));
    if (NavigationController *nav = navigationController())
        nav->pushViewController(detail, true);
}

void SearchResultViewController::DoBtn()
{
    Keyboard::shared().endEditing();
    m_key = m_panel->SearchText()->text();
    // The key goes into the history before the request is sent, whatever the answer.
    AddHistoryMode(m_key);
    InitAlbumData();
}

void SearchResultViewController::AddHistoryMode(const QString &key)
{
    SearchHistory::add(UserDefaults::standard(), key);
}

void SearchResultViewController::BackToPre()
{
    // The panel goes first, so it does not stay over the screen revealed by the pop.
    if (m_panel)
        m_panel->remove();
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

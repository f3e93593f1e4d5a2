/*
 * Keeps one table of library items and the actions on them: a tap opens an item, and the row
 * buttons favour or download it. Items arrive through LibTableViewWith, which also records each
 * item's libId as its row key; subclasses reshape the table through the virtual row mapping,
 * frame, height and policy hooks. Downloads run in a LibDownloadRunner; its progress and finish
 * signals update visible cells or reload the table, and cellForRow reads a running download's
 * state by libId. viewDidLoad must run before InitTable, any download or any open.
 */
#include "library/ui/LibItemListViewController.h"

#include "library/LibDownloadRunner.h"
#include "library/LibItemOpening.h"
#include "library/LibraryFiles.h"
#include "library/SaveTreasuryMode.h"
#include "library/ui/LibItemOpener.h"
#include "library/ui/TLibTableViewCell.h"
#include "platform/ui/TableView.h"

LibItemListViewController::LibItemListViewController(QWidget *parent) : BaseViewController(parent)
{}

LibItemListViewController::~LibItemListViewController() = default;

void LibItemListViewController::viewDidLoad()
{
    // Favours and downloads are written through this shared store, not kept in the screen.
    shareSaveTreasury = &SaveTreasuryMode::shareSaveTreasury();
    m_downloads = new LibDownloadRunner(this);
    m_opener = new LibItemOpener(this);
    connect(m_downloads, &LibDownloadRunner::progressed, this, &LibItemListViewController::downloadProgressed);
    connect(m_downloads, &LibDownloadRunner::finished, this, &LibItemListViewController::downloadFinished);
}

void LibItemListViewController::InitTable()
{
    // Deleting null does nothing, so the first call is fine; a later call replaces the table and
    // all its cells.
    delete m_table;
    m_table = new TableView(this);
    m_table->setObjectName(QStringLiteral("TBTableView"));
    m_table->setGeometry(tableFrame());
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    // Cached so that resizeEvent can tell whether a resize changed the row height.
    m_rowHeight = rowHeight();
    m_table->reloadData();
    m_table->show();
}

int LibItemListViewController::rowHeight() const
{
    // Example: a width of 360 gives 50 and 720 gives 100; the max keeps a zero-width view, before
    // layout, at height 1.
    return std::max(1, qRound(width() * 50.0 / 360.0));
}

void LibItemListViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    if (!m_table)
        return;
    m_table->setGeometry(tableFrame());
    // The rows are reloaded only when the computed height changes, not on every resize.
    if (m_rowHeight != rowHeight()) {
        m_rowHeight = rowHeight();
        m_table->reloadData();
    }
}

void LibItemListViewController::LibTableViewWith(const TCateLibList &items)
{
    // Keys are built in step with the items, so keyForRow names the item at that index; a null
    // item gets an empty key.
    m_items = items;
    m_keys.clear();
    m_keys.reserve(items.size());
    for (const auto &item : items)
        m_keys.append(item ? item->libId.text() : QString());
    if (m_table)
        m_table->reloadData();
}

void LibItemListViewController::whenStill(std::function<void()> change)
{
    // Without a table nobody can be touching the list, so the change runs at once.
    if (m_table)
        m_table->whenStill(this, std::move(change));
    else
        change();
}

QSharedPointer<TCateLibMode> LibItemListViewController::itemAt(int row) const
{
    // Any row outside the items, including -1 from itemIndexForRow for a row without an item,
    // gives a null pointer.
    return row >= 0 && row < m_items.size() ? m_items.at(row) : QSharedPointer<TCateLibMode>();
}

TLibTableViewCell *LibItemListViewController::cellAt(int index) const
{
    // The item index is mapped to its table row first, since a subclass's table may hold rows
    // without items.
    return m_table ? qobject_cast<TLibTableViewCell *>(m_table->cellForRow(rowForItemIndex(index))) : nullptr;
}

int LibItemListViewController::numberOfRows(TableView *)
{
    return int(m_items.size());
}

int LibItemListViewController::heightForRow(TableView *, int)
{
    return m_rowHeight;
}

QString LibItemListViewController::keyForRow(TableView *, int row)
{
    return m_keys.value(itemIndexForRow(row));
}

TableViewCell *LibItemListViewController::cellForRow(TableView *table, int row)
{
    // The reuse identifier must match the one given to new cells below, or cells are never reused.
    auto *cell = qobject_cast<TLibTableViewCell *>(table->dequeueReusableCell(QStringLiteral("ShoWLibaryView")));
    if (!cell)
        cell = new TLibTableViewCell(QStringLiteral("ShoWLibaryView"),
                                     QRect(0, 0, table->viewport()->width(), m_rowHeight), this);
    const int index = itemIndexForRow(row);
    const QSharedPointer<TCateLibMode> item = itemAt(index);
    if (!item)
        return cell;
    // isDowning is taken from the runner on every fill, so a record replaced by a new answer still
    // shows a running download.
    item->isDowning = m_downloads && m_downloads->isRunning(item->libId);
    fillCell(cell, *item, index);
    if (item->isDowning) {
        // When there is no progress yet, the ring stays as fillCell left it.
        if (const auto progress = m_downloads->progress(item->libId))
            cell->SetDownExpecteToRead(float(progress->expected), float(progress->received));
    }
    return cell;
}

void LibItemListViewController::fillCell(TLibTableViewCell *cell, TCateLibMode &item, int row)
{
    cell->SetShowWithMode(item, QString::number(row), row);
    cell->SetCellDownStatus(item);
}

void LibItemListViewController::downloadProgressed(const QString &libId, qint64 received, qint64 expected)
{
    if (!m_table)
        return;
    // Only rows in view get the new progress; the others pick it up from the runner when
    // cellForRow fills them.
    for (const int row : m_table->visibleRows()) {
        const QSharedPointer<TCateLibMode> item = itemAt(itemIndexForRow(row));
        if (item && item->libId.text() == libId) {
            if (auto *cell = qobject_cast<TLibTableViewCell *>(m_table->cellForRow(row)))
                cell->SetDownExpecteToRead(float(expected), float(received));
        }
    }
}

void LibItemListViewController::didSelectRow(TableView *, int row)
{
    const QSharedPointer<TCateLibMode> item = itemAt(itemIndexForRow(row));
    if (!item)
        return;
    if (LibraryFiles::isDownloaded(*item))
        LocalPlayer(item);
    else
        OnLine(item);
}

void LibItemListViewController::LocalPlayer(const QSharedPointer<TCateLibMode> &item)
{
    m_opener->open(LibItemOpening::local(*item, LibraryFiles::localPath(*item), opensHtmlFromFile()));
}

void LibItemListViewController::OnLine(const QSharedPointer<TCateLibMode> &item)
{
    m_opener->open(LibItemOpening::online(*item));
}

void LibItemListViewController::CollectionLib(int row, bool favour)
{
    const QSharedPointer<TCateLibMode> item = itemAt(row);
    if (!item)
        return;
    // The shared record is changed in place, so every list holding this same record sees the new
    // favour.
    item->isFavoured = favour ? QStringLiteral("1") : QStringLiteral("0");
    shareSaveTreasury->SaveFavor(item, favour);
}

void LibItemListViewController::DownLoadLib(int row)
{
    const QSharedPointer<TCateLibMode> item = itemAt(row);
    if (!item)
        return;
    // With refusesSecondDownload true, a second press while the item is downloading does nothing.
    if (refusesSecondDownload() && m_downloads->isRunning(item->libId))
        return;
    // The downloads count what is on the device or on its way: an item whose
    // download could not start does not join them.
    if (!downloadFileURL(item, row) || !addsToDownloads())
        return;
    shareSaveTreasury->SaveDownLoad(item);
    // When downloadFileURL opened an existing file instead, the store still records it, but
    // nothing joins m_joinedDownloads, so no failure can drop that record later.
    if (m_downloads->isRunning(item->libId))
        m_joinedDownloads.insert(item->libId, item);
}

bool LibItemListViewController::downloadFileURL(const QSharedPointer<TCateLibMode> &item, int row)
{
    if (opensFileAlreadyThere() && LibraryFiles::isDownloaded(*item)) {
        m_opener->open(LibItemOpening::alreadyDownloaded(*item, LibraryFiles::localPath(*item)));
        return true;
    }
    if (!m_downloads->start(item))
        return false;
    // After a reload the row may show another item, so the cell is updated only while it still
    // shows this one.
    if (TLibTableViewCell *cell = cellAt(row); cell && itemAt(row) == item)
        cell->SetCellDownStatus(*item);
    return true;
}

void LibItemListViewController::downloadFinished(const QString &libId, bool ok)
{
    // take removes the entry whether the download succeeded or not, so the hash holds only running
    // downloads.
    const QSharedPointer<TCateLibMode> joined = m_joinedDownloads.take(libId);
    // A failed download's store record is dropped only when no earlier file is still on the
    // device.
    if (!ok && joined && !LibraryFiles::isDownloaded(*joined))
        shareSaveTreasury->dropDownLoad(joined);
    // A full reload lets the finished row lose its ring and show its new state.
    if (m_table)
        m_table->reloadData();
}

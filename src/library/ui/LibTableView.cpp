/*
 * Scrolls a list of equally tall rows while keeping widgets only for the rows in view. reloadData
 * asks the data source for the count, recycles every visible cell and calls layoutCells, which
 * works out the visible range from the scroll offset, recycles cells that left it and asks the
 * source for cells for new rows. A cell sits either in m_visible by row or in m_reusable;
 * discardCells deletes both lists when the row height or the width changes. A press and a release
 * on the same row within the drag distance select that row.
 */
#include "library/ui/LibTableView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

LibTableView::LibTableView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport paints white behind the cells and where no cell is.
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
}

LibTableView::~LibTableView() = default;

void LibTableView::setDataSource(LibTableViewDataSource *dataSource)
{
    // m_dataSource.get() may later give null; every use below checks it.
    m_dataSource.set(dataSource);
}

void LibTableView::setRowHeight(int height)
{
    // Heights below 1 become 1, which also keeps the divisions by m_rowHeight in rowAt and
    // layoutCells away from zero.
    if (std::max(1, height) == m_rowHeight)
        return;
    m_rowHeight = std::max(1, height);
    discardCells(); // cells are laid out for one height
    reloadData();
}

void LibTableView::reloadData()
{
    LibTableViewDataSource *source = m_dataSource.get();
    // A negative count from the source counts as zero rows.
    m_count = source ? std::max(0, source->numberOfRows(this)) : 0;
    // Every visible cell goes back to the pool, so layoutCells asks the source again for each row
    // in view.
    const auto visible = m_visible;
    m_visible.clear();
    for (const QPointer<QWidget> &cell : visible)
        recycle(cell);
    updateScrollRange();
    layoutCells();
}

void LibTableView::recycle(QWidget *cell)
{
    if (!cell)
        return;
    cell->hide();
    m_reusable.append(cell);
}

QWidget *LibTableView::dequeueReusableCell()
{
    while (!m_reusable.isEmpty()) {
        QPointer<QWidget> cell = m_reusable.takeLast();
        if (cell)
            return cell;
    }
    return nullptr;
}

QWidget *LibTableView::cellForRow(int row) const
{
    return m_visible.value(row);
}

int LibTableView::rowAt(int y) const
{
    // Example: with rows 50 high and a scroll of 120, y 40 gives 160 / 50 = row 3; y above the
    // viewport or past the last row gives -1.
    const int row = (y + verticalScrollBar()->value()) / m_rowHeight;
    return y < 0 || row >= m_count ? -1 : row;
}

QRect LibTableView::rectForRow(int row) const
{
    return QRect(0, row * m_rowHeight - verticalScrollBar()->value(), viewport()->width(), m_rowHeight);
}

void LibTableView::scrollToRow(int row)
{
    verticalScrollBar()->setValue(row * m_rowHeight);
}

void LibTableView::updateScrollRange()
{
    // Computed in 64 bits because the count times the height can exceed int; the maximum is
    // clamped back into int range.
    const qint64 content = qint64(m_count) * m_rowHeight;
    const int max = int(std::clamp<qint64>(content - viewport()->height(), 0, std::numeric_limits<int>::max()));
    verticalScrollBar()->setRange(0, max);
    verticalScrollBar()->setPageStep(viewport()->height());
    // One arrow step scrolls half a row, and at least one pixel.
    verticalScrollBar()->setSingleStep(std::max(1, m_rowHeight / 2));
}

void LibTableView::layoutCells()
{
    // Guards against a nested call while cells are being made and placed.
    if (m_laying)
        return;
    m_laying = true;
    const int offset = verticalScrollBar()->value();
    // Example: rows 50 high, offset 120, viewport 300: first is 2 and last is min(count - 1, 419 /
    // 50 = 8).
    const int first = m_count == 0 ? 0 : offset / m_rowHeight;
    const int last = m_count == 0 ? -1 : std::min(m_count - 1, (offset + viewport()->height() - 1) / m_rowHeight);

    // Rows that left the view give their cells back first, so that the
    // rows coming in can take them.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        // Entries whose widget was deleted elsewhere (a null QPointer) are removed here too.
        if (!it.value() || it.key() < first || it.key() > last) {
            recycle(it.value());
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    LibTableViewDataSource *source = m_dataSource.get();
    for (int row = first; row <= last && source; ++row) {
        QPointer<QWidget> cell = m_visible.value(row);
        if (!cell) {
            cell = source->cellForRow(this, row);
            // A row for which the source gives no cell stays empty.
            if (!cell)
                continue;
            // A cell the source took back through dequeueReusableCell must not stay in the pool
            // while it is in view.
            m_reusable.removeAll(cell);
            // Reparenting to the viewport clips the cell to it and makes the viewport own it.
            if (cell->parentWidget() != viewport())
                cell->setParent(viewport());
            m_visible.insert(row, cell);
        }
        // Every cell in view is placed again on each layout, because the offset may have changed.
        cell->setGeometry(0, row * m_rowHeight - offset, viewport()->width(), m_rowHeight);
        cell->show();
    }
    m_laying = false;
}

void LibTableView::scrollContentsBy(int dx, int dy)
{
    // The cells in view move with the pixels already drawn; only the rows
    // that come into view are made and painted.
    viewport()->scroll(dx, dy);
    // layoutCells then places every cell at the new offset and fills the rows that came in.
    layoutCells();
}

void LibTableView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // m_cellWidth starts at -1, so the first resize always discards and reloads.
    if (viewport()->width() != m_cellWidth) {
        // Cells are laid out for one width: a new width takes new cells.
        m_cellWidth = viewport()->width();
        discardCells();
        reloadData();
        return;
    }
    // A change of height only keeps the cells and updates the range and the rows in view.
    updateScrollRange();
    layoutCells();
}

void LibTableView::discardCells()
{
    // A cell already deleted elsewhere gives null here, and deleting null does nothing.
    for (const QPointer<QWidget> &cell : std::as_const(m_visible))
        delete cell.data();
    for (const QPointer<QWidget> &cell : std::as_const(m_reusable))
        delete cell.data();
    m_visible.clear();
    m_reusable.clear();
}

void LibTableView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    // Only the press position and row are kept; selection waits for the release.
    m_pressPos = event->position().toPoint();
    m_pressedRow = rowAt(m_pressPos.y());
}

void LibTableView::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = m_pressedRow;
    m_pressedRow = -1;
    // m_pressedRow is reset before any return, so a release without a left press on a row selects
    // nothing.
    if (event->button() != Qt::LeftButton || row < 0)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    // A move beyond the drag distance counts as a scroll, not a tap, and the release must also
    // land on the pressed row.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() > QApplication::startDragDistance() ||
        rowAt(event->position().toPoint().y()) != row)
        return;
    // The signal is emitted first, then the data source's didSelectRow.
    Q_EMIT rowSelected(row);
    if (LibTableViewDataSource *source = m_dataSource.get())
        source->didSelectRow(this, row);
}

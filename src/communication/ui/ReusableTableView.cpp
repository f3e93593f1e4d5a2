/*
 * Shows a vertical list that makes row widgets only for rows near the view and reuses hidden ones
 * by identifier. Row heights from the data source are summed into m_offsets: entry r is the top of
 * row r and the last entry is the total height. layoutCells searches these offsets to find the
 * rows in view plus a screen on either side, recycles other widgets into m_pool, and asks the data
 * source only for rows that have no widget yet. The scroll bar value is the content offset, and
 * drags seen through an application-wide event filter move it.
 */
#include "communication/ui/ReusableTableView.h"

#include "platform/ui/InputGate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <algorithm>
#include <cmath>

namespace {
// The dynamic property on each cell that holds its reuse identifier.
const char *const kIdentifier = "reuseIdentifier";
}

ReusableTableView::ReusableTableView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Like a phone's list: no bar takes room from the rows.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    // Drags that start on a row's widgets reach those widgets, not the
    // viewport: watch the application's input and keep what lands here.
    qApp->installEventFilter(this);
}

ReusableTableView::~ReusableTableView()
{
    // The application object may already be gone during shutdown.
    if (qApp)
        qApp->removeEventFilter(this);
}

void ReusableTableView::setDataSource(ReusableTableViewDataSource *dataSource)
{
    m_dataSource.set(dataSource);
}

void ReusableTableView::setReuseIdentifier(QWidget *cell, const QString &identifier)
{
    cell->setProperty(kIdentifier, identifier);
}

QWidget *ReusableTableView::dequeueReusableCell(const QString &identifier)
{
    QList<QPointer<QWidget>> &pool = m_pool[identifier];
    // Pool entries are QPointers, so cells deleted while pooled come back null and are dropped;
    // nullptr tells the data source to make a new cell.
    while (!pool.isEmpty()) {
        QPointer<QWidget> cell = pool.takeLast();
        if (cell)
            return cell;
    }
    return nullptr;
}

void ReusableTableView::reloadData()
{
    const RowPlaces before = rowPlaces();
    // Every shown row is recycled, so its cell goes back to the pool instead of staying at its old
    // row.
    const QList<int> rows = m_visible.keys();
    for (int row : rows)
        recycle(row);
    // Keeping only offset 0 makes layOutRowsFrom(0) ask for every row's height again.
    m_offsets.resize(1);
    layOutRowsFrom(0);
    RowPlacesCheck::report(this, before, rowPlaces());
}

void ReusableTableView::appendRows()
{
    ReusableTableViewDataSource *source = m_dataSource.get();
    const int count = source ? std::max(0, source->numberOfRows(this)) : 0;
    const int known = numberOfRows();
    // Fewer rows than known means rows went away, so the kept offsets cannot be trusted and
    // everything is rebuilt.
    if (count < known) {
        reloadData();
        return;
    }
    const RowPlaces before = rowPlaces();
    // Only the new rows' heights are asked; earlier offsets and visible cells stay. With known 10
    // and count 15, rows 10 to 14 fill m_offsets[11] to m_offsets[15].
    layOutRowsFrom(known);
    RowPlacesCheck::report(this, before, rowPlaces());
}

void ReusableTableView::whenStill(const QObject *context, std::function<void()> change)
{
    InputGate::whenStill(this, context, std::move(change));
}

RowPlaces ReusableTableView::rowPlaces() const
{
    RowPlaces places;
    const int top = contentOffset();
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
        const QRect row = rectForRow(it.key()).translated(0, -top).toAlignedRect();
        if (!it.value().isEmpty() && row.intersects(viewport()->rect()))
            places.append({it.value(), row});
    }
    return places;
}

void ReusableTableView::layOutRowsFrom(int known)
{
    ReusableTableViewDataSource *source = m_dataSource.get();
    const int count = source ? std::max(0, source->numberOfRows(this)) : 0;
    m_offsets.resize(count + 1);
    m_offsets[0] = 0;
    for (int row = known; row < count; ++row)
        m_offsets[row + 1] = m_offsets[row] + std::max(0.0, source->heightForRow(this, row));
    updateScrollRange();
    layoutCells();
}

QRectF ReusableTableView::rectForRow(int row) const
{
    if (row < 0 || row >= numberOfRows())
        return {};
    // Rows out of range give an empty rect; otherwise the rect spans the viewport width from the
    // row's top offset to the next one.
    return QRectF(0, m_offsets.at(row), viewport()->width(), m_offsets.at(row + 1) - m_offsets.at(row));
}

QWidget *ReusableTableView::cellForRow(int row) const
{
    return m_visible.value(row);
}

int ReusableTableView::rowForCell(const QWidget *cell) const
{
    for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it)
        if (it.value() == cell)
            return it.key();
    return -1;
}

QList<QWidget *> ReusableTableView::visibleCells() const
{
    QList<QWidget *> cells;
    for (const QPointer<QWidget> &cell : m_visible)
        if (cell)
            cells.append(cell);
    return cells;
}

int ReusableTableView::contentOffset() const
{
    return verticalScrollBar()->value();
}

void ReusableTableView::setContentOffset(int y)
{
    verticalScrollBar()->setValue(y);
}

void ReusableTableView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutCells();
}

void ReusableTableView::scrollContentsBy(int, int)
{
    layoutCells();
}

void ReusableTableView::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    const int page = viewport()->height();
    bar->setPageStep(page);
    // Example: content 1000.4 high with a 600 viewport gives ceil 1001 and a range of 0 to 401;
    // content shorter than the page gives a range of 0 to 0.
    bar->setRange(0, std::max(0, int(std::ceil(contentHeight())) - page));
}

void ReusableTableView::recycle(int row)
{
    m_keys.remove(row);
    // take() removes the entry even when its widget was deleted; a null cell has nothing to pool.
    QPointer<QWidget> cell = m_visible.take(row);
    if (!cell)
        return;
    cell->hide();
    // Pooled under the identifier given by setReuseIdentifier, hidden but still parented to the
    // viewport.
    m_pool[cell->property(kIdentifier).toString()].append(cell);
}

void ReusableTableView::layoutCells()
{
    ReusableTableViewDataSource *source = m_dataSource.get();
    // m_inLayout stops reentry, since the geometry and show calls below can lead back here through
    // resize or scroll handling.
    if (m_inLayout || !source)
        return;
    m_inLayout = true;
    const int top = contentOffset();
    const int page = std::max(1, viewport()->height());
    // The rows in view and a screen either side.
    const double from = top - page, to = top + 2.0 * page;
    // upper_bound finds the first top greater than from, and the row before it contains from.
    // Offsets 0, 50, 100, 150 with top 200 and page 100 give from 100, a match at index 3 and
    // firstRow 2.
    const auto first = std::upper_bound(m_offsets.cbegin(), m_offsets.cend(), from);
    const int firstRow = std::max(0, int(first - m_offsets.cbegin()) - 1);
    int lastRow = firstRow;
    while (lastRow < numberOfRows() && m_offsets.at(lastRow) < to)
        ++lastRow;

    const QList<int> shown = m_visible.keys();
    for (int row : shown)
        if (row < firstRow || row >= lastRow || !m_visible.value(row))
            recycle(row);
    const int width = viewport()->width();
    for (int row = firstRow; row < lastRow; ++row) {
        const int y = int(std::lround(m_offsets.at(row))) - top;
        // Rounding top and bottom separately makes neighbouring rows meet exactly, without gap or
        // overlap, though the offsets are fractional.
        const int height = int(std::lround(m_offsets.at(row + 1))) - int(std::lround(m_offsets.at(row)));
        QPointer<QWidget> cell = m_visible.value(row);
        if (!cell) {
            // A null cell leaves the row empty; it is asked for again on the next layout.
            cell = source->cellForRow(this, row);
            if (!cell)
                continue;
            if (cell->parentWidget() != viewport())
                cell->setParent(viewport());
            m_visible.insert(row, cell);
            // The key is stored when the cell is made and removed when it is recycled, so
            // rowPlaces covers only rows that have a cell.
            m_keys.insert(row, source->keyForRow(this, row));
            cell->setGeometry(0, y, width, height);
            cell->show();
        } else {
            cell->setGeometry(0, y, width, height);
        }
    }
    m_inLayout = false;
}

bool ReusableTableView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The filter returns false on every path, so events always reach their widgets; it only
    // watches them.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    // Only events on the viewport or on widgets inside it, the row cells, are tracked.
    if (w != viewport() && !viewport()->isAncestorOf(w))
        return false;
    auto *e = static_cast<QMouseEvent *>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
        if (e->button() == Qt::LeftButton) {
            m_pressed = true;
            m_dragging = false;
            m_pressAt = e->globalPosition();
            m_pressOffset = contentOffset();
        }
        return false;
    case QEvent::MouseMove:
        if (!m_pressed || !(e->buttons() & Qt::LeftButton))
            return false;
        // Dragging starts only after vertical movement beyond the platform's drag distance, so the
        // small shake of a tap does not scroll.
        if (!m_dragging &&
            std::abs(e->globalPosition().y() - m_pressAt.y()) > QGuiApplication::styleHints()->startDragDistance())
            m_dragging = true;
        if (m_dragging)
            setContentOffset(m_pressOffset - int(std::lround(e->globalPosition().y() - m_pressAt.y())));
        return false;
    default:
        // A release, or any other tracked event, ends the gesture.
        m_pressed = m_dragging = false;
        return false;
    }
}

/*
 * Lays out a tall list of rows by their tops and keeps a cell only for the rows in view.
 * reloadData rebuilds the tops from the data source. layoutCells sends rows that left the view to
 * the pool, filed by reuse identifier, and asks the data source for rows that came in. Each scroll
 * moves the drawn content and lays the cells out again. The mouse handlers turn a press and drag
 * into scrolling, and a press and release on one row into the delegate's didSelectRow.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/InputGate.h"
#include "platform/ui/TableViewCell.h"

#include <QMouseEvent>
#include <QScrollBar>

namespace {
constexpr int kDragThreshold = 8;
}

TableView::TableView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Like the phone's tables: no bar beside the rows (the wheel, a drag and
    // the bar's value still scroll them).
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    verticalScrollBar()->setSingleStep(20);
}

TableView::~TableView() = default;

TableViewCell *TableView::dequeueReusableCell(const QString &reuseIdentifier)
{
    auto it = m_pool.find(reuseIdentifier);
    if (it == m_pool.end() || it->isEmpty())
        return nullptr;
    return it->takeLast();
}

void TableView::reloadData()
{
    const RowPlaces before = rowPlaces();
    // Last row first: the pool hands the cells out again from its end, so
    // each row takes back the cell it had, shown all along (a press on a
    // control in it holds). Those no row takes back are hidden after.
    const QList<int> shown = m_visible.keys();
    // Rows 3, 4 and 5 in view go into the pool as c5, c4, c3; layout asks for row 3 first, and a
    // source that dequeues gets c3 from takeLast.
    for (auto it = shown.crbegin(); it != shown.crend(); ++it)
        recycle(*it, false);
    m_tops = {0};
    TableViewDataSource *source = m_dataSource.get();
    const int rows = source ? std::max(0, source->numberOfRows(this)) : 0;
    m_tops.reserve(rows + 1);
    // Each top is the previous one plus the row's height, with a negative height counting as zero:
    // heights 44 and 60 give tops 0, 44 and 104.
    for (int row = 0; row < rows; ++row)
        m_tops.append(m_tops.last() + std::max(0, source->heightForRow(this, row)));
    updateScrollRange();
    layoutCells();
    for (const QList<TableViewCell *> &pool : std::as_const(m_pool))
        for (TableViewCell *cell : pool)
            cell->hide();
    RowPlacesCheck::report(this, before, rowPlaces());
}

void TableView::whenStill(const QObject *context, std::function<void()> change)
{
    InputGate::whenStill(this, context, std::move(change));
}

RowPlaces TableView::rowPlaces() const
{
    RowPlaces places;
    const int offset = contentOffset();
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
        const int row = it.key();
        // Only rows whose data source gave a key are listed, and only while the tops still reach
        // that row. Places are in viewport coordinates, shifted by the scroll offset.
        if (!it.value().isEmpty() && row + 1 < m_tops.size())
            places.append(
                {it.value(), QRect(0, m_tops[row] - offset, viewport()->width(), m_tops[row + 1] - m_tops[row])});
    }
    return places;
}

int TableView::rowForCell(const TableViewCell *cell) const
{
    for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it)
        if (it.value() == cell)
            return it.key();
    return -1;
}

QRect TableView::rectForRow(int row) const
{
    if (row < 0 || row >= numberOfRows())
        return {};
    return QRect(0, m_tops[row], viewport()->width(), m_tops[row + 1] - m_tops[row]);
}

int TableView::contentOffset() const
{
    return verticalScrollBar()->value();
}

void TableView::setContentOffset(int y)
{
    verticalScrollBar()->setValue(y);
}

void TableView::scrollContentsBy(int dx, int dy)
{
    // The cells in view move with what is drawn already; only rows that
    // come into view are painted.
    viewport()->scroll(dx, dy);
    layoutCells();
    Q_EMIT scrolled(contentOffset());
}

void TableView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    for (auto it = m_visible.cbegin(); it != m_visible.cend(); ++it)
        it.value()->resize(viewport()->width(), it.value()->height());
    layoutCells();
}

void TableView::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // Content 1000 pixels high in a view 400 high scrolls from 0 to 600; content shorter than the
    // view gives a range of 0 to 0.
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

int TableView::rowAt(int contentY) const
{
    if (contentY < 0 || contentY >= contentHeight())
        return -1;
    // The last top not after contentY.
    const auto it = std::upper_bound(m_tops.cbegin(), m_tops.cend(), contentY);
    return int(it - m_tops.cbegin()) - 1;
}

void TableView::recycle(int row, bool hide)
{
    m_keys.remove(row);
    TableViewCell *cell = m_visible.take(row);
    if (!cell)
        return;
    // With hide false the cell stays shown, and reloadData hides it afterwards if no row takes it
    // back.
    if (hide)
        cell->hide();
    cell->prepareForReuse();
    m_pool[cell->reuseIdentifier()].append(cell);
}

void TableView::layoutCells()
{
    // A call made while a layout runs returns at once, so the maps are not changed under the loops
    // below.
    if (m_inLayout)
        return;
    m_inLayout = true;
    const int offset = contentOffset();
    const int first = rowAt(std::max(0, offset));
    int last = rowAt(std::min(contentHeight() - 1, offset + viewport()->height() - 1));
    // An empty table gives -1 for the first row; last is then set to -1 too, so every cell in view
    // is recycled and no row is asked for.
    if (first < 0)
        last = -1;
    for (int row : m_visible.keys()) {
        if (row < first || row > last)
            recycle(row);
    }
    TableViewDataSource *source = m_dataSource.get();
    for (int row = first; source && row >= 0 && row <= last; ++row) {
        TableViewCell *cell = m_visible.value(row);
        if (!cell) {
            cell = source->cellForRow(this, row);
            if (!cell)
                continue;
            // A cell the source made anew, or took from the pool.
            for (auto &list : m_pool)
                list.removeAll(cell);
            if (cell->parentWidget() != viewport())
                cell->setParent(viewport());
            m_visible.insert(row, cell);
            m_keys.insert(row, source->keyForRow(this, row));
        }
        cell->setGeometry(0, m_tops[row] - offset, viewport()->width(), m_tops[row + 1] - m_tops[row]);
        cell->show();
    }
    m_inLayout = false;
}

void TableView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressPos = event->position().toPoint();
    m_pressOffset = contentOffset();
    event->accept();
}

void TableView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const int dy = event->position().toPoint().y() - m_pressPos.y();
    // Once the pointer has moved 8 pixels up or down, the press stays a drag. From offset 100,
    // moving down 30 sets the offset to 70, and the scroll bar keeps that value within its range.
    if (!m_dragging && std::abs(dy) >= kDragThreshold)
        m_dragging = true;
    if (m_dragging)
        setContentOffset(m_pressOffset - dy);
    event->accept();
}

void TableView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    event->accept();
    if (m_dragging) {
        m_dragging = false;
        return;
    }
    // Both points are taken in content coordinates, so a tap counts only when the press and the
    // release fall on the same row.
    const int pressRow = rowAt(m_pressPos.y() + m_pressOffset);
    const int row = rowAt(event->position().toPoint().y() + contentOffset());
    if (row >= 0 && row == pressRow) {
        if (TableViewDelegate *delegate = m_delegate.get())
            delegate->didSelectRow(this, row);
    }
}

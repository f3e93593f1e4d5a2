/*
 * A scrolling grid that makes tile widgets only when they are needed. relayout sizes the content
 * widget to the layout's height and places the tiles already made. makeCellsInView then makes the
 * tiles from a screen above the view to a screen below it; it runs after each scroll, resize or
 * reload. m_cells holds guarded pointers, null for a tile not yet made, and m_keys holds the key
 * of each made tile. rowPlaces, taken before and after a reload, reports which keys sit where.
 * Tiles ignore the mouse, so the content's filter receives presses and releases and emits a tap
 * when both land on one tile without a drag.
 */
#include "administration/ui/TileGridView.h"

#include "platform/ui/InputGate.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QtMath>
#include <algorithm>

namespace {
// How far a finger may move between press and release and still tap.
constexpr int kTapSlop = 10;
} // namespace

TileGridView::TileGridView(QWidget *parent) : QScrollArea(parent), m_content(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content's size comes from relayout, which uses the layout's height, not from the
    // viewport.
    setWidgetResizable(false);
    m_content->setObjectName(QStringLiteral("gridContent"));
    // The filter routes the content's presses and releases to eventFilter; the tiles themselves
    // let mouse events through.
    m_content->installEventFilter(this);
    setWidget(m_content);
    // Each scroll step makes any tiles that have just come within a screen of the view.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TileGridView::makeCellsInView);
}

TileGridView::~TileGridView() = default;

void TileGridView::setTileLayout(const TileGridLayout &layout)
{
    m_layout = layout;
    relayout();
}

void TileGridView::setBackgroundColor(const QColor &color)
{
    for (QWidget *widget : {viewport(), m_content}) {
        widget->setAutoFillBackground(true);
        QPalette pal = widget->palette();
        pal.setColor(QPalette::Window, color);
        widget->setPalette(pal);
    }
}

void TileGridView::reloadData(int count)
{
    // The places are taken before the old tiles are deleted, so the report can compare what was on
    // screen with what is there now.
    const RowPlaces before = rowPlaces();
    for (const QPointer<QWidget> &cell : std::as_const(m_cells))
        delete cell.data();
    m_cells.clear();
    m_keys.clear();
    // A press begun before the reload cannot become a tap on whatever new tile now has that index.
    m_pressed = -1;
    // A reply may list many thousands of records: widgets are made for the
    // tiles in view only.
    m_cells.resize(std::max(0, count));
    // The new entries are all null, so no tile exists until makeCellsInView or cellAt makes it; a
    // negative count gives an empty grid.
    m_keys.resize(m_cells.size());
    relayout();
    RowPlacesCheck::report(this, before, rowPlaces());
}

void TileGridView::whenStill(const QObject *context, std::function<void()> change)
{
    InputGate::whenStill(this, context, std::move(change));
}

RowPlaces TileGridView::rowPlaces() const
{
    RowPlaces places;
    // The rectangle of the viewport in content coordinates. Matching frames are moved back by its
    // top: with a scroll of 300, a frame at y 350 is reported at y 50.
    const QRect shown(QPoint(0, verticalScrollBar()->value()), viewport()->size());
    const int width = viewport()->width();
    for (int i = 0; i < m_cells.size(); ++i) {
        // Only tiles that have been made and carry a non-empty key are reported.
        if (!m_cells.at(i) || m_keys.value(i).isEmpty())
            continue;
        const QRect frame = m_layout.frame(width, i).toRect();
        if (frame.intersects(shown))
            places.append({m_keys.at(i), frame.translated(0, -shown.top())});
    }
    return places;
}

QWidget *TileGridView::makeCell(int index) const
{
    QWidget *cell = m_factory ? m_factory(index) : new QWidget;
    cell->setParent(m_content);
    // Taps reach the grid, which tells them apart from scrolling.
    cell->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QRectF frame = m_layout.frame(viewport()->width(), index);
    cell->setGeometry(frame.toRect());
    cell->show();
    // The const method writes the mutable lists, so that cellAt, which is const, can make a tile
    // on demand.
    m_cells[index] = cell;
    m_keys[index] = m_keyFactory ? m_keyFactory(index) : QString();
    return cell;
}

QWidget *TileGridView::cellAt(int index) const
{
    if (index < 0 || index >= m_cells.size())
        return nullptr;
    return m_cells.at(index) ? m_cells.at(index).data() : makeCell(index);
}

int TileGridView::madeCount() const
{
    // Guarded pointers go null when their widget is deleted, so a tile destroyed elsewhere counts
    // as not made.
    return int(std::count_if(m_cells.cbegin(), m_cells.cend(), [](const QPointer<QWidget> &c) { return !c.isNull(); }));
}

void TileGridView::makeCellsInView()
{
    // The rows from a screen above the view to a screen below it.
    const int width = viewport()->width();
    const int columns = std::max(1, m_layout.columns(width));
    // The minimum of 1 on columns and row height keeps the divisions below from dividing by zero.
    const double rowHeight = std::max(1.0, m_layout.itemSize.height() + m_layout.lineSpacing);
    const int top = verticalScrollBar()->value() - viewport()->height();
    const int bottom = verticalScrollBar()->value() + 2 * viewport()->height();
    // Example: viewport height 600, scroll 1000, top inset 0, row height 200, 3 columns. top is
    // 400 and bottom 2200, so rows 2 to 12 are in range, which is indices 6 up to 39 (capped at
    // the tile count). Near the top, a negative top is clamped to row 0.
    const int firstRow = std::max(0, int((top - m_layout.insets.top()) / rowHeight));
    const int lastRow = std::max(0, int((bottom - m_layout.insets.top()) / rowHeight) + 1);
    const qsizetype first = std::min<qsizetype>(m_cells.size(), qsizetype(firstRow) * columns);
    const qsizetype end = std::min<qsizetype>(m_cells.size(), (qsizetype(lastRow) + 1) * columns);
    for (qsizetype i = first; i < end; ++i) {
        if (!m_cells.at(i))
            makeCell(int(i));
    }
}

QRectF TileGridView::frameAt(int index) const
{
    return index >= 0 && index < m_cells.size() ? m_layout.frame(viewport()->width(), index) : QRectF();
}

void TileGridView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

void TileGridView::relayout()
{
    const int width = viewport()->width();
    for (int i = 0; i < m_cells.size(); ++i) {
        if (m_cells.at(i))
            m_cells.at(i)->setGeometry(m_layout.frame(width, i).toRect());
    }
    // Fractional heights are rounded up. The content is never shorter than the viewport, so the
    // background behind it is filled.
    const int height = qCeil(m_layout.contentHeight(width, int(m_cells.size())));
    m_content->resize(width, qMax(height, viewport()->height()));
    makeCellsInView();
}

int TileGridView::indexAt(const QPoint &contentPos) const
{
    const int width = viewport()->width();
    const int columns = std::max(1, m_layout.columns(width));
    const double rowHeight = std::max(1.0, m_layout.itemSize.height() + m_layout.lineSpacing);
    const int row = std::max(0, int((contentPos.y() - m_layout.insets.top()) / rowHeight));
    // The tiles of that row and its neighbours: the frames decide.
    const qsizetype first = std::min<qsizetype>(m_cells.size(), qsizetype(std::max(0, row - 1)) * columns);
    const qsizetype end = std::min<qsizetype>(m_cells.size(), (qsizetype(row) + 2) * columns);
    // A point in the spacing or the insets lies in no frame and gives -1.
    for (qsizetype i = first; i < end; ++i) {
        if (m_layout.frame(width, int(i)).contains(contentPos))
            return int(i);
    }
    return -1;
}

bool TileGridView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content) {
        // The second press of a quick double tap comes as a double click:
        // a tap of its own (the first may have been kept off).
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Any button other than the left clears the pressed index, so the release that follows
            // cannot tap.
            m_pressed = mouse->button() == Qt::LeftButton ? indexAt(mouse->position().toPoint()) : -1;
            m_pressAt = mouse->globalPosition().toPoint();
            // Consumed: the press goes no further than the grid.
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const int index = indexAt(mouse->position().toPoint());
            // Measured in global coordinates, so a scroll under the finger does not hide the
            // movement. Example: 6 right and 5 down gives 11, which is over 10, so it counts as a
            // drag.
            const bool dragged = (mouse->globalPosition().toPoint() - m_pressAt).manhattanLength() > kTapSlop;
            const bool tap = mouse->button() == Qt::LeftButton && index >= 0 && index == m_pressed && !dragged;
            m_pressed = -1;
            if (tap)
                Q_EMIT didSelectItem(index);
            return true;
        }
    }
    // All other events, and every event of other watched objects, take the base class path.
    return QScrollArea::eventFilter(watched, event);
}

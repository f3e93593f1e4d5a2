#include "administration/ui/TileGridView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QtMath>

namespace {
// How far a finger may move between press and release and still tap.
constexpr int kTapSlop = 10;
} // namespace

TileGridView::TileGridView(QWidget *parent) : QScrollArea(parent), m_content(new QWidget)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    m_content->setObjectName(QStringLiteral("gridContent"));
    m_content->installEventFilter(this);
    setWidget(m_content);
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
    for (const QPointer<QWidget> &cell : std::as_const(m_cells))
        delete cell.data();
    m_cells.clear();
    m_pressed = -1;
    for (int i = 0; i < count; ++i) {
        QWidget *cell = m_factory ? m_factory(i) : new QWidget;
        cell->setParent(m_content);
        // Taps reach the grid, which tells them apart from scrolling.
        cell->setAttribute(Qt::WA_TransparentForMouseEvents);
        cell->show();
        m_cells.append(cell);
    }
    relayout();
}

QWidget *TileGridView::cellAt(int index) const
{
    return index >= 0 && index < m_cells.size() ? m_cells.at(index).data() : nullptr;
}

QRectF TileGridView::frameAt(int index) const
{
    const QList<QRectF> frames = m_layout.frames(viewport()->width(), int(m_cells.size()));
    return index >= 0 && index < frames.size() ? frames.at(index) : QRectF();
}

void TileGridView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

void TileGridView::relayout()
{
    const int width = viewport()->width();
    const QList<QRectF> frames = m_layout.frames(width, int(m_cells.size()));
    for (int i = 0; i < m_cells.size(); ++i) {
        if (m_cells.at(i))
            m_cells.at(i)->setGeometry(frames.at(i).toRect());
    }
    const int height = qCeil(m_layout.contentHeight(width, int(m_cells.size())));
    m_content->resize(width, qMax(height, viewport()->height()));
}

int TileGridView::indexAt(const QPoint &contentPos) const
{
    const QList<QRectF> frames = m_layout.frames(viewport()->width(), int(m_cells.size()));
    for (int i = 0; i < frames.size(); ++i) {
        if (frames.at(i).contains(contentPos))
            return i;
    }
    return -1;
}

bool TileGridView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            m_pressed = mouse->button() == Qt::LeftButton ? indexAt(mouse->position().toPoint()) : -1;
            m_pressAt = mouse->globalPosition().toPoint();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const int index = indexAt(mouse->position().toPoint());
            const bool dragged = (mouse->globalPosition().toPoint() - m_pressAt).manhattanLength() > kTapSlop;
            const bool tap = mouse->button() == Qt::LeftButton && index >= 0 && index == m_pressed && !dragged;
            m_pressed = -1;
            if (tap)
                Q_EMIT didSelectItem(index);
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

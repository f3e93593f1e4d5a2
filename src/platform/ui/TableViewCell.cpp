/*
 * Paints a table row as an opaque white cell, marked opaque so that it fills its whole rect
 * itself. A grey separator runs along its bottom pixel row from 15 pixels in. For
 * DisclosureIndicator it adds a rounded chevron 20 pixels from the right edge, reaching 7 pixels
 * above and below the middle. setAccessoryType repaints only when the accessory changes.
 */
#include "platform/ui/TableViewCell.h"

#include <QPainter>

TableViewCell::TableViewCell(const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent), m_reuseIdentifier(reuseIdentifier)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TableViewCell::setAccessoryType(Accessory accessory)
{
    if (m_accessory == accessory)
        return;
    m_accessory = accessory;
    update();
}

void TableViewCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(200, 199, 204));
    p.drawLine(15, height() - 1, width(), height() - 1);
    if (m_accessory == Accessory::DisclosureIndicator) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(199, 199, 204), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const qreal x = width() - 20, y = height() / 2.0;
        p.drawPolyline(QPolygonF({QPointF(x - 4, y - 7), QPointF(x + 3, y), QPointF(x - 4, y + 7)}));
    }
}

// The pictures of the account pages: placeholder portrait, the icons of the
// phone and check-code fields.
#include "Artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace artwork {

namespace {

const QColor kGrey(150, 150, 150);

} // namespace

void drawSessionImages(const QString &dir)
{
    // Placeholder portrait: a coral disc with a white head and shoulders.
    draw(dir, QStringLiteral("But_PerCenter.png"), 120, 120, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kCoral);
        p.drawEllipse(QRectF(2, 2, 116, 116));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(40, 22, 40, 40));
        QPainterPath body;
        body.moveTo(22, 100);
        body.cubicTo(24, 70, 96, 70, 98, 100);
        body.closeSubpath();
        p.drawPath(body);
    });

    // Phone-number field: a grey handset outline.
    draw(dir, QStringLiteral("Pic_pac.png"), 60, 60, [](QPainter &p) {
        p.setPen(QPen(kGrey, 4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(17, 6, 26, 48), 5, 5);
        p.drawLine(QPointF(26, 46), QPointF(34, 46));
    });

    // Check-code field: a grey envelope.
    draw(dir, QStringLiteral("Pic_phone.png"), 60, 60, [](QPainter &p) {
        p.setPen(pen(kGrey, 4));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(8, 15, 44, 30));
        p.drawPolyline(QPolygonF({QPointF(8, 15), QPointF(30, 33), QPointF(52, 15)}));
    });
}

} // namespace artwork

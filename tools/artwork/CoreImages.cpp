// The shared pictures of the app's core: navigation buttons, chooser check
// marks, the play mark of video thumbnails.
#include "Artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace artwork {

void drawCoreImages(const QString &dir)
{
    // Back: a white chevron pointing left.
    draw(dir, QStringLiteral("NavBtn_back.png"), 40, 40, [](QPainter &p) {
        p.setPen(pen(Qt::white, 5));
        p.drawPolyline(QPolygonF({QPointF(26, 6), QPointF(12, 20), QPointF(26, 34)}));
    });

    // New: a white plus.
    draw(dir, QStringLiteral("NavBtn_new.png"), 40, 40, [](QPainter &p) {
        p.setPen(pen(Qt::white, 5));
        p.drawLine(QPointF(20, 6), QPointF(20, 34));
        p.drawLine(QPointF(6, 20), QPointF(34, 20));
    });

    // Delete: a white bin with a lid.
    draw(dir, QStringLiteral("But_Delete.png"), 40, 40, [](QPainter &p) {
        p.setPen(pen(Qt::white, 3.5));
        p.drawLine(QPointF(7, 10), QPointF(33, 10));
        p.drawLine(QPointF(16, 10), QPointF(17, 5));
        p.drawLine(QPointF(17, 5), QPointF(23, 5));
        p.drawLine(QPointF(23, 5), QPointF(24, 10));
        QPainterPath bin;
        bin.moveTo(10, 13);
        bin.lineTo(12, 35);
        bin.lineTo(28, 35);
        bin.lineTo(30, 13);
        p.drawPath(bin);
        p.drawLine(QPointF(17, 17), QPointF(17.5, 30));
        p.drawLine(QPointF(23, 17), QPointF(22.5, 30));
    });

    // Chooser rows: a coral disc with a white tick, and an empty grey ring.
    draw(dir, QStringLiteral("Btn_yes.png"), 44, 44, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kCoral);
        p.drawEllipse(QRectF(3, 3, 38, 38));
        p.setPen(pen(Qt::white, 4.5));
        p.drawPolyline(QPolygonF({QPointF(12, 23), QPointF(19, 30), QPointF(32, 15)}));
    });
    draw(dir, QStringLiteral("Btn_no.png"), 44, 44, [](QPainter &p) {
        p.setPen(QPen(QColor(180, 180, 180), 3));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(4.5, 4.5, 35, 35));
    });

    // Play mark over video thumbnails: a translucent dark disc, white ring
    // and triangle.
    draw(dir, QStringLiteral("movie_thumb.png"), 120, 120, [](QPainter &p) {
        p.setPen(QPen(Qt::white, 6));
        p.setBrush(QColor(0, 0, 0, 110));
        p.drawEllipse(QRectF(6, 6, 108, 108));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(47, 34), QPointF(47, 86), QPointF(88, 60)}));
    });
}

} // namespace artwork

// The check marks of the answer exchange's choosers and cells.
#include "Artwork.h"

#include <QPainter>

namespace artwork {

void drawAnswerImages(const QString &dir)
{
    const QColor green(143, 195, 31);

    // Ticked: a green disc with a white tick.
    draw(dir, QStringLiteral("check-on.png"), 50, 50, [&](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        p.drawEllipse(QRectF(3, 3, 44, 44));
        p.setPen(pen(Qt::white, 5));
        p.drawPolyline(QPolygonF({QPointF(14, 26), QPointF(22, 34), QPointF(37, 17)}));
    });

    // Not ticked: an empty grey ring.
    draw(dir, QStringLiteral("check-off.png"), 50, 50, [](QPainter &p) {
        p.setPen(pen(QColor(170, 170, 170), 3.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(4, 4, 42, 42));
    });

    // A row not chosen yet: a light ring on a faint white disc.
    draw(dir, QStringLiteral("remarkCell_unSelect.png"), 50, 50, [](QPainter &p) {
        p.setPen(pen(QColor(210, 210, 210), 3));
        p.setBrush(QColor(255, 255, 255, 120));
        p.drawEllipse(QRectF(4, 4, 42, 42));
    });
}

} // namespace artwork

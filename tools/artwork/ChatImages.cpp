// The pictures of the chat screens: the stand-in portrait of a child
// without a photo.
#include "Artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace artwork {

void drawChatImages(const QString &dir)
{
    // A child's head and shoulders in white on a soft coral tile.
    draw(dir, QStringLiteral("icon02.png"), 120, 120, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kCoral.lighter(125));
        p.drawRoundedRect(QRectF(0, 0, 120, 120), 18, 18);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(38, 22, 44, 44));
        QPainterPath body;
        body.moveTo(18, 120);
        body.cubicTo(18, 82, 102, 82, 102, 120);
        p.drawPath(body);
        p.setBrush(kCoral.lighter(125));
        p.drawEllipse(QRectF(50, 40, 6, 6));
        p.drawEllipse(QRectF(64, 40, 6, 6));
        p.setPen(pen(kCoral.lighter(125), 3));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(51, 44, 18, 12), 200 * 16, 140 * 16);
    });
}

} // namespace artwork

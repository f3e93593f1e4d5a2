#include "ImKitIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace ImKitIcons {

namespace {

QPen line(const QColor &color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

QPixmap icon(Icon which, int side, const QColor &color)
{
    // Allocated at twice the side and then marked as ratio 2, so the painter works in logical
    // units: side 22 gives a 44 × 44 pixmap that is drawn as 22 × 22.
    QPixmap pm(side * 2, side * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Side 22 gives a scale of 0.55, so the grid point (20, 20) lands at (11, 11) in logical
    // units.
    p.scale(side / 40.0, side / 40.0); // drawn on a 40 × 40 grid
    p.setPen(line(color, 2.6));
    p.setBrush(Qt::NoBrush);
    switch (which) {
    case Icon::Microphone:
        p.drawEllipse(QRectF(2, 2, 36, 36));
        p.drawRoundedRect(QRectF(16, 9, 8, 14), 4, 4);
        // Arc angles are in sixteenths of a degree, counter-clockwise from three o'clock, so 200°
        // to 340° traces the lower curve beneath the capsule.
        p.drawArc(QRectF(12, 13, 16, 14), 200 * 16, 140 * 16);
        p.drawLine(QPointF(20, 27), QPointF(20, 31));
        break;
    case Icon::Keyboard:
        p.drawEllipse(QRectF(2, 2, 36, 36));
        p.drawRoundedRect(QRectF(9, 13, 22, 14), 2, 2);
        // Draws four key dots, at x = 12, 17, 22 and 27.
        for (int x = 12; x <= 27; x += 5)
            p.drawPoint(QPointF(x, 18));
        p.drawLine(QPointF(14, 23), QPointF(26, 23));
        break;
    case Icon::Emoji:
        p.drawEllipse(QRectF(2, 2, 36, 36));
        p.drawPoint(QPointF(14, 16));
        p.drawPoint(QPointF(26, 16));
        p.drawArc(QRectF(12, 16, 16, 12), 200 * 16, 140 * 16);
        break;
    case Icon::Plus:
        p.drawEllipse(QRectF(2, 2, 36, 36));
        p.drawLine(QPointF(20, 11), QPointF(20, 29));
        p.drawLine(QPointF(11, 20), QPointF(29, 20));
        break;
    case Icon::Album: {
        p.drawRoundedRect(QRectF(5, 8, 30, 24), 3, 3);
        p.drawEllipse(QRectF(11, 13, 5, 5));
        QPainterPath hills;
        hills.moveTo(7, 30);
        hills.lineTo(16, 21);
        hills.lineTo(22, 26);
        hills.lineTo(27, 20);
        hills.lineTo(33, 28);
        p.drawPath(hills);
        break;
    }
    case Icon::Camera:
        p.drawRoundedRect(QRectF(5, 12, 30, 20), 3, 3);
        p.drawRect(QRectF(14, 8, 12, 4));
        p.drawEllipse(QRectF(14, 16, 12, 12));
        break;
    case Icon::Location: {
        QPainterPath pin;
        pin.moveTo(20, 35);
        pin.cubicTo(8, 22, 9, 5, 20, 5);
        pin.cubicTo(31, 5, 32, 22, 20, 35);
        p.drawPath(pin);
        p.drawEllipse(QRectF(16, 12, 8, 8));
        break;
    }
    case Icon::Voice:
        // Draws three arcs of growing radius, each centred on three o'clock, so the waves open to
        // the right; ImMessageCell mirrors them for outgoing messages.
        p.drawArc(QRectF(6, 14, 12, 12), -60 * 16, 120 * 16);
        p.drawArc(QRectF(2, 9, 22, 22), -55 * 16, 110 * 16);
        p.drawArc(QRectF(-3, 4, 32, 32), -50 * 16, 100 * 16);
        break;
    case Icon::Group:
        p.drawEllipse(QRectF(9, 8, 10, 10));
        p.drawArc(QRectF(4, 20, 20, 18), 0, 180 * 16);
        p.drawEllipse(QRectF(23, 10, 8, 8));
        p.drawArc(QRectF(21, 21, 15, 14), 0, 180 * 16);
        break;
    case Icon::Failed:
        // Failed ignores `color` and draws a fixed red disc with a white exclamation mark in a
        // thicker pen.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 60, 60));
        p.drawEllipse(QRectF(2, 2, 36, 36));
        p.setPen(line(Qt::white, 4));
        p.drawLine(QPointF(20, 10), QPointF(20, 23));
        p.drawPoint(QPointF(20, 30));
        break;
    }
    return pm;
}

QPixmap placeholderPortrait(const QString &key, const QString &text, int side, bool group)
{
    static const QColor palette[] = {QColor(254, 116, 114), QColor(94, 160, 230),  QColor(98, 190, 120),
                                     QColor(240, 170, 60),  QColor(160, 120, 210), QColor(70, 180, 190)};
    // Equal keys hash equally, so one user always gets the same one of the six colours.
    const QColor tile = palette[qHash(key) % std::size(palette)];
    QPixmap pm(side * 2, side * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    // The corner radius is side / 8, which is 5 for a side of 40.
    p.drawRoundedRect(QRectF(0, 0, side, side), side / 8.0, side / 8.0);
    if (group) {
        // The Group icon is drawn at full side and shrunk into the middle three quarters: side 40
        // gives the box (5, 5, 30, 30).
        p.drawPixmap(QRect(side / 8, side / 8, side * 3 / 4, side * 3 / 4), icon(Icon::Group, side, Qt::white));
    } else if (!text.isEmpty()) {
        QFont font;
        // The letter height is 9/20 of the side, so 18 px on a 40 px tile.
        font.setPixelSize(side * 9 / 20);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        // Only the first UTF-16 unit of the text is drawn.
        p.drawText(QRect(0, 0, side, side), Qt::AlignCenter, text.left(1));
    }
    return pm;
}

} // namespace ImKitIcons

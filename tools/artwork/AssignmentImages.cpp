// The pictures of the assignment list: the three assignment-type icons, the
// download button and the close button of the new-assignment page.
#include "Artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace artwork {

namespace {

const QColor kTeal(61, 191, 194);

// A type icon: a rounded card in `color` with a white figure drawn by `fn`.
void typeIcon(const QString &dir, const QString &name, const QColor &color, const std::function<void(QPainter &)> &fn)
{
    draw(dir, name, 70, 80, [&](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(3, 8, 64, 64), 14, 14);
        p.setBrush(Qt::white);
        fn(p);
    });
}

// A person: head and shoulders of the given size around (x, y), the head's centre.
void person(QPainter &p, qreal x, qreal y, qreal r)
{
    p.drawEllipse(QPointF(x, y), r, r);
    QPainterPath body;
    body.moveTo(x - 2.1 * r, y + 3.6 * r);
    body.cubicTo(x - 2 * r, y + 1.3 * r, x + 2 * r, y + 1.3 * r, x + 2.1 * r, y + 3.6 * r);
    body.closeSubpath();
    p.drawPath(body);
}

} // namespace

void drawAssignmentImages(const QString &dir)
{
    // Done alone: one child.
    typeIcon(dir, QStringLiteral("Pic_doself.png"), QColor(84, 160, 255), [](QPainter &p) { person(p, 35, 30, 8); });

    // Broadcast: a loudspeaker with two sound waves.
    typeIcon(dir, QStringLiteral("Pic_boardCast.png"), QColor(255, 159, 67), [](QPainter &p) {
        QPainterPath horn;
        horn.moveTo(16, 34);
        horn.lineTo(24, 34);
        horn.lineTo(38, 24);
        horn.lineTo(38, 56);
        horn.lineTo(24, 46);
        horn.lineTo(16, 46);
        horn.closeSubpath();
        p.drawPath(horn);
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(Qt::white, 3.5));
        p.drawArc(QRectF(34, 30, 12, 20), -60 * 16, 120 * 16);
        p.drawArc(QRectF(34, 23, 22, 34), -60 * 16, 120 * 16);
    });

    // With the parents' help: a grown-up and a child.
    typeIcon(dir, QStringLiteral("Pic_parentHelp.png"), QColor(16, 172, 132), [](QPainter &p) {
        person(p, 27, 28, 7);
        person(p, 47, 40, 5);
    });

    // Download: a teal arrow into a tray.
    draw(dir, QStringLiteral("Btndownload.png"), 80, 70, [](QPainter &p) {
        p.setPen(pen(kTeal, 6));
        p.drawLine(QPointF(40, 8), QPointF(40, 42));
        p.drawPolyline(QPolygonF({QPointF(27, 30), QPointF(40, 43), QPointF(53, 30)}));
        p.drawPolyline(QPolygonF({QPointF(18, 44), QPointF(18, 58), QPointF(62, 58), QPointF(62, 44)}));
    });

    // Close: a white cross.
    draw(dir, QStringLiteral("Btn_close.png"), 40, 40, [](QPainter &p) {
        p.setPen(pen(Qt::white, 5));
        p.drawLine(QPointF(9, 9), QPointF(31, 31));
        p.drawLine(QPointF(31, 9), QPointF(9, 31));
    });
}

} // namespace artwork

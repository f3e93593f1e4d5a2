// The pictures of class administration: the child placeholder, the edit
// button, the attendance badges and the calendar icon.
#include "Artwork.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace artwork {

namespace {

// A round badge in `color` with a white glyph drawn by `glyph`.
void badge(const QString &dir, const QString &name, const QColor &color, const std::function<void(QPainter &)> &glyph)
{
    draw(dir, name, 60, 60, [&](QPainter &p) {
        p.setPen(QPen(Qt::white, 4));
        p.setBrush(color);
        p.drawEllipse(QRectF(4, 4, 52, 52));
        p.save();
        glyph(p);
        p.restore();
    });
}

} // namespace

void drawAdministrationImages(const QString &dir)
{
    // A child without a portrait: a smiling yellow figure, head and
    // shoulders in a square.
    draw(dir, QStringLiteral("Pic_yellowman.png"), 100, 100, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 200, 60));
        p.drawEllipse(QRectF(28, 6, 44, 44));
        QPainterPath body;
        body.moveTo(14, 100);
        body.cubicTo(14, 68, 32, 56, 50, 56);
        body.cubicTo(68, 56, 86, 68, 86, 100);
        body.closeSubpath();
        p.drawPath(body);
        p.setBrush(QColor(90, 60, 20));
        p.drawEllipse(QPointF(42, 25), 3, 3);
        p.drawEllipse(QPointF(58, 25), 3, 3);
        p.setPen(pen(QColor(90, 60, 20), 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(41, 25, 18, 12), 200 * 16, 140 * 16);
    });

    // Edit: a white pencil over a line.
    draw(dir, QStringLiteral("But_Modify.png"), 46, 38, [](QPainter &p) {
        p.setPen(pen(Qt::white, 3));
        QPainterPath pencil;
        pencil.moveTo(30, 4);
        pencil.lineTo(38, 12);
        pencil.lineTo(18, 32);
        pencil.lineTo(8, 34);
        pencil.lineTo(10, 24);
        pencil.closeSubpath();
        p.drawPath(pencil);
        p.drawLine(QPointF(26, 8), QPointF(34, 16));
        p.drawLine(QPointF(24, 35), QPointF(42, 35));
    });

    // Attendance badges: present (green tick), absent (coral cross), on
    // leave (blue "假").
    badge(dir, QStringLiteral("Pic_daoyuan.png"), QColor(143, 195, 31), [](QPainter &p) {
        p.setPen(pen(Qt::white, 6));
        p.drawPolyline(QPolygonF({QPointF(18, 31), QPointF(27, 40), QPointF(43, 21)}));
    });
    badge(dir, QStringLiteral("Pic_weidao.png"), kCoral, [](QPainter &p) {
        p.setPen(pen(Qt::white, 6));
        p.drawLine(QPointF(21, 21), QPointF(39, 39));
        p.drawLine(QPointF(39, 21), QPointF(21, 39));
    });
    badge(dir, QStringLiteral("Pic_qingjia.png"), QColor(120, 150, 230), [](QPainter &p) {
        QFont f(QStringLiteral("WenQuanYi Micro Hei"));
        f.setPixelSize(28);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(4, 4, 52, 52), Qt::AlignCenter, QStringLiteral("假"));
    });

    // Calendar icon: a coral page with two rings and a grid of days.
    draw(dir, QStringLiteral("Pic_Calendar.png"), 60, 60, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kCoral);
        p.drawRoundedRect(QRectF(6, 10, 48, 44), 6, 6);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(10, 22, 40, 28));
        p.setPen(pen(QColor(120, 120, 120), 4));
        p.drawLine(QPointF(20, 5), QPointF(20, 15));
        p.drawLine(QPointF(40, 5), QPointF(40, 15));
        p.setPen(Qt::NoPen);
        p.setBrush(kCoral);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                p.drawRect(QRectF(13 + col * 9.5, 25 + row * 8.5, 6, 5));
    });
}

} // namespace artwork

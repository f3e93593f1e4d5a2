// The class circle's pictures: the thumbs-up of the favour line, the comment
// button and the 24 emoticons of posts and comments.
#include "Artwork.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>

namespace artwork {

namespace {

// One face of 60 × 60: a disc, two eyes and a mouth; `mood` picks the look.
void face(QPainter &p, const QColor &skin, int mood)
{
    p.setPen(QPen(skin.darker(140), 2));
    p.setBrush(skin);
    p.drawEllipse(QRectF(3, 3, 54, 54));
    const QColor ink(70, 45, 35);
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    const int eyes = mood % 4;
    if (eyes == 0) { // round eyes
        p.drawEllipse(QPointF(21, 24), 4, 5);
        p.drawEllipse(QPointF(39, 24), 4, 5);
    } else if (eyes == 1) { // happy arcs
        p.setPen(pen(ink, 3));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(15, 20, 12, 10), 0, 180 * 16);
        p.drawArc(QRectF(33, 20, 12, 10), 0, 180 * 16);
    } else if (eyes == 2) { // a wink
        p.drawEllipse(QPointF(21, 24), 4, 5);
        p.setPen(pen(ink, 3));
        p.drawLine(QPointF(34, 25), QPointF(44, 25));
    } else { // closed
        p.setPen(pen(ink, 3));
        p.drawLine(QPointF(16, 25), QPointF(26, 25));
        p.drawLine(QPointF(34, 25), QPointF(44, 25));
    }
    p.setPen(pen(ink, 3));
    p.setBrush(Qt::NoBrush);
    switch ((mood / 4) % 6) {
    case 0: // smile
        p.drawArc(QRectF(17, 26, 26, 20), 200 * 16, 140 * 16);
        break;
    case 1: // laugh
        p.setBrush(QColor(200, 60, 60));
        p.drawChord(QRectF(17, 28, 26, 20), 180 * 16, 180 * 16);
        break;
    case 2: // surprise
        p.drawEllipse(QPointF(30, 42), 5, 6);
        break;
    case 3: // sad
        p.drawArc(QRectF(19, 40, 22, 14), 20 * 16, 140 * 16);
        break;
    case 4: // flat
        p.drawLine(QPointF(21, 42), QPointF(39, 42));
        break;
    default: // tongue
        p.drawArc(QRectF(17, 26, 26, 20), 200 * 16, 140 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(235, 110, 120));
        p.drawEllipse(QRectF(26, 41, 10, 9));
        break;
    }
}

} // namespace

void drawCircleImages(const QString &dir)
{
    // Thumbs-up of the favour line.
    draw(dir, QStringLiteral("zan.png"), 32, 28, [](QPainter &p) {
        const QColor blue(108, 118, 163);
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawRoundedRect(QRectF(2, 12, 7, 14), 2, 2);
        QPainterPath hand;
        hand.moveTo(11, 12);
        hand.lineTo(17, 3);
        hand.cubicTo(20, 0, 23, 3, 21, 8);
        hand.lineTo(20, 11);
        hand.lineTo(28, 11);
        hand.cubicTo(31, 11, 31, 15, 29, 16);
        hand.lineTo(27, 25);
        hand.cubicTo(26, 27, 25, 27, 23, 27);
        hand.lineTo(11, 27);
        hand.closeSubpath();
        p.drawPath(hand);
    });

    // Comment button: a light rounded tag with two blue dots.
    draw(dir, QStringLiteral("fw_r2_c2.png"), 80, 36, [](QPainter &p) {
        p.setPen(QPen(QColor(200, 204, 220), 2));
        p.setBrush(QColor(240, 242, 248));
        p.drawRoundedRect(QRectF(8, 4, 64, 28), 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(108, 118, 163));
        p.drawEllipse(QPointF(32, 18), 5, 5);
        p.drawEllipse(QPointF(48, 18), 5, 5);
    });

    // The emoticons "1.png" … "24.png".
    const QString emoticons = dir + QStringLiteral("/emoticons");
    QDir().mkpath(emoticons);
    const QColor skins[] = {QColor(255, 214, 92),  QColor(255, 190, 120), QColor(255, 170, 160),
                            QColor(180, 220, 130), QColor(150, 200, 240), QColor(220, 180, 240)};
    for (int i = 1; i <= 24; ++i) {
        const QColor skin = skins[(i - 1) % 6];
        draw(emoticons, QStringLiteral("%1.png").arg(i), 60, 60, [skin, i](QPainter &p) { face(p, skin, i - 1); });
    }
}

} // namespace artwork

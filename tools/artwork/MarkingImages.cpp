// The pictures of the marking screen: the voice symbols of both sides and
// their playing frames, the input bar's buttons, the unlit flower of the
// score (the lit one and the placeholder portrait are the task hub's), the
// fold arrow and the bubble backgrounds of both sides.
#include "Artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace artwork {

namespace {

const QColor kGrey(120, 120, 120);
const QColor kGreen(143, 195, 31);

// Sound waves from a point at the left (or the right when `mirrored`): the
// dot and the first `arcs` of three arcs, in a 40 x 40 square.
void waves(QPainter &p, const QColor &color, int arcs, bool mirrored)
{
    if (mirrored) {
        p.translate(40, 0);
        p.scale(-1, 1);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(8, 20), 4, 4);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(color, 4));
    for (int i = 0; i < arcs; ++i) {
        const qreal r = 10 + i * 9;
        p.drawArc(QRectF(8 - r, 20 - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
    }
}

void flower(QPainter &p, const QColor &petal, const QColor &heart)
{
    p.setPen(Qt::NoPen);
    p.setBrush(petal);
    for (int i = 0; i < 5; ++i) {
        p.save();
        p.translate(30, 30);
        p.rotate(i * 72);
        p.drawEllipse(QRectF(-8, -26, 16, 22));
        p.restore();
    }
    p.setBrush(heart);
    p.drawEllipse(QPointF(30, 30), 8, 8);
}

// A speech bubble with its tail on the left (or the right when `mirrored`).
void bubble(QPainter &p, const QColor &fill, const QColor &edge, bool mirrored)
{
    if (mirrored) {
        p.translate(60, 0);
        p.scale(-1, 1);
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(10, 1, 49, 58), 8, 8);
    QPainterPath tail;
    tail.moveTo(11, 14);
    tail.lineTo(1, 20);
    tail.lineTo(11, 26);
    path = path.united(tail);
    p.setPen(pen(edge, 1));
    p.setBrush(fill);
    p.drawPath(path);
}

} // namespace

void drawMarkingImages(const QString &dir)
{
    draw(dir, QStringLiteral("voice_other_normal.png"), 40, 40, [](QPainter &p) { waves(p, kGrey, 3, false); });
    draw(dir, QStringLiteral("voice_me_press.png"), 40, 40, [](QPainter &p) { waves(p, kGreen, 3, true); });
    for (int i = 1; i <= 3; ++i) {
        draw(dir, QStringLiteral("voice_other%1.png").arg(i), 40, 40, [i](QPainter &p) { waves(p, kGrey, i, false); });
        draw(dir, QStringLiteral("voice_1_%1.png").arg(i), 40, 40, [i](QPainter &p) { waves(p, kGreen, i, true); });
    }

    // Input bar: voice, keyboard and picture buttons, 33 points, drawn at 66.
    for (const bool pressed : {false, true}) {
        const QString state = pressed ? QStringLiteral("press") : QStringLiteral("nor");
        const QColor c = pressed ? kGreen : kGrey;
        draw(dir, QStringLiteral("chat_bottom_voice_%1.png").arg(state), 66, 66, [c](QPainter &p) {
            p.setPen(pen(c, 3));
            p.drawEllipse(QRectF(3, 3, 60, 60));
            p.translate(14, 13);
            waves(p, c, 3, false);
        });
        draw(dir, QStringLiteral("chat_bottom_keyboard_%1.png").arg(state), 66, 66, [c](QPainter &p) {
            p.setPen(pen(c, 3));
            p.drawEllipse(QRectF(3, 3, 60, 60));
            p.drawRoundedRect(QRectF(15, 22, 36, 22), 3, 3);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            for (int row = 0; row < 2; ++row)
                for (int col = 0; col < 5; ++col)
                    p.drawRect(QRectF(19 + col * 6, 26 + row * 6, 4, 4));
            p.drawRect(QRectF(23, 38, 20, 3));
        });
        draw(dir, QStringLiteral("chat_bottom_up_%1.png").arg(state), 66, 66, [c](QPainter &p) {
            p.setPen(pen(c, 3));
            p.drawEllipse(QRectF(3, 3, 60, 60));
            p.drawLine(QPointF(33, 18), QPointF(33, 48));
            p.drawLine(QPointF(18, 33), QPointF(48, 33));
        });
    }

    draw(dir, QStringLiteral("flower-off.png"), 60, 60,
         [](QPainter &p) { flower(p, QColor(215, 215, 215), QColor(235, 235, 235)); });

    // The fold arrow, pointing down; turned by π when unfolded.
    draw(dir, QStringLiteral("expandableImage.png"), 20, 12, [](QPainter &p) {
        p.setPen(pen(kGrey, 2.5));
        p.drawLine(QPointF(3, 3), QPointF(10, 9));
        p.drawLine(QPointF(10, 9), QPointF(17, 3));
    });

    draw(dir, QStringLiteral("chatfrom_bg_normal.png"), 60, 60,
         [](QPainter &p) { bubble(p, Qt::white, QColor(210, 210, 210), false); });
    draw(dir, QStringLiteral("chatfrom_bg_focused.png"), 60, 60,
         [](QPainter &p) { bubble(p, QColor(225, 225, 225), QColor(190, 190, 190), false); });
    draw(dir, QStringLiteral("chatto_bg_normal.png"), 60, 60,
         [](QPainter &p) { bubble(p, QColor(200, 232, 140), QColor(160, 200, 90), true); });
    draw(dir, QStringLiteral("chatto_bg_focused.png"), 60, 60,
         [](QPainter &p) { bubble(p, QColor(170, 210, 110), QColor(140, 180, 70), true); });
}

} // namespace artwork

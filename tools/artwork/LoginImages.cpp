// The pictures of the sign-in screen: background, field icons, the remember
// toggle and the app's logo.
#include "Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace artwork {

namespace {

// kOrange is used here only by the ticked remember box, and kIcon by the two field icons.
const QColor kOrange(230, 101, 17);
const QColor kIcon(120, 120, 120);

// A five-petal flower centred at `c`.
void flower(QPainter &p, QPointF c, qreal r, const QColor &petal, const QColor &heart)
{
    p.setPen(Qt::NoPen);
    p.setBrush(petal);
    for (int i = 0; i < 5; ++i) {
        const qreal a = i * 2 * M_PI / 5 - M_PI / 2;
        p.drawEllipse(QPointF(c.x() + std::cos(a) * r * 0.62, c.y() + std::sin(a) * r * 0.62), r * 0.45, r * 0.45);
    }
    p.setBrush(heart);
    p.drawEllipse(c, r * 0.38, r * 0.38);
}

} // namespace

void drawLoginImages(const QString &dir)
{
    // Background: a pale warm wash with soft circles and a hill of grass
    // along the bottom; it repeats downwards on tall screens.
    draw(dir, QStringLiteral("Log_bg.png"), 720, 1280, [](QPainter &p) {
        QLinearGradient sky(0, 0, 0, 1280);
        // Three stops keep the top pinkish, go almost white at 70% of the height and turn slightly
        // warmer at the bottom.
        sky.setColorAt(0, QColor(255, 244, 240));
        sky.setColorAt(0.7, QColor(255, 252, 250));
        sky.setColorAt(1, QColor(255, 248, 236));
        p.fillRect(QRect(0, 0, 720, 1280), sky);
        p.setPen(Qt::NoPen);
        const struct
        {
            qreal x, y, r;
            int alpha;
        } bubbles[] = {
            {80, 120, 90, 40}, {640, 260, 120, 30}, {120, 900, 70, 25}, {600, 1000, 100, 28}, {360, 60, 40, 35},
        };
        for (const auto &b : bubbles) {
            // A copy of kCoral is given each bubble's alpha (25 to 40), so the shared constant
            // itself is untouched.
            QColor c = kCoral;
            c.setAlpha(b.alpha);
            p.setBrush(c);
            p.drawEllipse(QPointF(b.x, b.y), b.r, b.r);
        }
        QPainterPath hill;
        // The path rises from the bottom-left corner to y 1190 and curves across to y 1170 at the
        // right. It then drops to the bottom-right corner and is closed along the bottom edge.
        hill.moveTo(0, 1280);
        hill.lineTo(0, 1190);
        hill.cubicTo(200, 1130, 460, 1240, 720, 1170);
        hill.lineTo(720, 1280);
        hill.closeSubpath();
        p.setBrush(QColor(170, 220, 150, 120));
        p.drawPath(hill);
        // Both flowers sit on the hill, near its left and right ends.
        flower(p, QPointF(90, 1205), 16, QColor(255, 200, 90, 170), QColor(255, 255, 255, 200));
        flower(p, QPointF(640, 1195), 20, QColor(254, 116, 114, 150), QColor(255, 240, 200, 220));
    });

    // Account: a person's head and shoulders.
    draw(dir, QStringLiteral("Log_ac.png"), 60, 60, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kIcon);
        p.drawEllipse(QPointF(30, 19), 11, 11);
        QPainterPath body;
        body.moveTo(9, 54);
        // The two cubics form the shoulders, meeting at (30, 33) under the head. closeSubpath
        // joins (51, 54) back to (9, 54).
        body.cubicTo(9, 38, 18, 33, 30, 33);
        body.cubicTo(42, 33, 51, 38, 51, 54);
        body.closeSubpath();
        p.drawPath(body);
    });

    // Password: a padlock.
    draw(dir, QStringLiteral("Log_key.png"), 60, 60, [](QPainter &p) {
        p.setPen(pen(kIcon, 5));
        p.setBrush(Qt::NoBrush);
        QPainterPath shackle;
        shackle.moveTo(19, 28);
        shackle.lineTo(19, 19);
        // The arc's rectangle has its left point at (19, 19), where the line stops. Sweeping -180°
        // from 180° goes over the top to (41, 19).
        shackle.arcTo(QRectF(19, 8, 22, 22), 180, -180);
        shackle.lineTo(41, 28);
        p.drawPath(shackle);
        p.setPen(Qt::NoPen);
        p.setBrush(kIcon);
        // The body is drawn after the shackle and begins at y 27, so it covers the shackle's ends
        // at y 28.
        p.drawRoundedRect(QRectF(12, 27, 36, 27), 5, 5);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(30, 38), 4, 4);
        p.drawRect(QRectF(28.5, 38, 3, 9));
    });

    // Remember toggle: an empty rounded box, and the box ticked in orange.
    draw(dir, QStringLiteral("Log_remno.png"), 48, 48, [](QPainter &p) {
        p.setPen(pen(QColor(160, 160, 160), 3));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(5, 5, 38, 38), 7, 7);
    });
    draw(dir, QStringLiteral("Log_remyes.png"), 48, 48, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kOrange);
        p.drawRoundedRect(QRectF(3.5, 3.5, 41, 41), 8, 8);
        p.setPen(pen(Qt::white, 5));
        p.drawPolyline(QPolygonF({QPointF(13, 25), QPointF(21, 33), QPointF(36, 16)}));
    });

    // Logo: a coral disc with a small house, a sun and a flower in front.
    draw(dir, QStringLiteral("Log_logo.png"), 400, 400, [](QPainter &p) {
        // The gradient is centred at y 170, above the disc's centre at 200, so the lightest part
        // sits high on the disc.
        QRadialGradient disc(QPointF(200, 170), 210);
        disc.setColorAt(0, QColor(255, 150, 140));
        disc.setColorAt(1, kCoral);
        p.setPen(QPen(Qt::white, 12));
        p.setBrush(disc);
        p.drawEllipse(QRectF(14, 14, 372, 372));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 214, 90));
        p.drawEllipse(QPointF(285, 120), 34, 34);
        // House: roof, walls, door, window.
        p.setBrush(Qt::white);
        // The roof's base at y 200 overlaps the wall's top at 195, so no gap shows between them.
        p.drawPolygon(QPolygonF({QPointF(95, 200), QPointF(200, 105), QPointF(305, 200)}));
        p.drawRect(QRectF(120, 195, 160, 115));
        p.setBrush(kCoral);
        QPainterPath door;
        // The door is 40 wide with radius 18, which rounds both ends. Its bottom at y 310 meets
        // the bottom of the wall.
        door.addRoundedRect(QRectF(180, 240, 40, 70), 18, 18);
        p.drawPath(door);
        // The coral windows, like the door, read as openings cut into the white house.
        p.drawRoundedRect(QRectF(135, 215, 32, 30), 5, 5);
        p.drawRoundedRect(QRectF(233, 215, 32, 30), 5, 5);
        flower(p, QPointF(110, 318), 24, QColor(255, 214, 90), Qt::white);
        flower(p, QPointF(292, 322), 20, QColor(255, 255, 255), QColor(255, 214, 90));
    });
}

} // namespace artwork

// The pictures of the task hub and the student tile: the children's status
// figures, the flowers of a score, and the attachment-kind icons.
#include "Artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace artwork {

namespace {

// A child: round head and shoulders filling a square of `size`.
void child(const QString &dir, const QString &name, int size, const QColor &color)
{
    draw(dir, name, size, size, [&](QPainter &p) {
        // Every measure is a fraction of s, so the same figure scales to any size. At 60, the head
        // is centred at (30, 21.6) with radius 10.2, and the corner radius is 13.2.
        const qreal s = size;
        p.setPen(Qt::NoPen);
        p.setBrush(color.lighter(185));
        // The background is inset 1 pixel on each side.
        p.drawRoundedRect(QRectF(1, 1, s - 2, s - 2), s * 0.22, s * 0.22);
        p.setBrush(color);
        p.drawEllipse(QPointF(s / 2, s * 0.36), s * 0.17, s * 0.17);
        QPainterPath body;
        // At size 60, the shoulders run from (10.8, 54) to (49.2, 54), and closeSubpath joins them
        // along the bottom.
        body.moveTo(s * 0.18, s * 0.9);
        body.cubicTo(s * 0.2, s * 0.55, s * 0.8, s * 0.55, s * 0.82, s * 0.9);
        body.closeSubpath();
        p.drawPath(body);
    });
}

// A flower of five petals in `petal` around a `heart`, filling `size`.
void flower(const QString &dir, const QString &name, int size, const QColor &petal, const QColor &heart)
{
    draw(dir, name, size, size, [&](QPainter &p) {
        const QPointF c(size / 2.0, size / 2.0);
        // Each petal has radius r and is centred r away from c, so it reaches 2r = 0.46·size from
        // the centre. That stays inside the half-size of 0.5. At size 40, r = 9.2 and the petals
        // reach 18.4 of 20.
        const qreal r = size * 0.23;
        p.setPen(Qt::NoPen);
        p.setBrush(petal);
        for (int i = 0; i < 5; ++i) {
            // Starting at -90° puts the first petal straight up. The others follow at -18°, 54°,
            // 126° and 198°.
            const qreal a = qDegreesToRadians(-90.0 + 72.0 * i);
            p.drawEllipse(c + QPointF(std::cos(a), std::sin(a)) * r, r, r);
        }
        p.setBrush(heart);
        // At 0.8r, the heart covers the inner part of every petal.
        p.drawEllipse(c, r * 0.8, r * 0.8);
    });
}

// An attachment icon: a rounded card in `color` with a white sign.
void kindIcon(const QString &dir, const QString &name, const QColor &color, const std::function<void(QPainter &)> &fn)
{
    draw(dir, name, 60, 60, [&](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(4, 4, 52, 52), 10, 10);
        // Both a white brush and a 4-pixel white pen are set before fn. Each sign then turns off
        // the one it does not want: NoPen for flat fills, NoBrush for outlines.
        p.setBrush(Qt::white);
        p.setPen(pen(Qt::white, 4));
        fn(p);
    });
}

// A status badge of the student tile: a disc with a white sign.
void badge(const QString &dir, const QString &name, const QColor &color, const std::function<void(QPainter &)> &fn)
{
    draw(dir, name, 48, 48, [&](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(2, 2, 44, 44));
        p.setPen(pen(Qt::white, 4));
        // With the brush cleared, every badge sign is drawn as strokes only.
        p.setBrush(Qt::NoBrush);
        fn(p);
    });
}

} // namespace

void drawHubImages(const QString &dir)
{
    // All five figures are 60 pixels square and differ only in colour.
    child(dir, QStringLiteral("Pic_stuGray.png"), 60, QColor(160, 160, 160));
    child(dir, QStringLiteral("Pic_stuRed.png"), 60, QColor(235, 77, 75));
    child(dir, QStringLiteral("Pic_yellowman.png"), 60, QColor(240, 170, 30));
    child(dir, QStringLiteral("Pic_stuBlue.png"), 60, QColor(72, 149, 239));
    child(dir, QStringLiteral("Pic_stuGreen.png"), 60, QColor(106, 176, 76));
    // Both flowers share their colours and differ only in size. At 18 pixels, r is 4.14.
    flower(dir, QStringLiteral("flower-on.png"), 40, QColor(255, 120, 150), QColor(255, 214, 90));
    flower(dir, QStringLiteral("flower.png"), 18, QColor(255, 120, 150), QColor(255, 214, 90));

    kindIcon(dir, QStringLiteral("picture.png"), QColor(84, 160, 255), [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(22, 22), 5, 5);
        p.drawPolygon(QPolygonF({QPointF(12, 46), QPointF(26, 30), QPointF(34, 38), QPointF(40, 32), QPointF(50, 46)}));
    });
    kindIcon(dir, QStringLiteral("music.png"), QColor(255, 159, 67), [](QPainter &p) {
        p.drawLine(QPointF(26, 40), QPointF(26, 14));
        p.drawLine(QPointF(26, 14), QPointF(44, 10));
        p.drawLine(QPointF(44, 10), QPointF(44, 36));
        // The stems and beam are stroked first. The pen is then dropped so the note heads are flat
        // white ovals with no outline.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(21, 41), 6, 5);
        p.drawEllipse(QPointF(39, 37), 6, 5);
    });
    kindIcon(dir, QStringLiteral("media.png"), QColor(16, 172, 132), [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(22, 16), QPointF(44, 30), QPointF(22, 44)}));
    });
    kindIcon(dir, QStringLiteral("fj_other.png"), QColor(130, 140, 160), [](QPainter &p) {
        // The brush is cleared so the page, with its cut corner between (34, 12) and (42, 20), is
        // an outline.
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(QPolygonF({QPointF(18, 12), QPointF(34, 12), QPointF(42, 20), QPointF(42, 48), QPointF(18, 48)}));
        p.drawLine(QPointF(24, 30), QPointF(36, 30));
        p.drawLine(QPointF(24, 38), QPointF(36, 38));
    });

    badge(dir, QStringLiteral("body_new.png"), QColor(235, 77, 75), [](QPainter &p) {
        p.drawLine(QPointF(24, 12), QPointF(24, 28));
        // Drawn with the 4-pixel pen set by badge, the point makes the dot of the exclamation
        // mark.
        p.drawPoint(QPointF(24, 36));
    });
    badge(dir, QStringLiteral("body_process.png"), QColor(247, 150, 69), [](QPainter &p) {
        p.drawEllipse(QPointF(24, 24), 12, 12);
        p.drawLine(QPointF(24, 24), QPointF(24, 16));
        p.drawLine(QPointF(24, 24), QPointF(30, 28));
    });
    badge(dir, QStringLiteral("body_commit.png"), QColor(120, 190, 230), [](QPainter &p) {
        p.drawLine(QPointF(24, 36), QPointF(24, 14));
        p.drawPolyline(QPolygonF({QPointF(16, 22), QPointF(24, 14), QPointF(32, 22)}));
    });
    badge(dir, QStringLiteral("body_finish.png"), QColor(143, 196, 0), [](QPainter &p) {
        p.drawPolyline(QPolygonF({QPointF(14, 25), QPointF(21, 32), QPointF(34, 17)}));
    });
    badge(dir, QStringLiteral("body_.png"), QColor(200, 200, 200),
          [](QPainter &p) { p.drawLine(QPointF(16, 24), QPointF(32, 24)); });
}

} // namespace artwork

// The pictures of the voice recording overlay and the video progress bar: a
// microphone ("v.png"), a level meter in ten steps ("voice1.png" …
// "voice10.png"), the cancel picture ("voice_back.png") and the bar's
// position marker ("record_progressbar_front.png").
#include "Artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace artwork {

namespace {

const QColor kWhite(255, 255, 255);

// A microphone in white on a transparent ground, inside the rectangle r.
void microphone(QPainter &p, const QRectF &r)
{
    const qreal w = r.width(), h = r.height();
    const QRectF capsule(r.left() + w * 0.25, r.top() + h * 0.08, w * 0.5, h * 0.52);
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawRoundedRect(capsule, capsule.width() / 2, capsule.width() / 2);
    p.setPen(pen(kWhite, w * 0.07));
    p.setBrush(Qt::NoBrush);
    const QRectF arc(r.left() + w * 0.12, r.top() + h * 0.22, w * 0.76, h * 0.5);
    p.drawArc(arc, 180 * 16, 180 * 16);
    p.drawLine(QPointF(r.center().x(), arc.bottom()), QPointF(r.center().x(), r.top() + h * 0.86));
    p.drawLine(QPointF(r.left() + w * 0.3, r.top() + h * 0.88), QPointF(r.right() - w * 0.3, r.top() + h * 0.88));
}

} // namespace

void drawRecorderImages(const QString &dir)
{
    // Recording: the microphone, 60 x 100 points drawn at twice the size.
    draw(dir, QStringLiteral("v.png"), 120, 200, [](QPainter &p) { microphone(p, QRectF(6, 30, 108, 140)); });

    // Level: ten bars from the bottom up, the lowest `level` of them lit.
    for (int level = 1; level <= 10; ++level) {
        draw(dir, QStringLiteral("voice%1.png").arg(level), 60, 200, [level](QPainter &p) {
            p.setPen(Qt::NoPen);
            for (int bar = 0; bar < 10; ++bar) {
                const qreal y = 180 - bar * 16;
                const qreal width = 16 + bar * 4;
                p.setBrush(bar < level ? kWhite : QColor(255, 255, 255, 60));
                p.drawRoundedRect(QRectF(4, y, width, 9), 3, 3);
            }
        });
    }

    // Cancel: a return arrow over a bin, 80 x 100 points at twice the size.
    draw(dir, QStringLiteral("voice_back.png"), 160, 200, [](QPainter &p) {
        p.setPen(pen(kWhite, 10));
        p.setBrush(Qt::NoBrush);
        QPainterPath arrow;
        arrow.moveTo(50, 120);
        arrow.lineTo(50, 70);
        arrow.cubicTo(50, 30, 110, 30, 110, 70);
        arrow.lineTo(110, 110);
        p.drawPath(arrow);
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawPolygon(QPolygonF({QPointF(26, 110), QPointF(74, 110), QPointF(50, 150)}));
        p.setBrush(QColor(255, 120, 90));
        p.drawRoundedRect(QRectF(40, 160, 80, 12), 4, 4);
    });

    // The progress bar's marker: a bright vertical bar, 10 x 22 points at
    // twice the size.
    draw(dir, QStringLiteral("record_progressbar_front.png"), 20, 44, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawRoundedRect(QRectF(7, 0, 6, 44), 3, 3);
    });
}

} // namespace artwork

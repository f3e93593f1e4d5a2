// The pictures of the home screen, its class pop-ups and the title arrow.
#include "Artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace artwork {

namespace {

// Sets the size in pixels rather than points, so the label's height is fixed in the picture's own
// pixels. Bold is set after the family, on the same font object.
QFont labelFont(int px)
{
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(px);
    f.setBold(true);
    return f;
}

// An entry tile: a rounded square in `color` with a white icon drawn by
// `icon` into the upper part and the label below it.
void tile(const QString &dir, const QString &name, const QColor &color, const QString &label,
          const std::function<void(QPainter &)> &icon)
{
    // The lambda captures color, label and icon by reference, so those arguments must still be
    // alive when draw runs it.
    draw(dir, name, 240, 240, [&](QPainter &p) {
        // The gradient runs down the full 240-pixel height. It starts at lighter(112), a shade
        // about 12% brighter than color, and ends at color itself. The top of each tile is
        // therefore slightly paler than its base.
        QLinearGradient g(0, 0, 0, 240);
        g.setColorAt(0, color.lighter(112));
        g.setColorAt(1, color);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        // The 6-pixel inset on every side gives 6 + 228 + 6 = 240. The corner radius is 36 on both
        // axes.
        p.drawRoundedRect(QRectF(6, 6, 228, 228), 36, 36);
        // Clearing the brush matters for icons that only set a pen, such as the assignment sheet's
        // rounded rectangle. Without it, their shapes would be filled with the tile's gradient
        // instead of drawn as white outlines.
        p.setBrush(Qt::NoBrush);
        // save and restore fence off whatever pen, brush or transform the icon sets. The label
        // below is then still placed in the tile's own coordinates.
        p.save();
        icon(p);
        p.restore();
        p.setPen(Qt::white);
        p.setFont(labelFont(34));
        // The text box spans y 158 to 214 across the whole width. The icons are drawn above it,
        // roughly between y 40 and 148.
        p.drawText(QRectF(0, 158, 240, 56), Qt::AlignCenter, label);
    });
}

} // namespace

void drawHomeImages(const QString &dir)
{
    // Background of the home screen: a warm gradient with soft circles.
    draw(dir, QStringLiteral("Bg_MainPage.png"), 360, 640, [](QPainter &p) {
        QLinearGradient g(0, 0, 0, 640);
        g.setColorAt(0, QColor(255, 183, 150));
        g.setColorAt(1, QColor(247, 104, 110));
        p.fillRect(QRect(0, 0, 360, 640), g);
        p.setPen(Qt::NoPen);
        // At alpha 28 of 255, the circles only lighten the gradient a little. Parts of them lie
        // outside the canvas, for example the first reaches x = -70, and are cut off at the edges.
        p.setBrush(QColor(255, 255, 255, 28));
        p.drawEllipse(QPointF(40, 90), 110, 110);
        p.drawEllipse(QPointF(330, 420), 140, 140);
        p.drawEllipse(QPointF(120, 600), 90, 90);
    });

    // Notices: a bell.
    tile(dir, QStringLiteral("But_Noti.png"), QColor(255, 159, 67), QStringLiteral("通知"), [](QPainter &p) {
        QPainterPath bell;
        // The two cubics climb from (80, 128) to the crown at (120, 52) and fall to (160, 128).
        // closeSubpath then joins the ends with a straight rim.
        bell.moveTo(80, 128);
        bell.cubicTo(92, 118, 88, 60, 120, 52);
        bell.cubicTo(152, 60, 148, 118, 160, 128);
        bell.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(bell);
        // The clapper sits just below the rim, and the knob at y 46 sits on the crown.
        p.drawEllipse(QPointF(120, 140), 11, 11);
        p.drawEllipse(QPointF(120, 46), 7, 7);
    });

    // Assignments: a sheet with lines and a tick.
    tile(dir, QStringLiteral("But_SCAssignment.png"), QColor(84, 160, 255), QStringLiteral("作业"), [](QPainter &p) {
        // The brush is still clear from tile, so the sheet and the tick are white strokes.
        p.setPen(pen(Qt::white, 7));
        p.drawRoundedRect(QRectF(78, 40, 84, 108), 10, 10);
        p.drawLine(QPointF(96, 70), QPointF(144, 70));
        p.drawLine(QPointF(96, 94), QPointF(144, 94));
        p.drawPolyline(QPolygonF({QPointF(98, 120), QPointF(112, 132), QPointF(140, 110)}));
    });

    // Contacts: two speech bubbles.
    tile(dir, QStringLiteral("But_SCContact.png"), QColor(16, 172, 132), QStringLiteral("家校联系"), [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(60, 46, 90, 62), 18, 18);
        p.drawPolygon(QPolygonF({QPointF(78, 104), QPointF(74, 124), QPointF(98, 106)}));
        // The second bubble is drawn after the first at alpha 170. Where it overlaps the white
        // bubble it stays white, and elsewhere the tile colour shows through, so it reads as a
        // paler bubble behind.
        p.setBrush(QColor(255, 255, 255, 170));
        p.drawRoundedRect(QRectF(112, 86, 70, 50), 16, 16);
        p.drawPolygon(QPolygonF({QPointF(164, 132), QPointF(170, 148), QPointF(150, 134)}));
    });

    // Class circle: three linked circles.
    tile(dir, QStringLiteral("But_ClassCircle.png"), QColor(165, 94, 234), QStringLiteral("班级圈"), [](QPainter &p) {
        p.setPen(pen(Qt::white, 7));
        // The centres are 44 apart horizontally with radius 28, and 44 < 56, so neighbouring rings
        // overlap and look linked.
        p.drawEllipse(QPointF(98, 78), 28, 28);
        p.drawEllipse(QPointF(142, 78), 28, 28);
        p.drawEllipse(QPointF(120, 116), 28, 28);
    });

    // Attendance: a calendar with a tick.
    tile(dir, QStringLiteral("But_SCSignIn.png"), QColor(238, 82, 83), QStringLiteral("考勤"), [](QPainter &p) {
        p.setPen(pen(Qt::white, 7));
        p.drawRoundedRect(QRectF(70, 50, 100, 96), 12, 12);
        p.drawLine(QPointF(70, 76), QPointF(170, 76));
        // The two rings run from y 40 to 58 and so cross the top edge at y 50.
        p.drawLine(QPointF(96, 40), QPointF(96, 58));
        p.drawLine(QPointF(144, 40), QPointF(144, 58));
        p.drawPolyline(QPolygonF({QPointF(98, 110), QPointF(114, 126), QPointF(144, 96)}));
    });

    // Library: a treasure chest.
    tile(dir, QStringLiteral("But_Treasury.png"), QColor(255, 193, 7), QStringLiteral("宝库"), [](QPainter &p) {
        p.setPen(pen(Qt::white, 7));
        p.drawRoundedRect(QRectF(66, 84, 108, 62), 8, 8);
        QPainterPath lid;
        lid.moveTo(66, 84);
        // Both control points sit at y 46, so the lid's midpoint is 0.125·84 + 0.75·46 + 0.125·84
        // = 55.5.
        lid.cubicTo(66, 46, 174, 46, 174, 84);
        p.drawPath(lid);
        p.drawLine(QPointF(66, 96), QPointF(174, 96));
        // The pen stays white, so the lock is a filled white rectangle with a stroked edge.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(112, 90, 16, 20));
    });

    // The settings mark on the avatar: a small gear.
    draw(dir, QStringLiteral("Pic_setting.png"), 40, 40, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 90, 90));
        p.drawEllipse(QPointF(20, 20), 19, 19);
        p.setBrush(Qt::white);
        // Each pass moves the origin to the centre and rotates it by i × 45°. The same rectangle
        // then lands as each of the eight teeth, spanning 6 to 14 pixels from the centre. restore
        // keeps the rotations from adding up.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(20, 20);
            p.rotate(i * 45);
            p.drawRect(QRectF(-3, -14, 6, 8));
            p.restore();
        }
        // The white hub of radius 9 covers the inner ends of the teeth, leaving 9 to 14 visible.
        // The grey disc of radius 4 then punches the hole.
        p.drawEllipse(QPointF(20, 20), 9, 9);
        p.setBrush(QColor(90, 90, 90));
        p.drawEllipse(QPointF(20, 20), 4, 4);
    });

    // The camera button.
    draw(dir, QStringLiteral("Btn_cam.png"), 90, 90, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawRoundedRect(QRectF(2, 2, 86, 86), 14, 14);
        p.setBrush(kCoral);
        p.drawRoundedRect(QRectF(14, 30, 48, 34), 6, 6);
        p.drawPolygon(QPolygonF({QPointF(62, 42), QPointF(78, 32), QPointF(78, 62), QPointF(62, 52)}));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(30, 47), 7, 7);
    });

    // The avatar shown before a portrait is known.
    draw(dir, QStringLiteral("Btn_Person.png"), 90, 90, [](QPainter &p) {
        p.fillRect(QRect(0, 0, 90, 90), QColor(255, 236, 228));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(244, 150, 140));
        p.drawEllipse(QPointF(45, 34), 17, 17);
        // The body ellipse reaches y 106 on a 90-pixel canvas. Its bottom is cut off, which gives
        // the shoulders a flat edge.
        p.drawEllipse(QRectF(16, 56, 58, 50));
    });

    // The title's down arrow.
    draw(dir, QStringLiteral("Pic_down.png"), 40, 40, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(10, 15), QPointF(30, 15), QPointF(20, 27)}));
    });

    // The panel of the class pop-ups: a coral head band over a light body.
    draw(dir, QStringLiteral("Bg_pop.png"), 300, 400, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 250, 246));
        p.drawRect(QRectF(0, 0, 300, 400));
        p.setBrush(kCoral);
        // The band is painted after the body, so it covers the body's top 48 pixels.
        p.drawRect(QRectF(0, 0, 300, 48));
    });
}

} // namespace artwork

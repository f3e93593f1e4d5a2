// The pictures of the resource library: the row's pressed download button
// and favour buttons, the Mine page's menu icons, the four tab pictures and the
// navigation bar's search button.
#include "Artwork.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace artwork {

namespace {

const QColor kTealDark(40, 140, 143);
const QColor kGrey(170, 170, 170);
// Tab pictures: white normally, pale yellow when selected.
const QColor kTabSelected(255, 240, 151);

QPainterPath heart(const QRectF &r)
{
    QPainterPath path;
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    path.moveTo(x + w / 2, y + h * 0.92);
    path.cubicTo(x - w * 0.1, y + h * 0.5, x + w * 0.12, y - h * 0.08, x + w / 2, y + h * 0.25);
    path.cubicTo(x + w * 0.88, y - h * 0.08, x + w * 1.1, y + h * 0.5, x + w / 2, y + h * 0.92);
    return path;
}

void menuIcon(QPainter &p, const QColor &disc)
{
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QRectF(2, 2, 56, 56));
    p.setPen(pen(Qt::white, 3.5));
    p.setBrush(Qt::NoBrush);
}

// One tab picture in both states; `fn` draws the motif with the pen set.
void tab(const QString &dir, const QString &name, const std::function<void(QPainter &)> &fn)
{
    for (const bool selected : {false, true}) {
        draw(dir, name + (selected ? QStringLiteral("ed.png") : QStringLiteral(".png")), 60, 60, [&](QPainter &p) {
            p.setPen(pen(selected ? kTabSelected : QColor(Qt::white), 3.5));
            p.setBrush(Qt::NoBrush);
            fn(p);
        });
    }
}

} // namespace

void drawLibraryImages(const QString &dir)
{
    // The download button held down: the assignment list's "Btndownload.png"
    // (an arrow into a tray) in a darker teal.
    draw(dir, QStringLiteral("Btndownload_press.png"), 80, 70, [](QPainter &p) {
        p.setPen(pen(kTealDark, 6));
        p.drawLine(QPointF(40, 8), QPointF(40, 42));
        p.drawPolyline(QPolygonF({QPointF(27, 30), QPointF(40, 43), QPointF(53, 30)}));
        p.drawPolyline(QPolygonF({QPointF(18, 44), QPointF(18, 58), QPointF(62, 58), QPointF(62, 44)}));
    });

    // Favour: a grey heart outline, and a filled coral heart when favoured.
    draw(dir, QStringLiteral("Btn_favor.png"), 60, 60, [](QPainter &p) {
        p.setPen(pen(kGrey, 3.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(heart(QRectF(8, 10, 44, 42)));
    });
    draw(dir, QStringLiteral("Btn_favorSelected.png"), 60, 60, [](QPainter &p) {
        p.setPen(pen(kCoral, 3.5));
        p.setBrush(kCoral);
        p.drawPath(heart(QRectF(8, 10, 44, 42)));
    });

    // Mine page: favourites (a star), downloads (a tray with an arrow),
    // parenting (two figures), teaching research (a board).
    draw(dir, QStringLiteral("Btn_Mystore.png"), 60, 60, [](QPainter &p) {
        menuIcon(p, QColor(241, 145, 73));
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 8.5 : 19, a = M_PI / 2 + i * M_PI / 5;
            star << QPointF(30 + r * std::cos(a), 31 - r * std::sin(a));
        }
        p.drawPolygon(star);
    });
    draw(dir, QStringLiteral("Btn_Myload.png"), 60, 60, [](QPainter &p) {
        menuIcon(p, QColor(0, 183, 238));
        p.drawLine(QPointF(30, 14), QPointF(30, 34));
        p.drawPolyline(QPolygonF({QPointF(22, 27), QPointF(30, 35), QPointF(38, 27)}));
        p.drawPolyline(QPolygonF({QPointF(16, 34), QPointF(16, 44), QPointF(44, 44), QPointF(44, 34)}));
    });
    draw(dir, QStringLiteral("Btn_Education.png"), 60, 60, [](QPainter &p) {
        menuIcon(p, QColor(113, 211, 152));
        p.drawEllipse(QRectF(16, 14, 10, 10));
        p.drawLine(QPointF(21, 24), QPointF(21, 42));
        p.drawEllipse(QRectF(35, 22, 8, 8));
        p.drawLine(QPointF(39, 30), QPointF(39, 42));
        p.drawLine(QPointF(21, 31), QPointF(39, 34));
    });
    draw(dir, QStringLiteral("Btn_Teaching.png"), 60, 60, [](QPainter &p) {
        menuIcon(p, QColor(137, 87, 161));
        p.drawRect(QRectF(14, 16, 32, 22));
        p.drawLine(QPointF(24, 38), QPointF(20, 46));
        p.drawLine(QPointF(36, 38), QPointF(40, 46));
        p.drawLine(QPointF(20, 25), QPointF(36, 25));
        p.drawLine(QPointF(20, 31), QPointF(31, 31));
    });

    // Tabs: headphones (listen), a screen (look), a book (learn), a person (mine).
    tab(dir, QStringLiteral("Btn_bblisten"), [](QPainter &p) {
        p.drawArc(QRectF(12, 10, 36, 36), 0, 180 * 16);
        p.drawRoundedRect(QRectF(10, 30, 9, 16), 3, 3);
        p.drawRoundedRect(QRectF(41, 30, 9, 16), 3, 3);
    });
    tab(dir, QStringLiteral("Btn_bblook"), [](QPainter &p) {
        p.drawRoundedRect(QRectF(9, 14, 42, 28), 4, 4);
        p.drawLine(QPointF(22, 48), QPointF(38, 48));
        p.drawPolygon(QPolygonF({QPointF(26, 21), QPointF(26, 35), QPointF(37, 28)}));
    });
    tab(dir, QStringLiteral("Btn_bbstudy"), [](QPainter &p) {
        p.drawPolyline(QPolygonF({QPointF(30, 18), QPointF(10, 14), QPointF(10, 44), QPointF(30, 48), QPointF(50, 44),
                                  QPointF(50, 14), QPointF(30, 18), QPointF(30, 48)}));
    });
    tab(dir, QStringLiteral("Btn_bbmy"), [](QPainter &p) {
        p.drawEllipse(QRectF(21, 10, 18, 18));
        p.drawArc(QRectF(12, 32, 36, 30), 0, 180 * 16);
    });

    // Search: a white magnifier.
    draw(dir, QStringLiteral("NavBtn_search.png"), 40, 40, [](QPainter &p) {
        p.setPen(pen(Qt::white, 4.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(6, 6, 20, 20));
        p.drawLine(QPointF(23, 23), QPointF(34, 34));
    });

    // Clearing the search history: a grey bin.
    draw(dir, QStringLiteral("Btn_trash.png"), 40, 40, [](QPainter &p) {
        p.setPen(pen(QColor(150, 150, 150), 3));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(8, 11), QPointF(32, 11));
        p.drawLine(QPointF(16, 11), QPointF(16, 7));
        p.drawLine(QPointF(16, 7), QPointF(24, 7));
        p.drawLine(QPointF(24, 7), QPointF(24, 11));
        p.drawPolyline(QPolygonF({QPointF(11, 11), QPointF(13, 34), QPointF(27, 34), QPointF(29, 11)}));
        p.drawLine(QPointF(17, 16), QPointF(17, 29));
        p.drawLine(QPointF(23, 16), QPointF(23, 29));
    });
}

} // namespace artwork

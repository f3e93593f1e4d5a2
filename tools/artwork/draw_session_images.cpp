// Draws the pictures of the account pages (placeholder portrait, the icons
// of the phone and check-code fields) into resources/images.
//
// Build and run once after changing a drawing:
//   g++ -std=c++20 -fPIC draw_session_images.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_session_images
//   QT_QPA_PLATFORM=offscreen /tmp/draw_session_images ../../resources/images
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

const QColor kCoral(254, 116, 114);
const QColor kGrey(150, 150, 150);

void draw(const QString &dir, const QString &name, int w, int h, const std::function<void(QPainter &)> &fn)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    fn(p);
    p.end();
    image.save(dir + QLatin1Char('/') + name, "PNG");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(dir);

    // Placeholder portrait: a coral disc with a white head and shoulders.
    draw(dir, QStringLiteral("But_PerCenter.png"), 120, 120, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kCoral);
        p.drawEllipse(QRectF(2, 2, 116, 116));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(40, 22, 40, 40));
        QPainterPath body;
        body.moveTo(22, 100);
        body.cubicTo(24, 70, 96, 70, 98, 100);
        body.closeSubpath();
        p.drawPath(body);
    });

    // Phone-number field: a grey handset outline.
    draw(dir, QStringLiteral("Pic_pac.png"), 60, 60, [](QPainter &p) {
        p.setPen(QPen(kGrey, 4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(17, 6, 26, 48), 5, 5);
        p.drawLine(QPointF(26, 46), QPointF(34, 46));
    });

    // Check-code field: a grey envelope.
    draw(dir, QStringLiteral("Pic_phone.png"), 60, 60, [](QPainter &p) {
        p.setPen(QPen(kGrey, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(8, 15, 44, 30));
        p.drawPolyline(QPolygonF({QPointF(8, 15), QPointF(30, 33), QPointF(52, 15)}));
    });
    return 0;
}

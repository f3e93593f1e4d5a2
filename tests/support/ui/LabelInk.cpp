/*
 * Measures how wide a label's text is drawn. The label is rendered twice, over black and over
 * white, and a column counts as inked where the two renderings nearly agree at some pixel, because
 * there the ground did not show through.
 */
#include "LabelInk.h"

#include <QImage>
#include <QLabel>
#include <cstdlib>

namespace screen_test {

int inkWidth(QLabel *label)
{
    const auto drawnOver = [label](const QColor &ground) {
        QImage image(label->size(), QImage::Format_ARGB32);
        image.fill(ground);
        label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage overBlack = drawnOver(Qt::black);
    const QImage overWhite = drawnOver(Qt::white);
    // Text covers a pixel where the ground no longer shows through.
    const auto covered = [&](int x, int y) {
        const QRgb a = overBlack.pixel(x, y), b = overWhite.pixel(x, y);
        // Each channel may differ by less than 60 of 255; a pixel that lets the ground partly
        // through differs more and is not counted.
        return std::abs(qRed(a) - qRed(b)) < 60 && std::abs(qGreen(a) - qGreen(b)) < 60 &&
               std::abs(qBlue(a) - qBlue(b)) < 60;
    };
    int left = -1, right = -1;
    for (int x = 0; x < overBlack.width(); ++x) {
        for (int y = 0; y < overBlack.height(); ++y) {
            if (covered(x, y)) {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
        }
    }
    // If columns 3 through 10 are covered, left is 3, right is 10 and the width is 8; a label with
    // nothing covered gives 0.
    return left < 0 ? 0 : right - left + 1;
}

} // namespace screen_test

/*
 * Maps a tap to the camera's rotated unit square. The result's x follows the preview's vertical
 * axis and its y the reversed horizontal one, once the tap has been placed within the part of the
 * preview that the picture covers under the given gravity.
 */
#include "PointOfInterest.h"

namespace PointOfInterest {

QPointF convert(QPointF point, QSizeF preview, Gravity gravity, std::optional<QSizeF> aperture)
{
    const QPointF centre(0.5, 0.5);
    const double W = preview.width(), H = preview.height();
    const double x = point.x(), y = point.y();
    if (W <= 0 || H <= 0)
        return centre;
    if (gravity == Gravity::Resize)
        return QPointF(y / H, 1.0 - x / W);
    if (!aperture || aperture->width() <= 0 || aperture->height() <= 0)
        return centre;
    const double aw = aperture->width(), ah = aperture->height();
    const double ra = ah / aw;
    const double rv = W / H;
    if (gravity == Gravity::AspectFit) {
        if (rv > ra) {
            const double x2 = H * ra;
            const double band = (W - x2) / 2;
            if (x >= band && x <= band + x2)
                return QPointF(y / H, 1.0 - (x - band) / x2);
        } else {
            // Example: a 640×480 aperture gives ra 0.75, and a 320×480 preview (rv 0.667) gets
            // bands above and below: y2 = 320 / 0.75 = 426.7 and band = 26.7 each.
            const double y2 = W / ra;
            const double band = (H - y2) / 2;
            if (y >= band && y <= band + y2)
                return QPointF((y - band) / y2, 1.0 - x / W);
        }
        return centre;
    }
    // Aspect fill.
    if (rv > ra) {
        const double y2 = aw * (W / ah);
        return QPointF((y + (y2 - H) / 2) / y2, (W - x) / W);
    }
    const double x2 = ah * (H / aw);
    return QPointF(y / H, 1.0 - (x + (x2 - W) / 2) / x2);
}

} // namespace PointOfInterest

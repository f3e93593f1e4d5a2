#pragma once
#include <QPointF>
#include <QSizeF>
#include <optional>

// Where a tap on the camera preview lands in the camera's own unit square
// (the picture lying on its side, as cameras deliver it): for focus and
// exposure at a point.
namespace PointOfInterest {

enum class Gravity {
    Resize,     // stretched to fill
    AspectFit,  // whole picture, bands beside it
    AspectFill, // filled, the picture cut
};

// `point` in a preview of `preview` size; `aperture` the camera picture's
// clean aperture (none when there is no camera port). A tap in a band, or
// any case not covered, gives the centre (0.5, 0.5).
QPointF convert(QPointF point, QSizeF preview, Gravity gravity, std::optional<QSizeF> aperture);

} // namespace PointOfInterest

#pragma once
#include "administration/CamMode.h"

#include <QString>
#include <QUrl>

// What the camera grid makes of a camera.
namespace CameraStream {

// The address the player opens: the camera's `cameraUrl` read once, leniently
// (blanks and other characters a URL cannot hold are escaped, an escape
// already there stays as it is, so "%20" never becomes "%2520"). Only
// http, https and rtsp addresses play; any other gives an empty URL.
QUrl playableUrl(const QString &cameraUrl);

// The tile's location line: the class's name for a camera of a class, the
// school's name when `clsId` reads as the integer 0 (a whole-school camera,
// also an id that is no number).
QString locationText(const CamMode &camera);

} // namespace CameraStream

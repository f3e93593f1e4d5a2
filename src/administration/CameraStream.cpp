/*
 * Turns a camera record into an address the player may open and the location line of its tile.
 */
#include "administration/CameraStream.h"

#include "core/JsonValue.h"

namespace CameraStream {

QUrl playableUrl(const QString &cameraUrl)
{
    const QUrl url(cameraUrl.trimmed(), QUrl::TolerantMode);
    // A URL with no host, such as plain text, gives the empty URL.
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("rtsp"))
        return {};
    return url;
}

QString locationText(const CamMode &camera)
{
    // clsId is read as an integer, so "0" or "abc" shows the school's name.
    return jsonInt(QJsonValue(camera.clsId.text())) != 0 ? camera.clsname.text() : camera.schoolname.text();
}

} // namespace CameraStream

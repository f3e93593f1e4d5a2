/*
 * Describes one picture file of the photo library and reads it on demand, scaled to fit a bound.
 * fromFile() records the path, the shown size and the modification time. Every image getter opens
 * a fresh QImageReader with automatic orientation; the thumbnail and full-screen getters are
 * imageFittingIn() with fixed bounds.
 */
#include "platform/Asset.h"

#include "platform/AppSettings.h"

#include <QFileInfo>
#include <QImageReader>
#include <QUrlQuery>

namespace {

constexpr int kThumbnailSide = 640;

// Whether the orientation tag turns the picture on its side.
bool turnsSideways(QImageIOHandler::Transformations t)
{
    // Every quarter-turn transformation includes the Rotate90 flag, and each of them swaps width
    // and height.
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

} // namespace

std::optional<Asset> Asset::fromFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return std::nullopt;
    // The header size is the picture as stored, before the orientation is applied; when the reader
    // cannot tell it, the whole image is decoded instead.
    QSize size = reader.size();
    if (!size.isValid()) {
        const QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        size = image.size(); // already turned by the reader
    } else if (turnsSideways(reader.transformation())) {
        size.transpose();
    }
    Asset asset;
    asset.m_path = info.absoluteFilePath();
    asset.m_size = size;
    asset.m_modified = info.lastModified();
    return asset;
}

QString Asset::fileName() const
{
    return QFileInfo(m_path).fileName();
}

QString Asset::extension() const
{
    const QString suffix = QFileInfo(m_path).suffix().toUpper();
    // So .jpg and .jpeg files give the same address ending.
    if (suffix == QLatin1String("JPEG"))
        return QStringLiteral("JPG");
    return suffix;
}

QUrl Asset::url() const
{
    if (!isValid())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("assets-library"));
    url.setHost(QStringLiteral("asset"));
    url.setPath(QStringLiteral("/asset.") + extension());
    QUrlQuery query;
    // The file name is percent-encoded first so it stays one query value.
    query.addQueryItem(QStringLiteral("id"), QString::fromLatin1(QUrl::toPercentEncoding(fileName())));
    query.addQueryItem(QStringLiteral("ext"), extension());
    url.setQuery(query);
    return url;
}

QImage Asset::fullImage() const
{
    if (!isValid())
        return {};
    QImageReader reader(m_path);
    reader.setAutoTransform(true);
    return reader.read();
}

QImage Asset::imageFittingIn(const QSize &bound) const
{
    if (!isValid() || bound.isEmpty())
        return {};
    QImageReader reader(m_path);
    reader.setAutoTransform(true);
    QSize target = m_size;
    // Only shrinking: 4000×3000 into 640×640 becomes 640×480, while 300×200 stays as it is and is
    // read without scaling.
    if (target.width() > bound.width() || target.height() > bound.height())
        target = target.scaled(bound, Qt::KeepAspectRatio);
    // A side that scales down to zero is kept at one pixel.
    target = target.expandedTo(QSize(1, 1));
    if (target == m_size)
        return reader.read();
    // The reader scales before turning, so ask for the size as stored.
    QSize stored = target;
    if (turnsSideways(reader.transformation()))
        stored.transpose();
    reader.setScaledSize(stored);
    QImage image = reader.read();
    if (!image.isNull() && image.size() != target) // formats that ignore the scaled size
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage Asset::aspectRatioThumbnail() const
{
    return imageFittingIn(QSize(kThumbnailSide, kThumbnailSide));
}

QImage Asset::fullScreenImage() const
{
    return imageFittingIn(AppSettings::instance().effectiveSize());
}

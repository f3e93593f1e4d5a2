#include "communication/ComposerPhotos.h"

#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/PhotoLibrary.h"

#include <QBuffer>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

bool ComposerPhotos::isPhoto(const Asset &asset)
{
    const QString address = asset.url().toString();
    return address.endsWith(QLatin1String("JPG")) || address.endsWith(QLatin1String("PNG"));
}

std::optional<QImage> ComposerPhotos::render(const QString &libraryFolder, const QUrl &url, const QSize &screen,
                                             int jpegQuality)
{
    const std::optional<Asset> asset = PhotoLibrary(libraryFolder).assetForUrl(url);
    if (!asset)
        return std::nullopt;
    const QSize size = asset->originalSize();
    if (size.isEmpty() || qint64(size.width()) * size.height() > maxPixels)
        return std::nullopt;
    QImage image = asset->imageFittingIn(screen);
    if (image.isNull())
        return std::nullopt;
    if (jpegQuality >= 0) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPG", jpegQuality))
            return std::nullopt;
        QImage decoded;
        if (!decoded.loadFromData(jpeg, "JPG"))
            return std::nullopt;
        image = decoded;
    }
    return image;
}

int ComposerPhotos::load(const QList<Asset> &assets, int jpegQuality, const QObject *guard,
                         std::function<void(const QImage &)> deliver)
{
    const QString folder = AppSettings::instance().photosDir;
    const QSize screen = AppSettings::instance().effectiveSize();
    // Made here, on the main thread, and only read there.
    const QPointer<const QObject> alive(guard);
    int started = 0;
    for (const Asset &asset : assets) {
        if (!isPhoto(asset))
            continue;
        ++started;
        const QUrl url = asset.url();
        (void)QtConcurrent::run([folder, url, screen, jpegQuality, alive, deliver] {
            const std::optional<QImage> image = render(folder, url, screen, jpegQuality);
            if (image)
                Dispatch::onMain([alive, deliver, image = *image] {
                    if (alive)
                        deliver(image);
                });
        });
    }
    return started;
}

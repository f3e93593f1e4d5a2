/*
 * Loads the photos a composer picked one at a time off the main thread and hands each picture back
 * on the main thread. load queues photo URLs in m_waiting; startNext takes the head only while no
 * load runs, and sends a job that renders it and posts the result back. finished clears m_running,
 * emits the picture if there is one, and starts the next, so pictures arrive in queue order.
 */
#include "communication/ComposerPhotos.h"

#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/PhotoLibrary.h"

#include <QBuffer>
#include <QPointer>

bool ComposerPhotos::isPhoto(const Asset &asset)
{
    const QString address = asset.url().toString();
    // A case-sensitive suffix test on the address, so an address ending in "jpg" does not count.
    return address.endsWith(QLatin1String("JPG")) || address.endsWith(QLatin1String("PNG"));
}

std::optional<QImage> ComposerPhotos::render(const QString &libraryFolder, const QUrl &url, const QSize &screen,
                                             int jpegQuality)
{
    const std::optional<Asset> asset = PhotoLibrary(libraryFolder).assetForUrl(url);
    if (!asset)
        return std::nullopt;
    const QSize size = asset->originalSize();
    // Widths are widened to 64 bits before multiplying. 10000 × 10000 = 100,000,000 exceeds
    // maxPixels (67,108,864), so such an asset is skipped before decoding.
    if (size.isEmpty() || qint64(size.width()) * size.height() > maxPixels)
        return std::nullopt;
    QImage image = asset->imageFittingIn(screen);
    if (image.isNull())
        return std::nullopt;
    // Encoding and decoding again makes the returned image carry the chosen JPEG quality's loss.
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

namespace {

ComposerPhotos::Worker &testWorker()
{
    // Empty by default, and an empty std::function tests false, so startNext falls back to
    // runOnWorker.
    static ComposerPhotos::Worker worker;
    return worker;
}

// The app's own worker: one thread, so that the composers' loads never
// crowd the machine however many photos are chosen.
void runOnWorker(std::function<void()> job)
{
    static WorkQueue queue(1);
    queue.async(std::move(job));
}

} // namespace

void ComposerPhotos::setWorker(Worker worker)
{
    testWorker() = std::move(worker);
}

ComposerPhotos::ComposerPhotos(int jpegQuality, QObject *parent) : QObject(parent), m_quality(jpegQuality)
{}

int ComposerPhotos::load(const QList<Asset> &assets)
{
    int queued = 0;
    for (const Asset &asset : assets) {
        if (!isPhoto(asset))
            continue;
        m_waiting.append(asset.url());
        ++queued;
    }
    startNext();
    return queued;
}

void ComposerPhotos::startNext()
{
    // m_running keeps a second job from starting before the current one reports back.
    if (m_running || m_waiting.isEmpty())
        return;
    m_running = true;
    const QUrl url = m_waiting.takeFirst();
    // Settings and quality are copied now, because the job runs on another thread and must not
    // read this object.
    const QString folder = AppSettings::instance().photosDir;
    const QSize screen = AppSettings::instance().effectiveSize();
    const int quality = m_quality;
    // Made here, on the main thread, and only read there.
    const QPointer<ComposerPhotos> self(this);
    auto job = [folder, url, screen, quality, self] {
        const std::optional<QImage> picture = render(folder, url, screen, quality);
        Dispatch::onMain([self, picture] {
            // The guarded pointer drops the result when the composer has been destroyed while its
            // photo was rendering.
            if (self)
                self->finished(picture);
        });
    };
    if (testWorker())
        testWorker()(std::move(job));
    else
        runOnWorker(std::move(job));
}

void ComposerPhotos::finished(const std::optional<QImage> &picture)
{
    m_running = false;
    // A receiver of loaded may delete this object, so the next load starts only if it is still
    // alive.
    const QPointer<ComposerPhotos> alive(this);
    if (picture)
        Q_EMIT loaded(*picture);
    if (alive)
        startNext();
}

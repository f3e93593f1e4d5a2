/*
 * Fetches pictures by address, decodes and scales them on a work queue, and answers callers with
 * queued calls on the cache's own thread. load() looks in a fixed order: the decoded-image cache,
 * a decode already running for the same key, a fetch already running for the address, and the body
 * cache. Only when all of these miss does it start a GET. fetched() then starts one decode for
 * each distinct size and scale, and decoded() stores the image and answers every waiter for that
 * key. m_fetches (by address) and m_decoding (by key) hold who is waiting, so no address is
 * fetched twice and no key is decoded twice at the same time.
 */
#include "ImageCache.h"
#include "ApiUrl.h"
#include "RequestOperation.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QThread>
#include <QUrl>
#include <atomic>

Q_LOGGING_CATEGORY(lcImages, "tc.images")

namespace {

// Both budgets are in KiB, the unit costKb() returns: 64 MiB for decoded pictures and 32 MiB for
// bodies.
constexpr int kImageMemoryKb = 64 * 1024; // decoded pictures
constexpr int kBodyMemoryKb = 32 * 1024;  // fetched bodies
constexpr int kWorkers = 2;

// Counts decode() calls made on the application's thread; decodesOnMainThread() reads it.
std::atomic<int> g_mainThreadDecodes{0};

int costKb(qint64 bytes)
{
    // Rounds down to whole KiB but never below 1, so small items still cost something: 2,500 bytes
    // costs 2, and 300 bytes costs 1.
    return int(std::max<qint64>(1, bytes / 1024));
}

} // namespace

ImageCache &ImageCache::shared()
{
    // Parented to the application, so its workers end with it.
    static QPointer<ImageCache> cache;
    // Because this is a QPointer, the next call after the application has deleted the cache builds
    // a new one.
    if (!cache)
        cache = new ImageCache(QCoreApplication::instance());
    return *cache;
}

ImageCache::ImageCache(QObject *parent) : QObject(parent), m_workers(kWorkers)
{
    m_images.setMaxCost(kImageMemoryKb);
    m_bodies.setMaxCost(kBodyMemoryKb);
}

ImageCache::~ImageCache()
{
    // Results still queued for this object are dropped with it.
    m_workers.waitForDone();
}

bool ImageCache::isLoadable(const QString &url)
{
    if (url.isEmpty())
        return false;
    const QUrl parsed(url, QUrl::TolerantMode);
    // Relative addresses and addresses without a host, such as file: paths, fail here before the
    // scheme is checked.
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString ImageCache::keyFor(const QString &url, const QSize &size, Scale scale)
{
    // An invalid or empty size becomes QSize(), which is -1x-1. For example, 0x50 and -1x-1 with
    // Fit both give the key "-1x-1/0 " plus the address, so they share the entry for the natural
    // size.
    const QSize s = size.isValid() && !size.isEmpty() ? size : QSize();
    return QStringLiteral("%1x%2/%3 ").arg(s.width()).arg(s.height()).arg(int(scale)) + url;
}

QImage ImageCache::cached(const QString &url, const QSize &size, Scale scale) const
{
    const QImage *image = m_images.object(keyFor(url, size, scale));
    return image ? *image : QImage();
}

void ImageCache::clearMemory()
{
    m_images.clear();
    m_bodies.clear();
}

void ImageCache::deliver(const Waiter &waiter, const QImage &image)
{
    // A waiter whose receiver has been destroyed is dropped silently. hasReceiver tells this apart
    // from a waiter given no receiver, whose QPointer is also null.
    if (waiter.hasReceiver && !waiter.receiver)
        return;
    if (waiter.done)
        waiter.done(image);
}

void ImageCache::load(const QString &url, const QSize &size, const QObject *receiver, Completion done, Scale scale)
{
    // Every answer goes through `later`, a queued call on this object, so `done` never runs inside
    // load(), even for a cached picture.
    Waiter waiter{receiver, receiver != nullptr, std::move(done)};
    auto later = [this, waiter](const QImage &image) {
        QMetaObject::invokeMethod(
            this, [waiter, image] { deliver(waiter, image); }, Qt::QueuedConnection);
    };
    if (!isLoadable(url)) {
        later(QImage());
        return;
    }
    const QString key = keyFor(url, size, scale);
    if (const QImage *image = m_images.object(key)) {
        later(*image);
        return;
    }
    // A decode for the same address, size and scale is already running, so this waiter joins it.
    if (auto it = m_decoding.find(key); it != m_decoding.end()) {
        it->append(waiter);
        return;
    }
    // The body is still being fetched. Size and scale are queued with the waiter because fetched()
    // needs them to choose the decode.
    if (auto it = m_fetches.find(url); it != m_fetches.end()) {
        it->append(Wanted{size, scale, waiter});
        return;
    }
    // The body is still in memory, so only a decode is needed. Registering the waiter first lets
    // later requests for this key join that decode.
    if (const QByteArray *body = m_bodies.object(url)) {
        m_decoding[key].append(waiter);
        startDecode(url, *body, size, scale);
        return;
    }

    // The waiter is recorded before the GET starts, so requests made while it runs join through
    // the branch above.
    m_fetches[url].append(Wanted{size, scale, waiter});
    // The callbacks hold a QPointer, so a response that arrives after the cache is gone is
    // ignored.
    QPointer<ImageCache> self(this);
    RequestOperation::get(QUrl(url, QUrl::TolerantMode))
        ->setMaxBodySize(maxBodyBytes)
        ->onSuccess([self, url](RequestOperation *, const QByteArray &body) {
            if (self)
                self->fetched(url, body, true);
        })
        ->onFailure([self, url](RequestOperation *, const RequestError &error) {
            qCInfo(lcImages) << "picture not fetched" << redactedUrl(QUrl(url)) << error.localizedDescription;
            if (self)
                self->fetched(url, {}, false);
        })
        ->start();
}

void ImageCache::fetched(const QString &url, const QByteArray &body, bool ok)
{
    // take() removes the entry, so a later load() of this address starts a new fetch or uses the
    // body cache.
    const QList<Wanted> wanted = m_fetches.take(url);
    // A failed or empty body answers every waiter with a null image and is not cached.
    if (!ok || body.isEmpty()) {
        for (const Wanted &w : wanted)
            deliver(w.waiter, QImage());
        return;
    }
    m_bodies.insert(url, new QByteArray(body), costKb(body.size()));
    // Waiters that want the same size and scale share one decode: the first one starts it, and the
    // rest join m_decoding.
    for (const Wanted &w : wanted) {
        const QString key = keyFor(url, w.size, w.scale);
        if (const QImage *image = m_images.object(key)) {
            deliver(w.waiter, *image);
            continue;
        }
        auto it = m_decoding.find(key);
        if (it != m_decoding.end()) {
            it->append(w.waiter);
            continue;
        }
        m_decoding[key].append(w.waiter);
        startDecode(url, body, w.size, w.scale);
    }
}

void ImageCache::startDecode(const QString &url, const QByteArray &body, const QSize &size, Scale scale)
{
    const QString key = keyFor(url, size, scale);
    // Body and parameters are captured by value, so the worker reads no member. Only the result
    // comes back, through a queued call to decoded().
    m_workers.async([this, url, key, body, size, scale] {
        const QImage image = decode(body, size, scale);
        // The cache waits for its workers before it goes, so `this` is alive here.
        QMetaObject::invokeMethod(
            this, [this, url, key, image] { decoded(url, key, image); }, Qt::QueuedConnection);
    });
}

void ImageCache::decoded(const QString &url, const QString &key, const QImage &image)
{
    if (!image.isNull())
        m_images.insert(key, new QImage(image), costKb(image.sizeInBytes()));
    else
        m_bodies.remove(url); // a body that does not decode is fetched anew next time
    // Every waiter for the key gets the same image, including waiters that joined while the worker
    // ran.
    const QList<Waiter> waiters = m_decoding.take(key);
    for (const Waiter &w : waiters)
        deliver(w, image);
}

QImage ImageCache::decode(const QByteArray &data, const QSize &size, Scale scale)
{
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++g_mainThreadDecodes;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(allocationLimitMb);
    reader.setAutoTransform(true);
    // The natural size is read from the header. For a picture that its orientation turns a quarter
    // turn, width and height are swapped, so the target is compared with the picture as it is
    // shown.
    QSize natural = reader.size();
    if (natural.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        natural.transpose();

    const bool sized = size.isValid() && !size.isEmpty();
    if (sized && natural.isValid() && !natural.isEmpty()) {
        switch (scale) {
        case Scale::Fit:
            // For natural 400x200 and size 100x100, the result is 100x50. expandedTo keeps a
            // 1000x1 picture from scaling to 100x0.
            reader.setScaledSize(natural.scaled(size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
            break;
        case Scale::Stretch:
            reader.setScaledSize(size);
            break;
        case Scale::Fill: {
            // For natural 400x200 and size 100x100, cover is 200x100. The clip rect starts at
            // (50,0) with size 100x100, which cuts 50 pixels from each side.
            const QSize cover = natural.scaled(size, Qt::KeepAspectRatioByExpanding).expandedTo(QSize(1, 1));
            reader.setScaledSize(cover);
            reader.setScaledClipRect(
                QRect(QPoint((cover.width() - size.width()) / 2, (cover.height() - size.height()) / 2), size));
            break;
        }
        }
    }
    // Without a usable size, or with an unreadable header, no scaling is set and the picture is
    // read whole.
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // A reader that cannot scale while reading hands back the whole picture.
    if (sized && scale == Scale::Stretch && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

int ImageCache::decodesOnMainThread()
{
    return g_mainThreadDecodes.load();
}

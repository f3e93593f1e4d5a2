/*
 * Binds server pictures to widgets by stamping each view with the URL and a size-and-scale key it
 * currently wants, then applying a loaded image only if the stamp still matches. bind() does the
 * cache lookup and the asynchronous load; setImage() wraps it for labels with a placeholder;
 * unbind() erases the stamp so that late results are dropped.
 */
#include "ImageBinding.h"

#include <QLabel>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

const char *const kWantedUrl = "tcImageUrl";
const char *const kWantedKey = "tcImageKey";

QSize pixels(const QWidget *view, const QSize &points)
{
    if (!points.isValid() || points.isEmpty())
        return {};
    const qreal ratio = view->devicePixelRatioF();
    // Example: 40 x 30 points on a view with ratio 2.0 give 80 x 60 pixels.
    return QSize(qRound(points.width() * ratio), qRound(points.height() * ratio));
}

QString keyOf(const QString &url, const QSize &size, ImageCache::Scale scale)
{
    // Example: 80 x 60 with a scale whose int value is 1 and url U give "80x60/1 U"; the key
    // changes whenever the size, the scale or the address does.
    return QStringLiteral("%1x%2/%3 ").arg(size.width()).arg(size.height()).arg(int(scale)) + url;
}

} // namespace

void ImageBinding::bind(QWidget *view, const QString &url, const QSize &size, ImageCache::Scale scale,
                        std::function<void(const QImage &)> apply)
{
    if (!view)
        return;
    const QSize px = pixels(view, size);
    const QString key = keyOf(url, px, scale);
    // The stamp is set before the loadable check, so even a rejected address overrides a load
    // still pending for this view's previous address.
    view->setProperty(kWantedUrl, url);
    view->setProperty(kWantedKey, key);
    if (!ImageCache::isLoadable(url)) {
        apply(QImage());
        return;
    }
    ImageCache &cache = ImageCache::shared();
    if (const QImage image = cache.cached(url, px, scale); !image.isNull()) {
        apply(image);
        return;
    }
    QPointer<QWidget> target(view);
    cache.load(
        url, px, view,
        [target, key, apply = std::move(apply)](const QImage &image) {
            // A reused row that has since asked for another address or size carries a different
            // key, so this result is ignored.
            if (target && target->property(kWantedKey).toString() == key)
                apply(image);
        },
        scale);
}

void ImageBinding::setImage(QLabel *label, const QString &url, const QSize &size, ImageCache::Scale scale,
                            const QPixmap &placeholder)
{
    if (!label)
        return;
    const QSize points = size.isValid() && !size.isEmpty() ? size : label->size();
    QPointer<QLabel> target(label);
    auto show = [target, placeholder](const QImage &image) {
        if (!target)
            return;
        if (!image.isNull()) {
            QPixmap pixmap = QPixmap::fromImage(image);
            // The pixmap was made in device pixels; giving it the ratio makes it display at point
            // size.
            pixmap.setDevicePixelRatio(target->devicePixelRatioF());
            target->setPixmap(pixmap);
        } else if (!placeholder.isNull()) {
            target->setPixmap(placeholder);
        } else {
            target->clear();
        }
    };
    // Whatever the label showed for its last address goes at once.
    show(QImage());
    bind(label, url, points, scale, show);
}

QString ImageBinding::wantedUrl(const QWidget *view)
{
    return view ? view->property(kWantedUrl).toString() : QString();
}

void ImageBinding::unbind(QWidget *view)
{
    if (!view)
        return;
    view->setProperty(kWantedUrl, QVariant());
    view->setProperty(kWantedKey, QVariant());
}

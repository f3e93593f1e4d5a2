/*
 * Places and fills a portrait label. An empty address gives the placeholder image sized to the
 * square's width and centred in the tile. Any other address puts the label on the square and hands
 * the loading to ImageBinding. The "imageName" property records which named image the label shows,
 * and it is cleared while a remote picture loads.
 */
#include "administration/ui/PortraitView.h"

#include "administration/ui/AdministrationImages.h"
#include "core/ui/Common.h"
#include "core/ui/ImageBinding.h"

#include <QLabel>

namespace PortraitView {

void show(QLabel *view, const QString &url, const QRectF &square, double tileWidth)
{
    AdministrationImages::registerImages();
    if (url.isEmpty()) {
        const QImage placeholder =
            Common::GetPicWithName(QStringLiteral("Pic_yellowman.png"), float(square.width()), 0);
        // If the placeholder cannot be made, the label takes the square's size instead.
        const QSizeF size = placeholder.isNull() ? square.size() : QSizeF(placeholder.size());
        view->setGeometry(QRectF(tileWidth / 2 - size.width() / 2, 0, size.width(), size.height()).toRect());
        view->setPixmap(QPixmap::fromImage(placeholder));
        view->setProperty("imageName", QStringLiteral("Pic_yellowman.png"));
        // A reused view forgets the portrait it was waiting for.
        ImageBinding::unbind(view);
        return;
    }
    // The geometry is set before load, which sizes the request from view->size().
    view->setGeometry(square.toRect());
    load(view, url);
}

void load(QLabel *view, const QString &url)
{
    // Cleared so the label no longer claims to show the placeholder.
    view->setProperty("imageName", QVariant());
    ImageBinding::setImage(view, url, view->size(), ImageCache::Scale::Fill);
}

} // namespace PortraitView

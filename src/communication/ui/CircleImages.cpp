/*
 * Registers the compiled-in circle_images resource once and serves emoticon pictures from it by
 * number, caching every lookup, null results included, so each number is read from the resource at
 * most once.
 */
#include "communication/ui/CircleImages.h"

#include <QHash>

static int registerCircleImages()
{
    Q_INIT_RESOURCE(circle_images);
    return 1;
}

void CircleImages::registerImages()
{
    // A function-local static is initialised only once, so the resource is registered on the first
    // call alone.
    static const int once = registerCircleImages();
    Q_UNUSED(once);
}

QImage CircleImages::emoticon(const QString &number)
{
    // The number only ever selects one of the app's own pictures.
    if (number.isEmpty() || number.size() > 4)
        return {};
    for (QChar c : number)
        if (c < u'0' || c > u'9')
            return {};
    registerImages();
    static QHash<QString, QImage> cache;
    auto it = cache.find(number);
    if (it == cache.end())
        it = cache.insert(number, QImage(QStringLiteral(":/emoticons/%1.png").arg(number)));
    return *it;
}

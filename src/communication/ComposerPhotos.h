#pragma once
#include "platform/Asset.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <functional>
#include <optional>

// The composers' photos: each chosen asset that is a photo is looked up in
// the photo library again by its address and rendered at the screen's size
// on a worker thread; each rendition reaches the main thread as its load
// completes. A photo that is gone, does not decode or is larger than
// maxPixels is left out silently, like a failed load.
class ComposerPhotos
{
public:
    ComposerPhotos() = delete;

    // Pictures with more pixels than this are not decoded.
    static constexpr qint64 maxPixels = qint64(64) * 1024 * 1024;
    // The class-circle composer's JPEG round trip (Qt's 0–100 scale).
    static constexpr int roughQuality = 10;

    // Whether an asset counts as a photo: its library address ends in "JPG" or "PNG".
    static bool isPhoto(const Asset &asset);

    // One rendition, as a worker makes it: the library's asset behind `url`,
    // scaled down to fit `screen`, and with `jpegQuality` >= 0 encoded as a
    // JPEG of that quality and decoded again.
    static std::optional<QImage> render(const QString &libraryFolder, const QUrl &url, const QSize &screen,
                                        int jpegQuality = -1);

    // Starts one load per photo among `assets` and hands every rendition to
    // `deliver` on the main thread, in the order the loads complete; nothing
    // is delivered once `guard` is gone. Returns the number of loads started.
    static int load(const QList<Asset> &assets, int jpegQuality, const QObject *guard,
                    std::function<void(const QImage &)> deliver);
};

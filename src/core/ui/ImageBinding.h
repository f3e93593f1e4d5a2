#pragma once
#include "core/ImageCache.h"

#include <QPixmap>
#include <functional>

class QLabel;
class QWidget;

// Puts pictures from the server's addresses into views that may be reused
// for another address before the picture arrives (rows of a list).
//
// A view remembers the address it wants last; a picture is set only while
// the view still exists and still wants that address at that size. A
// picture already in memory is set at once, within the call. A failure
// (the address does not load, the fetch fails, the body does not decode)
// leaves the view empty, or showing its placeholder.
class ImageBinding
{
public:
    ImageBinding() = delete;

    // Shows the picture at `url` in `label`, made for `size` (points; an
    // empty size takes the label's size) as `scale` says. Until it arrives,
    // and when it does not, the label shows `placeholder` (nothing when null).
    // An empty or unloadable address shows the placeholder and fetches nothing.
    static void setImage(QLabel *label, const QString &url, const QSize &size = {},
                         ImageCache::Scale scale = ImageCache::Scale::Fill, const QPixmap &placeholder = {});

    // The same for any view: `apply` runs with the picture (a null image on
    // failure) while `view` lives and still wants `url`; it may run within
    // this call when the picture is in memory. `size` is in points and is
    // turned into the view's pixels.
    static void bind(QWidget *view, const QString &url, const QSize &size, ImageCache::Scale scale,
                     std::function<void(const QImage &)> apply);

    // What the view waits for or shows ("" when nothing); unbind() forgets it,
    // so a late picture is not set.
    static QString wantedUrl(const QWidget *view);
    static void unbind(QWidget *view);
};

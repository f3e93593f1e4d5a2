#pragma once
#include <QImage>
#include <QPixmap>
#include <QString>

// The pictures of the marking screens (conversation, input bar, score),
// registered once before the first use.
namespace MarkingImages {

void registerImages();
QImage image(const QString &name);
QPixmap pixmap(const QString &name);

} // namespace MarkingImages

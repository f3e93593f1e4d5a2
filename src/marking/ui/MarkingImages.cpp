/*
 * Registers the conversation image resources and the common images once, through a function-local
 * static, before any image or pixmap is looked up by name.
 */
#include "marking/ui/MarkingImages.h"

#include "core/ui/Common.h"

static int registerConversationImages()
{
    Q_INIT_RESOURCE(conversation_images);
    Common::registerImages();
    return 1;
}

namespace MarkingImages {

void registerImages()
{
    static const int once = registerConversationImages();
    Q_UNUSED(once);
}

QImage image(const QString &name)
{
    registerImages();
    return Common::imageNamed(name);
}

QPixmap pixmap(const QString &name)
{
    return QPixmap::fromImage(image(name));
}

} // namespace MarkingImages

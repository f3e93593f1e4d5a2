/*
 * Registers the composer picture resources at most once per process, then the common images on
 * every call.
 */
#include "communication/ui/ComposerImages.h"

#include "core/ui/Common.h"

#include <QtGlobal>

static int registerComposerImages()
{
    Q_INIT_RESOURCE(composer_images);
    return 1;
}

void ComposerImages::registerImages()
{
    static const int once = registerComposerImages();
    Q_UNUSED(once);
    Common::registerImages();
}

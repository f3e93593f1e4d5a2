/*
 * Registers the session_images resource once, through a static set on the first call.
 */
#include "session/ui/AccountImages.h"

#include <QtGlobal>

static int registerSessionImages()
{
    Q_INIT_RESOURCE(session_images);
    return 1;
}

void AccountImages::registerImages()
{
    static const int once = registerSessionImages();
    Q_UNUSED(once);
}

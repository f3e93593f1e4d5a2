/*
 * Registers the administration_images Qt resource once, through a function-local static that is
 * initialised on the first call.
 */
#include "administration/ui/AdministrationImages.h"

#include <QtGlobal>

static int registerAdministrationImages()
{
    Q_INIT_RESOURCE(administration_images);
    return 1;
}

void AdministrationImages::registerImages()
{
    static const int once = registerAdministrationImages();
    Q_UNUSED(once);
}

/*
 * Registers the library's image resources once per process, then calls Common::registerImages on
 * every call.
 */
#include "library/ui/LibraryImages.h"

#include "core/ui/Common.h"

static int registerLibraryResources()
{
    Q_INIT_RESOURCE(library_images);
    return 1;
}

namespace LibraryImages {

void registerImages()
{
    static const int once = registerLibraryResources();
    Q_UNUSED(once);
    Common::registerImages();
}

} // namespace LibraryImages

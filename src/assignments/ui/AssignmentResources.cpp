/*
 * Registers the common images and the three assignment resource bundles exactly once per process,
 * through a function-local static set on the first call.
 */
#include "assignments/ui/AssignmentResources.h"

#include "core/ui/Common.h"

static void initAssignmentResources()
{
    Q_INIT_RESOURCE(assignment_images);
    Q_INIT_RESOURCE(assignment_pages);
    Q_INIT_RESOURCE(hub_images);
}

void AssignmentResources::registerResources()
{
    static const bool done = [] {
        Common::registerImages();
        initAssignmentResources();
        return true;
    }();
    Q_UNUSED(done);
}

/*
 * Counts an object's outstanding holds in a dynamic property. destroyWhenFree marks the object,
 * and it is deleted with deleteLater either at once, when no holds remain, or at its last release.
 */
#include "Lifetime.h"

#include <QObject>
#include <QVariant>

namespace {
const char *const kHolds = "_tc_holds";
const char *const kDestroy = "_tc_destroyWhenFree";
} // namespace

namespace Lifetime {

void hold(QObject *object)
{
    if (object)
        object->setProperty(kHolds, holds(object) + 1);
}

void release(QObject *object)
{
    if (!object)
        return;
    // The count is clamped at 0, so an extra release cannot drive it negative.
    const int n = std::max(0, holds(object) - 1);
    object->setProperty(kHolds, n);
    if (n == 0 && object->property(kDestroy).toBool())
        object->deleteLater();
}

int holds(const QObject *object)
{
    return object ? object->property(kHolds).toInt() : 0;
}

void destroyWhenFree(QObject *object)
{
    if (!object)
        return;
    object->setProperty(kDestroy, true);
    if (holds(object) == 0)
        object->deleteLater();
}

} // namespace Lifetime

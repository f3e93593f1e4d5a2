/*
 * Finds a viewer's slide animation and pauses it, then later jumps it to its end, so the test
 * decides when it finishes.
 */
#include "ViewerSlide.h"

#include <QVariantAnimation>

namespace screen_test {

QPointer<QVariantAnimation> holdSlide(ScanImageView *viewer)
{
    auto *slide = viewer ? viewer->findChild<QVariantAnimation *>() : nullptr;
    if (slide)
        slide->pause();
    return slide;
}

void endSlide(QVariantAnimation *slide)
{
    if (slide)
        slide->setCurrentTime(slide->totalDuration());
}

} // namespace screen_test

// The picture viewer as tests hold it: a delegate that counts its closes,
// and the slide of a viewer held where it is while the test taps around it.
#pragma once
#include "core/ui/ScanImageView.h"

#include <QObject>
#include <QPointer>

class QVariantAnimation;

namespace screen_test {

// Counts the viewer's RemoveView calls.
class ViewerHost : public QObject, public ScanImageDelegate
{
public:
    void RemoveView() override { ++removed; }
    int removed = 0;
};

// The slide of a viewer that has just been shown, paused where it is (null
// when none runs). The test moves it on with endSlide; the animation
// deletes itself once it has ended.
QPointer<QVariantAnimation> holdSlide(ScanImageView *viewer);
void endSlide(QVariantAnimation *slide);

} // namespace screen_test

/*
 * Closes a pop-up by animating its geometry down to a tenth of its size about its centre, then
 * hiding and deleting it when the animation ends; a dynamic property marks it as closing so repeat
 * calls do nothing.
 */
#include "marking/ui/PopupClosing.h"

#include "platform/Dispatch.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace PopupClosing {

namespace {
const char *const kClosing = "tcMarkingPopupClosing";
}

bool isClosing(const QWidget *popup)
{
    return popup && popup->property(kClosing).toBool();
}

void removeWithShrink(QWidget *popup)
{
    if (!popup || isClosing(popup))
        return;
    popup->setProperty(kClosing, true);
    popup->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QRect from = popup->geometry();
    // Each side becomes a tenth, at least 1: a 300 x 45 pop-up ends 30 x 4, centred where it was.
    QRect to(0, 0, qMax(1, from.width() / 10), qMax(1, from.height() / 10));
    to.moveCenter(from.center());
    auto *shrink = new QPropertyAnimation(popup, "geometry", popup);
    shrink->setDuration(qMax(1, Dispatch::scaled(200)));
    shrink->setStartValue(from);
    shrink->setEndValue(to);
    QPointer<QWidget> guard(popup);
    QObject::connect(shrink, &QPropertyAnimation::finished, popup, [guard] {
        if (!guard)
            return;
        guard->hide();
        guard->deleteLater();
    });
    shrink->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace PopupClosing

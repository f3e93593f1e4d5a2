#include "core/ui/PopupShrink.h"

#include "platform/Dispatch.h"
#include "platform/ui/InputGate.h"

#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace PopupShrink {

namespace {
const char *const kClosing = "tcPopupClosing";
}

bool isClosing(const QWidget *popup)
{
    return popup && popup->property(kClosing).toBool();
}

void removeWithShrink(QWidget *popup, Look look)
{
    if (!popup || isClosing(popup))
        return;
    popup->setProperty(kClosing, true);
    // What lies beneath shows again, from now (the picture below takes its
    // time on a busy machine): the rest of a double tap that closed the
    // pop-up goes nowhere.
    InputGate::goesAway(popup);
    QLabel *picture = nullptr;
    if (look == Look::Picture) {
        // The pop-up shrinks as a picture of itself.
        const QPixmap snapshot = popup->grab();
        for (QWidget *child : popup->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->hide();
        picture = new QLabel(popup);
        picture->setScaledContents(true);
        picture->setPixmap(snapshot);
        picture->setGeometry(popup->rect());
        picture->show();
    }

    const QRect from = popup->geometry();
    QRect to(0, 0, qMax(1, from.width() / 10), qMax(1, from.height() / 10));
    to.moveCenter(from.center());
    auto *shrink = new QPropertyAnimation(popup, "geometry", popup);
    shrink->setDuration(qMax(1, Dispatch::scaled(200)));
    shrink->setStartValue(from);
    shrink->setEndValue(to);
    if (picture)
        QObject::connect(shrink, &QPropertyAnimation::valueChanged, picture,
                         [picture, popup] { picture->setGeometry(popup->rect()); });
    QPointer<QWidget> guard(popup);
    QObject::connect(shrink, &QPropertyAnimation::finished, popup, [guard] {
        if (!guard)
            return;
        guard->hide();
        guard->deleteLater();
    });
    shrink->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace PopupShrink

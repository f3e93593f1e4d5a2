#include "platform/ui/ScrollIndicators.h"

#include "platform/Dispatch.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

namespace {

const char *const kApplied = "tcScrollIndicator";
const char *const kShowing = "scrolling";

// Thin, no arrows, no track; the handle only while "scrolling" is set.
QString styleSheet()
{
    return QStringLiteral(
               "QScrollBar { background: transparent; border: none; margin: 0; }"
               "QScrollBar:vertical { width: %1px; }"
               "QScrollBar:horizontal { height: %1px; }"
               "QScrollBar::handle { background: transparent; border-radius: %2px; }"
               "QScrollBar::handle:vertical { min-height: 24px; }"
               "QScrollBar::handle:horizontal { min-width: 24px; }"
               "QScrollBar[scrolling=\"true\"]::handle { background: rgba(0, 0, 0, 110); }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(ScrollIndicators::thickness)
        .arg(ScrollIndicators::thickness / 2);
}

void setShowing(QScrollBar *bar, bool showing)
{
    if (bar->property(kShowing).toBool() == showing)
        return;
    bar->setProperty(kShowing, showing);
    bar->style()->unpolish(bar);
    bar->style()->polish(bar);
    bar->update();
}

class Installer : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish)
            if (auto *bar = qobject_cast<QScrollBar *>(watched); bar && !bar->property(kApplied).toBool())
                ScrollIndicators::apply(bar);
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace ScrollIndicators {

void apply(QScrollBar *bar)
{
    if (!bar || bar->property(kApplied).toBool())
        return;
    bar->setProperty(kApplied, true);
    bar->setProperty(kShowing, false);
    bar->setStyleSheet(styleSheet());
    auto *linger = new QTimer(bar);
    linger->setSingleShot(true);
    QObject::connect(linger, &QTimer::timeout, bar, [bar] { setShowing(bar, false); });
    QObject::connect(bar, &QAbstractSlider::valueChanged, bar, [bar, linger] {
        setShowing(bar, true);
        linger->start(Dispatch::scaled(lingerMs));
    });
}

bool isShowing(const QScrollBar *bar)
{
    return bar && bar->property(kShowing).toBool();
}

void install()
{
    static bool installed = false;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (installed || !app)
        return;
    installed = true;
    app->installEventFilter(new Installer(app));
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *bar = qobject_cast<QScrollBar *>(widget))
            apply(bar);
}

} // namespace ScrollIndicators

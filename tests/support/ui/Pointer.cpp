#include "Pointer.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

namespace screen_test {

namespace {

QWindow *windowOf(QWidget *widget)
{
    QWindow *window = widget->window()->windowHandle();
    Q_ASSERT(window); // the window is shown
    return window;
}

QPoint inWindow(QWidget *widget, QPoint at)
{
    return widget->mapTo(widget->window(), at);
}

} // namespace

void wheelAt(QWidget *widget, QPoint at, QPoint angle)
{
    QWidget *top = widget->window();
    const QPoint point = inWindow(widget, at);
    QWidget *under = top->childAt(point);
    if (!under)
        under = top;
    QWheelEvent turn(under->mapFrom(top, QPointF(point)), top->mapToGlobal(QPointF(point)), QPoint(), angle,
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // As from the window system (sendEvent would make it the application's
    // own): the application passes it on to the parents.
    QSpontaneKeyEvent::setSpontaneous(&turn);
    qApp->notify(under, &turn);
    QCoreApplication::processEvents();
}

void tapAt(QWidget *widget, QPoint at)
{
    // The pointer stays where it was pressed, whatever moves under it.
    QWindow *window = windowOf(widget);
    const QPoint point = inWindow(widget, at);
    QTest::mousePress(window, Qt::LeftButton, {}, point);
    QTest::mouseRelease(window, Qt::LeftButton, {}, point);
}

void dragAcross(QWidget *widget, QPoint from, QPoint to)
{
    constexpr int steps = 6;
    QWindow *window = windowOf(widget);
    const QPoint start = inWindow(widget, from), end = inWindow(widget, to);
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(window, start + (end - start) * i / steps);
    QTest::mouseRelease(window, Qt::LeftButton, {}, end);
}

} // namespace screen_test

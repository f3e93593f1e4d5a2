/*
 * Drives the pointer in screen tests. tapAt, tapBeforeLongPress and dragAcross send QTest events
 * to the widget's top-level window at points mapped into it, then call checkFocusOnTop, which
 * fails the test when a focused text input is hidden, lies under an open alert or sheet, or is not
 * on the screen on top. stampedTap, holdUntil and quickTaps stamp their own events and then move
 * QTest's clock to a double-click interval past their release.
 */
#include "Pointer.h"

#include "platform/Dispatch.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Keyboard.h"
#include "support/Waits.h"

#include <QApplication>
#include <QElapsedTimer>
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

// Names a widget in failure messages by its class, followed by its object name in quotes when it
// has one.
QString described(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    const QString name = widget->objectName();
    return QString::fromLatin1(widget->metaObject()->className()) +
           (name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name));
}

} // namespace

void checkFocusOnTop()
{
    QWidget *focus = QApplication::focusWidget();
    auto *window = focus ? qobject_cast<AppWindow *>(focus->window()) : nullptr;
    // Only a text input in an AppWindow is checked; focus elsewhere, or no focus at all, passes.
    if (!window || !Keyboard::isTextInput(focus))
        return;
    const QString input = described(focus);
    QVERIFY2(focus->isVisible(), qPrintable(input + QStringLiteral(" has the focus, hidden")));
    QList<QWidget *> overlays;
    for (AlertView *alert : AlertView::openAlerts())
        overlays << alert;
    for (ActionSheet *sheet : ActionSheet::openSheets())
        overlays << sheet;
    // An overlay in another window does not cover the input; an overlay in the same window must
    // contain it.
    for (const QWidget *overlay : std::as_const(overlays))
        QVERIFY2(overlay->window() != window || overlay->isAncestorOf(focus),
                 qPrintable(input + QStringLiteral(" has the focus under ") + described(overlay)));
    // In the content area, on the screen presented last (else the root); a
    // screen's own panel over the bar lies outside it.
    if (!window->contentArea()->isAncestorOf(focus))
        return;
    BaseViewController *top = window->rootViewController();
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    QVERIFY2(top && top->isAncestorOf(focus),
             qPrintable(input + QStringLiteral(" has the focus, not on the screen on top: ") + described(top)));
}

void wheelAt(QWidget *widget, QPoint at, QPoint angle)
{
    QWidget *top = widget->window();
    const QPoint point = inWindow(widget, at);
    // The event goes to the deepest child under the point, or to the window itself when no child
    // is there, and carries the position in that child's coordinates.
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
    checkFocusOnTop();
}

void tapBeforeLongPress(QWidget *widget, QPoint at)
{
    QWindow *window = windowOf(widget);
    const QPoint point = inWindow(widget, at);
    const double scale = Dispatch::delayScale();
    // The press is handled under a Dispatch delay scale a thousand times the current one, and the
    // old scale is back in place before the release.
    Dispatch::setDelayScale(scale * 1000);
    QTest::mousePress(window, Qt::LeftButton, {}, point);
    Dispatch::setDelayScale(scale);
    QTest::mouseRelease(window, Qt::LeftButton, {}, point);
    checkFocusOnTop();
}

int stampedTap(QWidget *window, QPoint at, int pressAt, int held)
{
    QWindow *handle = windowOf(window);
    const QPointF point(at);
    const QPointF global = handle->mapToGlobal(point);
    // The press carries the caller's stamp instead of QTest's clock; the release is stamped held
    // ms later, so pressAt 500 with held 80 gives 580.
    qt_handleMouseEvent(handle, point, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {}, pressAt);
    QTest::qWait(held);
    const int release = pressAt + held;
    qt_handleMouseEvent(handle, point, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {}, release);
    QCoreApplication::processEvents();
    QTest::lastMouseTimestamp = std::max(QTest::lastMouseTimestamp, release + QTest::mouseDoubleClickInterval);
    return release;
}

int holdUntil(QWidget *window, QPoint at, int pressAt, const std::function<bool()> &until)
{
    QWindow *handle = windowOf(window);
    const QPointF point(at);
    const QPointF global = handle->mapToGlobal(point);
    QElapsedTimer held;
    held.start();
    qt_handleMouseEvent(handle, point, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, {}, pressAt);
    // If the awaited state never comes, the test fails after kWaitMs, and the press is still
    // released.
    if (!QTest::qWaitFor(until, tc_test::kWaitMs))
        QTest::qFail("what the press was held for did not come", __FILE__, __LINE__);
    // The release is stamped by the real time held, and at least 1 ms after the press, so the two
    // never share a stamp.
    const int release = pressAt + int(std::max<qint64>(1, held.elapsed()));
    qt_handleMouseEvent(handle, point, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, {}, release);
    QCoreApplication::processEvents();
    QTest::lastMouseTimestamp = std::max(QTest::lastMouseTimestamp, release + QTest::mouseDoubleClickInterval);
    return release;
}

void quickTaps(QWidget *window, const QList<QPoint> &points, int gap)
{
    // Each tap is pressed 1 ms after the previous stamp, and after the first tap also gap ms
    // later, while gap ms really pass between taps.
    int time = QTest::lastMouseTimestamp;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i > 0) {
            QTest::qWait(gap);
            time += gap;
        }
        time = stampedTap(window, points.at(i), time + 1);
    }
}

bool landsOn(QWidget *window, QPoint at, const QWidget *control)
{
    const QWidget *under = window->childAt(at);
    // True when the widget at the point, in window coordinates, is the control or lies inside it;
    // a null on either side gives false.
    return under && control && (under == control || control->isAncestorOf(under));
}

QPoint sheetButtonAtRest(const ActionSheet *sheet, int index, QWidget *window)
{
    // It rises straight up from the bottom edge, to lie on it.
    const QWidget *panel = sheet->panel();
    // The resting top is the sheet height minus the panel height, wherever the sheet's animation
    // has it now; an 800-high sheet with a 300-high panel rests at y 500.
    const QPoint resting(panel->x(), sheet->height() - panel->height());
    return sheet->mapTo(window, resting + sheet->buttonAtIndex(index)->geometry().center());
}

void dragAcross(QWidget *widget, QPoint from, QPoint to)
{
    constexpr int steps = 6;
    QWindow *window = windowOf(widget);
    const QPoint start = inWindow(widget, from), end = inWindow(widget, to);
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    // Six moves in equal steps; from (0,0) to (60,30) they go to (10,5), (20,10) and so on up to
    // (60,30).
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(window, start + (end - start) * i / steps);
    QTest::mouseRelease(window, Qt::LeftButton, {}, end);
    checkFocusOnTop();
}

} // namespace screen_test

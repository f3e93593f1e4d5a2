#include "ClickClock.h"

#include "platform/ui/InputGate.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QtTest/qtestcase.h>
#include <QtTest/qtestmouse.h>

namespace screen_test {

namespace {

// A little more than the double-click interval: how long a person looks at
// what came before her next tap.
constexpr quint64 kLook = 100;

InputGate::Hold &heard()
{
    static InputGate::Hold hold;
    return hold;
}

quint64 personsWait()
{
    return quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval()) + kLook;
}

} // namespace

ClicksAfterHolds::ClicksAfterHolds()
{
    InputGate::setHoldObserver(
        [](const InputGate::Hold &hold) {
            heard() = hold;
            if (hold.until > hold.from + personsWait()) {
                QTest::qFail(qPrintable(QStringLiteral("taps are held %1 ms after %2 came in: longer than a person "
                                                       "waits to see it")
                                            .arg(hold.until - hold.from)
                                            .arg(hold.what)),
                             __FILE__, __LINE__);
                return;
            }
            // QTest stamps its next event a step after its clock.
            if (hold.until > quint64(QTest::lastMouseTimestamp))
                QTest::lastMouseTimestamp = int(hold.until);
        },
        [](quint64 press, const InputGate::Hold &hold) {
            // A press after the hold it announced: the hold never ended.
            if (hold.until != 0 && press >= hold.until)
                QTest::qFail(qPrintable(QStringLiteral("a press %1 ms after %2 came in was kept off, though the "
                                                       "hold ended %3 ms after it came")
                                            .arg(press - hold.from)
                                            .arg(hold.what)
                                            .arg(hold.until - hold.from)),
                             __FILE__, __LINE__);
        });
}

InputGate::Hold lastHold()
{
    return heard();
}

} // namespace screen_test

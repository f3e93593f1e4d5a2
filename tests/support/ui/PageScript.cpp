/*
 * Runs scripts in a web page and waits in the event loop for their answers, with the same wait
 * floors and give-up note as the test checks. run asks once and returns the value. waitFor asks
 * again, 20 ms after each answer that is not true, until one is true or its deadline passes.
 */
#include "PageScript.h"
#include "support/Waits.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QWebEnginePage>

#include <memory>

namespace page_script {

namespace {

struct Answer
{
    bool done = false;
    QVariant value;
};

// An invalid or null value, an empty list or an empty string is false; any other value is whatever
// toBool makes of it.
bool isTrue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (value.typeId() == QMetaType::QVariantList)
        return !value.toList().isEmpty();
    if (value.typeId() == QMetaType::QString)
        return !value.toString().isEmpty();
    return value.toBool();
}

} // namespace

QVariant run(QWebEnginePage *page, const QString &script, int timeoutMs)
{
    // The answer may come after a time-out: it then lands in the shared state,
    // never on this function's stack.
    auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, [answer](const QVariant &value) {
        answer->value = value;
        answer->done = true;
    });
    const int limit = tc_test::waitMs(timeoutMs);
    if (!QTest::qWaitFor([&] { return answer->done; }, limit)) {
        // Records the give-up so that later checks wait less and the program's deadline is
        // extended.
        tc_test::noteGaveUp(limit);
        return {};
    }
    return answer->value;
}

QVariant waitFor(QWebEnginePage *page, const QString &script, int timeoutMs)
{
    const int limit = tc_test::waitMs(timeoutMs);
    QDeadlineTimer deadline(limit);
    while (!deadline.hasExpired()) {
        // The time left is passed as at least 1 ms, so that run never gets a zero or negative
        // limit.
        const QVariant value = run(page, script, int(qMax<qint64>(1, deadline.remainingTime())));
        if (isTrue(value))
            return value;
        QTest::qWait(20); // between two questions to the page
    }
    tc_test::noteGaveUp(limit);
    return {};
}

} // namespace page_script

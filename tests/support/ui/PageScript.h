#pragma once

#include <QString>
#include <QVariant>

class QWebEnginePage;

// Script round trips for tests of web pages. A page may finish loading before
// a test can listen for it, so tests ask the page what they need to see
// instead of counting load signals.
namespace page_script {

// Runs the script and waits for its value; an invalid value on time-out.
QVariant run(QWebEnginePage *page, const QString &script, int timeoutMs = 10000);

// Runs the script again and again until its value is valid and true (a
// non-empty list counts as true); that value, or an invalid one on time-out.
QVariant waitFor(QWebEnginePage *page, const QString &script, int timeoutMs = 20000);

} // namespace page_script

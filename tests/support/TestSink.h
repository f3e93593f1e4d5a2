// What widget-free code would show the teacher (through ReplyHandler),
// collected.
#pragma once
#include "core/ReplyHandler.h"

#include <QStringList>
#include <functional>

// Keeps what ReplyHandler would show instead of showing it: alert and failure titles collect in
// alerts, error texts in errors, and success, status and dismiss calls are dropped.
class TestSink : public ReplyHandler::Sink
{
public:
    QStringList errors;
    QStringList alerts;
    std::function<void()> relogin; // the question's 是

    void signedInElsewhere(const QString &message, const QString &, std::function<void()> beforeRelogin) override
    {
        alerts.append(message);
        // The relogin step is only stored; nothing happens until a test calls relogin, which then
        // hands the captured callback to ReplyHandler::relogin.
        relogin = [before = std::move(beforeRelogin)] { ReplyHandler::relogin(before); };
    }
    void failureAlert(const QString &title) override { alerts.append(title); }
    void error(const QString &text) override { errors.append(text); }
    void success(const QString &) override {}
    void status(const QString &) override {}
    void dismiss() override {}
    // Empties both lists and drops any stored relogin step.
    void clear()
    {
        errors.clear();
        alerts.clear();
        relogin = {};
    }
};

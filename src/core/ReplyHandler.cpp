/*
 * Routes server outcomes to the installed Sink, or only logs when none is set. check and
 * checkText0 differ only in which success test they hand to route(), which maps a non-object to
 * NotJson and the codes "10005" and "10001" to their alerts. AnswerScope saves and restores
 * g_answering in nested fashion. g_answering holds the token of the answer being read, so
 * showSignedInElsewhere can skip a refusal aimed at a token the session has already replaced.
 */
#include "ReplyHandler.h"
#include "Helper.h"
#include "platform/NotificationCenter.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcReply, "tc.reply")

namespace ReplyHandler {

namespace {
Sink *g_sink = nullptr;
QString g_answering; // the token of the call whose answer is being read (main thread)

Outcome route(const std::optional<QJsonValue> &reply, bool success, Wording wording)
{
    // This is tested before success, so a missing reply is never success and shows nothing.
    if (!reply || !reply->isObject())
        return Outcome::NotJson;
    if (success)
        return Outcome::Success;
    const QString code = Reply::errorCode(*reply).text;
    if (code == QLatin1String("10005")) {
        showSignedInElsewhere(wording);
        return Outcome::SignedInElsewhere;
    }
    if (code == QLatin1String("10001")) {
        showError(QStringLiteral("服务器异常"));
        return Outcome::ServerError;
    }
    // Codes are compared as text, and any other code is left for the caller to handle.
    return Outcome::OtherCode;
}
} // namespace

void setSink(Sink *sink)
{
    g_sink = sink;
}

Outcome check(const std::optional<QJsonValue> &reply, Wording wording)
{
    return route(reply, Reply::isSuccess(reply), wording);
}

Outcome checkText0(const std::optional<QJsonValue> &reply, Wording wording)
{
    return route(reply, Reply::isSuccessText0(reply), wording);
}

// m_previous keeps the enclosing scope's token: opening "A" and then "B" inside it, current()
// returns "A" again once B ends.
AnswerScope::AnswerScope(const QString &sentToken) : m_previous(g_answering)
{
    g_answering = sentToken;
}

AnswerScope::~AnswerScope()
{
    g_answering = m_previous;
}

QString AnswerScope::current()
{
    return g_answering;
}

void showSignedInElsewhere(Wording wording, std::function<void()> beforeRelogin)
{
    const QString session = Helper::shared().tokenId;
    // For example, a call sent with "old" that gets 10005 after the session moved to "new" raises
    // no alert. An empty g_answering (no open scope, or a call without a token) always lets the
    // alert through.
    if (!g_answering.isEmpty() && g_answering != session) {
        qCInfo(lcReply) << "a token the session no longer holds was refused; the session stands";
        return;
    }
    const QString message = wording == Wording::Login
                                ? QStringLiteral("您的账号在其他终端登录,您已下线,是否重新登录！")
                                : QStringLiteral("您的账号在其他终端登陆,您已下线,是否重新登陆！");
    // The session token is taken now, so the sink can later tell whether the question still
    // belongs to the current session.
    if (g_sink)
        g_sink->signedInElsewhere(message, session, std::move(beforeRelogin));
    else
        qCWarning(lcReply) << "signed in elsewhere";
}

void relogin(const std::function<void()> &beforeRelogin)
{
    qCInfo(lcReply) << "重新登录";
    // beforeRelogin runs before "Relogin" is posted, so its effects are in place when listeners
    // react.
    if (beforeRelogin)
        beforeRelogin();
    NotificationCenter::defaultCenter().post(QStringLiteral("Relogin"));
}

void showTransportFailure(const RequestError &error)
{
    showError(error.localizedDescription);
}

void showFailureAlert(const QString &title)
{
    qCInfo(lcReply) << "请求失败";
    if (g_sink)
        g_sink->failureAlert(title);
}

void showError(const QString &text)
{
    // Without a sink, errors still reach the log, while success, status and dismiss calls are
    // simply dropped.
    if (g_sink)
        g_sink->error(text);
    else
        qCInfo(lcReply) << "error:" << text;
}

void showSuccess(const QString &text)
{
    if (g_sink)
        g_sink->success(text);
}

void showStatus(const QString &text)
{
    if (g_sink)
        g_sink->status(text);
}

void dismissStatus()
{
    if (g_sink)
        g_sink->dismiss();
}

} // namespace ReplyHandler

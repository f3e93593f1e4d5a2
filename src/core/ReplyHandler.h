#pragma once
#include "Reply.h"
#include "RequestOperation.h"

#include <QString>
#include <functional>
#include <optional>

// What the teacher is shown for server codes and transport failures, in
// one place. Code without widgets reports through a sink that the screens'
// library installs (ReplyHandlerUi::install()); without one it only logs.
namespace ReplyHandler {

enum class Wording {
    Login,  // "…是否重新登录！"
    Landing // "…是否重新登陆！" (the password page and two library lists)
};

enum class Outcome {
    Success,           // the caller reads its data
    SignedInElsewhere, // "10005": the alert is up (see AnswerScope), nothing of the reply is used
    ServerError,       // "10001": "服务器异常" is shown
    OtherCode,         // any other code: the caller decides
    NotJson,           // no object: nothing shown
};

// The standard reading of `errorCode` (0 or missing is success).
Outcome check(const std::optional<QJsonValue> &reply, Wording wording = Wording::Login);
// The same, but success needs the code to be the text "0".
Outcome checkText0(const std::optional<QJsonValue> &reply, Wording wording = Wording::Login);

// The signed-in-elsewhere alert: "是" posts "Relogin" (after `beforeRelogin`,
// when given), "否" does nothing. Not while reading the answer to a call
// sent with a token the session no longer holds (AnswerScope). Whoever
// raises it (a refused call, the chat service), the sink asks one such
// question at a time (see Sink::signedInElsewhere).
void showSignedInElsewhere(Wording wording = Wording::Login, std::function<void()> beforeRelogin = {});
// The answer 是: logs "重新登录", runs `beforeRelogin` (when given) and
// posts "Relogin" once.
void relogin(const std::function<void()> &beforeRelogin);

// Reading the answer to a call that carried the session token `sentToken`
// (empty: a call that carried none). While one is open, a "10005" speaks
// for the session only when that token is still the session's: a call that
// went out before she signed in again was refused its old token, and her
// new session stands (no alert, nothing of the reply used). RequestOperation
// opens one around its success and failure paths; code that reads an answer
// later (off the main thread first) takes current() along and opens its own.
class AnswerScope
{
public:
    explicit AnswerScope(const QString &sentToken);
    ~AnswerScope();
    AnswerScope(const AnswerScope &) = delete;
    AnswerScope &operator=(const AnswerScope &) = delete;
    // The token of the call whose answer is being read; empty when none is.
    static QString current();

private:
    QString m_previous;
};

// A transport failure: the error's text in the progress overlay.
void showTransportFailure(const RequestError &error);
// The calls that show an alert instead: title "请求" or "未读通知", "请求失败了", "OK".
void showFailureAlert(const QString &title);
// The progress overlay's error, success and status texts.
void showError(const QString &text);
void showSuccess(const QString &text);
void showStatus(const QString &text);
// Ends a status or progress display; an error or success text goes by itself.
void dismissStatus();

// Where the texts go.
class Sink
{
public:
    virtual ~Sink() = default;
    // The question for the session of `token` (the session's token when it
    // was asked); its 是 is relogin(beforeRelogin). Refusals come in
    // bunches (every call under way meets one), and the chat service may
    // say the same at the same time: a sink that shows it asks once while
    // the question is up (what a later asker needs done before "Relogin"
    // joins the answer), asks nothing more of a session she has agreed to
    // leave, and lets a question go unanswered once she has signed in again.
    virtual void signedInElsewhere(const QString &message, const QString &token,
                                   std::function<void()> beforeRelogin) = 0;
    virtual void failureAlert(const QString &title) = 0;
    virtual void error(const QString &text) = 0;
    virtual void success(const QString &text) = 0;
    virtual void status(const QString &text) = 0;
    virtual void dismiss() = 0;
};
void setSink(Sink *sink);

} // namespace ReplyHandler

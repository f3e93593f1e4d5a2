#include "ReplyHandlerUi.h"
#include "core/Helper.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BaseViewController.h"
#include "platform/ui/ProgressHUD.h"

#include <QLoggingCategory>
#include <QPointer>
#include <optional>
#include <utility>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcReply)

namespace {

// Answers the signed-in-elsewhere alert; lives as long as its alert.
class ReloginDelegate : public QObject, public AlertViewDelegate
{
public:
    ReloginDelegate(std::function<void()> onRelogin, QObject *parent)
        : QObject(parent), m_onRelogin(std::move(onRelogin))
    {}
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override
    {
        if (alert->tag() != 1)
            return;
        if (buttonIndex >= 1)
            m_onRelogin();
        else
            qCInfo(lcReply) << "登出";
    }

private:
    std::function<void()> m_onRelogin;
};

class UiSink : public ReplyHandler::Sink
{
public:
    UiSink()
    {
        NotificationCenter::defaultCenter().addObserver(&m_observer, QStringLiteral("__loginSuccess_not"),
                                                        [this] { signedIn(); });
    }

    // Two calls refused at once would stack two questions, and so would a
    // refused call and the chat service saying the same; 是 on the second
    // would sign her in a second time and end the session she had just
    // got. So: one question at a time, whoever asks, none for the session
    // she has agreed to leave, and none left over a new session. Each
    // asker's part of 是 (the chat service's: logging the chat client out)
    // is kept: it joins the question up, or is done at once when she has
    // already said 是 for that session.
    void signedInElsewhere(const QString &message, const QString &token, std::function<void()> beforeRelogin) override
    {
        if (m_question && m_question->isOpen()) {
            qCInfo(lcReply) << "signed in elsewhere: already asked";
            if (beforeRelogin)
                m_beforeRelogin.push_back(std::move(beforeRelogin));
            return;
        }
        if (m_leaving == token) {
            qCInfo(lcReply) << "signed in elsewhere: already signing in again";
            if (beforeRelogin)
                beforeRelogin();
            return;
        }
        m_beforeRelogin.clear();
        if (beforeRelogin)
            m_beforeRelogin.push_back(std::move(beforeRelogin));
        auto *alert =
            new AlertView(QStringLiteral("提示"), message, nullptr, QStringLiteral("否"), {QStringLiteral("是")});
        alert->setDelegate(new ReloginDelegate(
            [this, token] {
                m_leaving = token;
                const std::vector<std::function<void()>> before = std::exchange(m_beforeRelogin, {});
                ReplyHandler::relogin([&before] {
                    for (const auto &step : before)
                        step();
                });
            },
            alert));
        alert->setTag(1);
        m_question = alert;
        m_questionToken = token;
        alert->show();
    }
    void failureAlert(const QString &title) override
    {
        AlertView::showMessage(title, QStringLiteral("请求失败了"), QStringLiteral("OK"));
    }
    void error(const QString &text) override { ProgressHUD::showErrorWithStatus(text); }
    void success(const QString &text) override { ProgressHUD::showSuccessWithStatus(text); }
    void status(const QString &text) override { ProgressHUD::showWithStatus(text); }
    // A reply ends its request's status or progress display. An error or
    // success text showing then stays for its own time: it may be another
    // screen's news, such as a write that failed as the teacher left it.
    void dismiss() override
    {
        const ProgressHUD::Kind kind = ProgressHUD::shared().kind();
        if (kind != ProgressHUD::Kind::Error && kind != ProgressHUD::Kind::Success)
            ProgressHUD::dismiss();
    }

private:
    // A sign-in was accepted: a question still up for an earlier session
    // closes unanswered, and the new session may be asked again.
    void signedIn()
    {
        m_leaving.reset();
        if (m_question && m_question->isOpen() && m_questionToken != Helper::shared().tokenId.text()) {
            qCInfo(lcReply) << "signed in again: the question for the earlier session goes";
            m_question->dismiss();
        }
    }

    QObject m_observer;
    QPointer<AlertView> m_question;
    QString m_questionToken;
    std::vector<std::function<void()>> m_beforeRelogin; // what 是 on the question up does first
    std::optional<QString> m_leaving;                   // the session she said 是 for
};

} // namespace

namespace ReplyHandlerUi {

void install()
{
    static UiSink sink;
    ReplyHandler::setSink(&sink);
}

void showTransportFailure(const RequestError &error, BaseViewController *unlock)
{
    ReplyHandler::showTransportFailure(error);
    if (unlock)
        unlock->setUserInteractionEnabled(true);
}

} // namespace ReplyHandlerUi

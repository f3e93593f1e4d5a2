#include "ReplyHandlerUi.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BaseViewController.h"
#include "platform/ui/ProgressHUD.h"

#include <QLoggingCategory>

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
    void signedInElsewhere(const QString &message, std::function<void()> onRelogin) override
    {
        auto *alert =
            new AlertView(QStringLiteral("提示"), message, nullptr, QStringLiteral("否"), {QStringLiteral("是")});
        alert->setDelegate(new ReloginDelegate(std::move(onRelogin), alert));
        alert->setTag(1);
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

/*
 * Binds a new phone number to the account: checks the typed number, asks the server to text a
 * code, then submits the code through the base class and returns on success.
 */
#include "session/ui/BandPhoneViewController.h"

#include "core/ApiUrl.h"
#include "core/CommonTools.h"
#include "platform/ui/NavigationController.h"

#include <QLineEdit>

BandPhoneViewController::BandPhoneViewController(QWidget *parent) : PhoneCheckViewController(parent)
{}

BandPhoneViewController::~BandPhoneViewController() = default;

bool BandPhoneViewController::checkNumber(const QString &phone)
{
    if (phone.isEmpty()) {
        alert(QStringLiteral("手机号码不能为空"));
        return false;
    }
    if (!CommonTools::isMobileNumber(phone)) {
        alert(QStringLiteral("请输入正确的手机号"));
        return false;
    }
    return true;
}

void BandPhoneViewController::getVerifyCode()
{
    // The number is stored before it is checked, and focus stays in the number field.
    setPhoneNUM(numberField()->text());
    numberField()->setFocus(Qt::OtherFocusReason);
    if (!checkNumber(PhoneNUM()))
        return;
    // No token is passed.
    const QUrl url = ApiUrl::action(QStringLiteral("Common"), QStringLiteral("sendBindCellPhoneCheckCode"))
                         .text(QStringLiteral("phone"), PhoneNUM())
                         .url();
    sendCheck(url, QStringLiteral("验证码已发送"), true, [this] { startCountdown(); });
}

void BandPhoneViewController::SendVerify()
{
    const QString phone = numberField()->text();
    if (!checkNumber(phone))
        return;
    setPhoneNUM(phone);
    sendVerifyCode(QStringLiteral("bindCellPhoneCheckCode"), phone, QStringLiteral("绑定成功"),
                   [this] { BackToPre(); });
}

void BandPhoneViewController::BackToPre()
{
    NavigationController *nav = navigationController();
    if (!nav)
        return;
    const QList<BaseViewController *> stack = nav->viewControllers();
    // With [home, settings, info, change, bind] the size is 5 and the page's index 4, so the stack
    // pops to info at index 2; with [home, settings, bind] it pops just one page.
    if (stack.size() > 3 && stack.indexOf(this) > 2)
        nav->popToViewController(stack.at(2), true);
    else
        nav->popViewController(true);
}

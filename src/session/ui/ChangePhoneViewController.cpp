/*
 * Verifies the phone number the teacher has bound before it is changed: the old number, given
 * through OldPhone, becomes the placeholder of the number field, which cannot be edited. A check
 * code is requested for that number, and a confirmed code opens the page for binding the new
 * number.
 */
#include "session/ui/ChangePhoneViewController.h"

#include "core/ApiUrl.h"
#include "platform/ui/NavigationController.h"
#include "session/ui/BandPhoneViewController.h"

#include <QLineEdit>

ChangePhoneViewController::ChangePhoneViewController(QWidget *parent) : PhoneCheckViewController(parent)
{}

ChangePhoneViewController::~ChangePhoneViewController() = default;

void ChangePhoneViewController::OldPhone(const QString &phone)
{
    // The number is stored before the field is touched, so it is kept even when the field does not
    // exist yet.
    setPhoneNUM(phone);
    if (numberField())
        numberField()->setPlaceholderText(phone);
}

// A code to the bound number; the server checks the number.
void ChangePhoneViewController::getVerifyCode()
{
    const QUrl url = ApiUrl::action(QStringLiteral("Common"), QStringLiteral("sendUnbindCellPhoneCheckCode"))
                         .text(QStringLiteral("phone"), PhoneNUM())
                         .url();
    // The resend countdown starts only from the success callback.
    sendCheck(url, QStringLiteral("验证码已发送"), false, [this] { startCountdown(); });
}

void ChangePhoneViewController::SendNext()
{
    sendVerifyCode(QStringLiteral("checkUnbindCellPhoneCheckCode"), PhoneNUM(), QStringLiteral("验证通过"), [this] {
        // Without a navigation controller, a passed check opens nothing.
        if (navigationController())
            navigationController()->pushViewController(new BandPhoneViewController, true);
    });
}

void ChangePhoneViewController::BackToPre()
{
    if (navigationController())
        navigationController()->popViewController(true);
}
